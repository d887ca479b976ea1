#!/bin/sh
# Adds the program to the desktop's menu: its desktop entry and icons under
# XDG_DATA_HOME (~/.local/share), pointing at the program in this folder.
# Run it again after moving the folder. Nothing needs root.
#   ./install.sh            add, or point at this folder again
#   ./install.sh --remove   take them away again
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

case ${1:-} in
  --remove)
    if [ -f "$entry" ] && grep -q "^$marker=" "$entry"; then
      rm -f "$entry"
      echo "removed $entry"
    fi
    # Only the icons that are ours; another program's are left alone.
    for size in $sizes; do
      icon=$data/icons/hicolor/${size}x$size/apps/$id.png
      if [ -f "$icon" ] && cmp -s "$icon" "$here/share/icons/hicolor/${size}x$size/apps/$id.png"; then
        rm -f "$icon"
      fi
    done
    exit 0
    ;;
  "") ;;
  *) echo "usage: $0 [--remove]" >&2; exit 2 ;;
esac

# A desktop entry is UTF-8 text of single lines: a folder name that cannot
# be written in one cannot be pointed at.
program=$here/nepriedit
if printf '%s' "$program" | LC_ALL=C grep -q '[[:cntrl:]]' ||
  ! printf '%s' "$program" | iconv -f UTF-8 -t UTF-8 >/dev/null 2>&1; then
  echo "The folder's name is not plain UTF-8 text; move the folder to one that is, and run this again." >&2
  exit 1
fi
# Exec takes the path in double quotes, with \ " ` $ escaped by a backslash;
# as a string value every backslash is doubled again, and % is doubled as
# the field codes want.
quoted=$(printf '%s' "$program" | sed -e 's/[\\"`$]/\\&/g' -e 's/\\/\\\\/g' -e 's/%/%%/g')
folder=$(printf '%s' "$here" | sed -e 's/\\/\\\\/g')

put() { # put SOURCE TARGET: a whole file or none, never a half-written one
  if [ -d "$2" ]; then
    echo "$2 is a folder; move it away and run this again." >&2
    exit 1
  fi
  mkdir -p "$(dirname "$2")"
  tmp=$(mktemp "$(dirname "$2")/.$id.XXXXXX")
  cat "$1" >"$tmp"
  chmod 0644 "$tmp"
  mv -f "$tmp" "$2"
}

for size in $sizes; do
  put "$here/share/icons/hicolor/${size}x$size/apps/$id.png" "$data/icons/hicolor/${size}x$size/apps/$id.png"
done
tmp_entry=$(mktemp)
trap 'rm -f "$tmp_entry"' EXIT
EXEC="\"$quoted\"" FOLDER=$folder MARKER=$marker awk '
  /^Exec=/ { print "Exec=" ENVIRON["EXEC"]; next }
  { print }
  /^\[Desktop Entry\]$/ { print ENVIRON["MARKER"] "=" ENVIRON["FOLDER"] }
' "$here/share/applications/$id.desktop" >"$tmp_entry"
put "$tmp_entry" "$entry"
echo "added $entry"
echo "The menu's entry starts $program; after moving this folder, run $here/install.sh again from its new place."
