#!/bin/sh
# Runs a folder's install.sh as a player would, from a copy of the folder
# whose program only notes that it was started, each time in a HOME of its
# own: the entry it writes is valid and starts the program, even from a
# folder whose name needs every escape in Exec; --remove leaves the HOME as
# it found it, with no folder it made and every one it did not; it needs no
# cmp, and says so when it cannot tell its icons; it speaks the locale's
# language.
#   check_install_sh.sh INSTALL_SH DESKTOP_ENTRY HICOLOR_ICONS WORK_DIR
set -eu
install_sh=$1 desktop_entry=$2 icons=$3 work=$4
id=io.github.nepriedit.NepriEdit
rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd -P)
failed=0
fail() { printf 'FAIL: %s\n' "$*"; failed=1; }

# FOLDER NAME: a copy of the folder under that name, with a program that
# writes the path it was started as into $work/started.
lay_out() {
  dir=$work/$1
  mkdir -p "$dir"
  mkdir -p "$dir/share/applications" "$dir/share/icons"
  cp "$install_sh" "$dir/install.sh"
  cp "$desktop_entry" "$dir/share/applications/$id.desktop"
  cp -R "$icons" "$dir/share/icons/hicolor"
  printf '#!/bin/sh\nprintf "%%s" "$0" >"%s/started"\n' "$work" >"$dir/nepriedit"
  chmod 0755 "$dir/install.sh" "$dir/nepriedit"
}
# HOME NAME: an empty home folder.
new_home() {
  home=$work/$1
  mkdir -p "$home"
}
listing() { (cd "$1" && find . | LC_ALL=C sort); }
run() { # run HOME INSTALL_SH [ARGS]: as the player, in an English locale
  h=$1
  shift
  env -u XDG_DATA_HOME HOME="$h" LC_ALL=C "$@"
}

# 1. A name with a space, ", `, $, two backslashes and %; a home with no
#    ~/.local. The entry is valid, GLib takes it and it starts the program.
name='a "b" `c` $d \\e 100% f'
lay_out "$name"
new_home fresh
run "$home" "$dir/install.sh" >"$work/install.log" 2>&1 || fail "install.sh failed: $(cat "$work/install.log")"
entry=$home/.local/share/applications/$id.desktop
want='Exec=env "'$(printf '%s' "$work" | sed 's/\\/\\\\/g')'/a \\"b\\" \\`c\\` \\$d \\\\\\\\e 100%% f/nepriedit"'
exec_line=$(grep '^Exec=' "$entry" || true)
[ "$exec_line" = "$want" ] || fail "install.sh wrote $exec_line, not $want"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$entry" || fail "the entry is not valid (above)"
fi
if command -v gio >/dev/null; then
  rm -f "$work/started"
  # GLib keeps a cache of its own in the home it is given.
  mkdir -p "$work/gio-home"
  run "$work/gio-home" gio launch "$entry" || fail "GLib does not take the entry"
  for _ in 1 2 3 4 5 6 7 8 9 10; do [ -s "$work/started" ] && break; sleep 0.5; done
  [ "$(cat "$work/started" 2>/dev/null)" = "$dir/nepriedit" ] ||
    fail "the entry started '$(cat "$work/started" 2>/dev/null)', not '$dir/nepriedit'"
else
  echo "no gio here: the entry was not started through GLib"
fi
for size in 16 24 32 48 64 128 256; do
  [ -f "$home/.local/share/icons/hicolor/${size}x$size/apps/$id.png" ] || fail "no ${size}x$size icon"
done
# Pointed at again from a second folder, then removed: nothing is left.
lay_out moved
run "$home" "$dir/install.sh" >/dev/null || fail "install.sh from the moved folder failed"
grep -qx "Exec=\"$dir/nepriedit\"" "$entry" || fail "the second run wrote $(grep '^Exec=' "$entry")"
run "$home" "$dir/install.sh" --remove >/dev/null || fail "install.sh --remove failed"
left=$(cd "$home" && find . -mindepth 1)
[ -z "$left" ] || fail "install.sh --remove left: $left"

# 2. What was there before stays: a folder with another program's entry,
#    an empty icons folder, another program's icon under our name.
new_home lived-in
mkdir -p "$home/.local/share/applications" "$home/.local/share/icons/hicolor/48x48/apps"
echo other >"$home/.local/share/applications/other.desktop"
printf 'not ours' >"$home/.local/share/icons/hicolor/48x48/apps/$id.png"
listing "$home" >"$work/before"
run "$home" "$dir/install.sh" >/dev/null 2>&1 || fail "install.sh in a lived-in home failed"
# It was put over by ours; take it back to another program's.
printf 'not ours' >"$home/.local/share/icons/hicolor/48x48/apps/$id.png"
run "$home" "$dir/install.sh" --remove >/dev/null || fail "install.sh --remove in a lived-in home failed"
listing "$home" >"$work/after"
diff "$work/before" "$work/after" || fail "--remove did not leave the lived-in home as it was (above)"

# 3. Only the tools every system has: no cmp (Arch's base has no diffutils).
#    Without sha256sum it says so and fails, taking nothing away.
tools() { # tools DIR LEFT_OUT: every program on PATH but one
  mkdir -p "$1"
  echo "$PATH" | tr ':' '\n' | while IFS= read -r bin; do
    for tool in "$bin"/*; do
      if [ -x "$tool" ] && [ "${tool##*/}" != "$2" ] && [ ! -e "$1/${tool##*/}" ]; then
        ln -s "$tool" "$1/"
      fi
    done
  done
}
tools "$work/bin-without-cmp" cmp
tools "$work/bin-without-sha256sum" sha256sum
new_home no-cmp
run "$home" "$dir/install.sh" >/dev/null || fail "install.sh failed"
run "$home" env PATH="$work/bin-without-cmp" "$dir/install.sh" --remove >/dev/null 2>&1 || fail "--remove without cmp failed"
left=$(cd "$home" && find . -mindepth 1)
[ -z "$left" ] || fail "--remove without cmp left: $left"
new_home no-sha256sum
run "$home" "$dir/install.sh" >/dev/null || fail "install.sh failed"
listing "$home" >"$work/before"
if run "$home" env PATH="$work/bin-without-sha256sum" "$dir/install.sh" --remove >/dev/null 2>"$work/err"; then
  fail "--remove without sha256sum succeeded"
fi
[ -s "$work/err" ] || fail "--remove without sha256sum said nothing"
listing "$home" >"$work/after"
diff "$work/before" "$work/after" || fail "--remove without sha256sum took something away (above)"

# 4. Japanese in a Japanese UTF-8 locale, English otherwise.
new_home locale
for locale in ja_JP.UTF-8 ja_JP.utf8 C.UTF-8 en_US.UTF-8 ja_JP.eucJP; do
  said=$(env -u XDG_DATA_HOME -u LC_MESSAGES HOME="$home" LC_ALL= LANG=$locale "$dir/install.sh")
  case $locale in ja*UTF-8 | ja*utf8) want='メニューに加えました' ;; *) want='added' ;; esac
  case $said in *"$want"*) ;; *) fail "in $locale it said: $said" ;; esac
done
said=$(env -u XDG_DATA_HOME HOME="$home" LC_ALL=ja_JP.UTF-8 "$dir/install.sh" --bad 2>&1 || true)
case $said in *'使い方'*README.txt*) ;; *) fail "its usage in Japanese is: $said" ;; esac

exit "$failed"
