#!/bin/sh
# Adds the program to the desktop's menu: its desktop entry and icons under
# XDG_DATA_HOME (~/.local/share), pointing at the program in this folder.
# Run it again after moving the folder. Nothing needs root.
#   ./install.sh            add, or point at this folder again
#   ./install.sh --remove   take them away again, and the folders it made
# It speaks Japanese in a Japanese UTF-8 locale, English otherwise.
set -eu

id=io.github.nepriedit.NepriEdit
sizes="16 24 32 48 64 128 256"
here=$(cd "$(dirname "$0")" && pwd -P)
# XDG Base Directory: a relative XDG_DATA_HOME is ignored.
case ${XDG_DATA_HOME:-} in
  /*) data=$XDG_DATA_HOME ;;
  *) data=$HOME/.local/share ;;
esac
entry=$data/applications/$id.desktop
# The line that marks an entry as this script's, and names the folder.
marker=X-NepriEdit-Folder
# The line that lists the folders the script made, each followed by ";".
made_key=X-NepriEdit-Made-Folders

# The locale's language as programs take it: LC_ALL, then LC_MESSAGES, then LANG.
case ${LC_ALL:-${LC_MESSAGES:-${LANG:-}}} in
  ja*.[Uu][Tt][Ff]-8* | ja*.[Uu][Tt][Ff]8*) japanese=yes ;;
  *) japanese= ;;
esac
say() { # say JAPANESE ENGLISH
  if [ -n "$japanese" ]; then printf '%s\n' "$1"; else printf '%s\n' "$2"; fi
}
fail() { # fail JAPANESE ENGLISH: said on standard error, and the script stops
  say "$1" "$2" >&2
  exit 1
}
readme=$here/README.txt

# Whether a name can stand in a desktop entry: UTF-8 text, no control character.
plain_text() {
  ! printf '%s' "$1" | LC_ALL=C grep -q '[[:cntrl:]]' &&
    printf '%s' "$1" | iconv -f UTF-8 -t UTF-8 >/dev/null 2>&1
}

ours() { [ -f "$entry" ] && grep -q "^$marker=" "$entry"; }
made=
if ours; then made=$(sed -n "s/^$made_key=//p" "$entry" | head -n 1); fi

case ${1:-} in
  --remove)
    # Icons are told from another program's by their bytes. sha256sum is in
    # every system's core tools (cmp is not: Arch's base has no diffutils).
    command -v sha256sum >/dev/null 2>&1 ||
      fail "sha256sum がないので、どのアイコンがこのプログラムのものか確かめられません。何も取り除いていません。" \
        "Without sha256sum the icons cannot be told from another program's; nothing was removed."
    if ours; then
      rm -f "$entry"
      say "メニューから取り除きました：$entry" "removed $entry"
    fi
    for size in $sizes; do
      icon=$data/icons/hicolor/${size}x$size/apps/$id.png
      own=$here/share/icons/hicolor/${size}x$size/apps/$id.png
      [ -f "$icon" ] || continue
      theirs=$(sha256sum <"$icon") && mine=$(sha256sum <"$own") ||
        fail "$icon と $own を比べられませんでした。" "could not compare $icon with $own"
      if [ "$theirs" = "$mine" ]; then rm -f "$icon"; fi
    done
    # Then the folders it made, the deepest first, each once it is empty:
    # rmdir takes nothing else away.
    printf '%s' "$made" | tr ';' '\n' | awk '/^\// { print length($0) " " $0 }' | sort -rn |
      cut -d ' ' -f 2- | while IFS= read -r folder; do
      rmdir -- "$folder" 2>/dev/null || true
    done
    exit 0
    ;;
  "") ;;
  *)
    say "使い方：$0 [--remove]　くわしくは $readme の「メニューに加える」を見てください。" \
      "usage: $0 [--remove]" >&2
    exit 2
    ;;
esac

# A desktop entry is UTF-8 text of single lines: a folder name that cannot
# be written in one cannot be pointed at.
program=$here/nepriedit
plain_text "$program" ||
  fail "このフォルダの名前に、UTF-8 ではない文字か制御文字が入っています。名前を変えるか、ほかの場所に移動してから、もう一度実行してください。" \
    "The folder's name is not plain UTF-8 text; move the folder to one that is, and run this again."
# Exec takes the path in double quotes, with \ " ` $ escaped by a backslash;
# as a string value every backslash is doubled again, and % is doubled as
# the field codes want. GLib looks for the program named by the first word
# before it undoubles %, and drops the entry when there is none
# (g_desktop_app_info_load_from_keyfile in gio/gdesktopappinfo.c): a path
# with % in it comes after env, which it finds.
quoted=$(printf '%s' "$program" | sed -e 's/[\\"`$]/\\&/g' -e 's/\\/\\\\/g' -e 's/%/%%/g')
case $program in
  *%*) exec_line="env \"$quoted\"" ;;
  *) exec_line="\"$quoted\"" ;;
esac
folder=$(printf '%s' "$here" | sed -e 's/\\/\\\\/g')

make_folder() { # make_folder DIR: mkdir -p, noting in $made each folder it makes
  [ -d "$1" ] && return 0
  make_folder "$(dirname "$1")"
  mkdir -- "$1"
  # A name the list cannot hold is left behind by --remove.
  case $1 in *';'* | *'\'*) return 0 ;; esac
  plain_text "$1" || return 0
  case ";$made" in *";$1;"*) ;; *) made="$made$1;" ;; esac
}

put() { # put SOURCE TARGET: a whole file or none, never a half-written one
  if [ -d "$2" ]; then
    fail "$2 がフォルダになっています。ほかの場所に移動してから、もう一度実行してください。" \
      "$2 is a folder; move it away and run this again."
  fi
  tmp=$(mktemp "$(dirname "$2")/.$id.XXXXXX")
  cat "$1" >"$tmp"
  chmod 0644 "$tmp"
  mv -f "$tmp" "$2"
}

make_folder "$data/applications"
for size in $sizes; do make_folder "$data/icons/hicolor/${size}x$size/apps"; done
for size in $sizes; do
  put "$here/share/icons/hicolor/${size}x$size/apps/$id.png" "$data/icons/hicolor/${size}x$size/apps/$id.png"
done
tmp_entry=$(mktemp)
trap 'rm -f "$tmp_entry"' EXIT
EXEC=$exec_line FOLDER=$folder MARKER=$marker MADE_KEY=$made_key MADE=$made awk '
  /^Exec=/ { print "Exec=" ENVIRON["EXEC"]; next }
  { print }
  /^\[Desktop Entry\]$/ {
    print ENVIRON["MARKER"] "=" ENVIRON["FOLDER"]
    if (ENVIRON["MADE"] != "") print ENVIRON["MADE_KEY"] "=" ENVIRON["MADE"]
  }
' "$here/share/applications/$id.desktop" >"$tmp_entry"
put "$tmp_entry" "$entry"
say "メニューに加えました：$entry" "added $entry"
say "この項目は $program を起動します。フォルダを移動したら、移動した先の install.sh をもう一度実行してください。" \
  "The menu's entry starts $program; after moving this folder, run $here/install.sh again from its new place."
