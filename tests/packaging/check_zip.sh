#!/bin/sh
# Checks the Windows zip of a built cross tree: its name, its two entries and
# their content, no link time in the exe, and the same bytes from a second
# tree built from the same sources at another time and place.
#   check_zip.sh ZIP EXE SOURCE_DIR AGAIN_DIR VERSION
set -eu
zip=$1 exe=$2 source=$3 again=$4 version=$5
failed=0
fail() { echo "$*"; failed=1; }

[ "$(basename "$zip")" = "NepriEdit-$version-win32.zip" ] || fail "zip named $(basename "$zip")"
entries=$(unzip -Z1 "$zip" | tr '\n' ' ')
[ "$entries" = "NepriEdit.exe readme.txt " ] || fail "zip holds: $entries"
unzip -p "$zip" NepriEdit.exe | cmp -s - "$exe" || fail "the zip's NepriEdit.exe is not the built one"
readme=$(unzip -p "$zip" readme.txt)
for text in "ネプリコ・パラメータエディタ $version" "Nepriko Parameter Editor $version" ネプリコCG.QRX.bak; do
  printf '%s' "$readme" | grep -qF "$text" || fail "readme.txt does not say: $text"
done
# Notepad of every Windows version reads it as UTF-8 with the mark, and
# shows its lines only with CR LF.
[ "$(unzip -p "$zip" readme.txt | head -c 3 | od -An -tx1 | tr -d ' ')" = efbbbf ] ||
  fail "readme.txt does not start with the UTF-8 byte order mark"
[ "$(unzip -p "$zip" readme.txt | grep -c "$(printf '\r')\$")" -eq \
  "$(unzip -p "$zip" readme.txt | wc -l)" ] || fail "readme.txt has lines without CR LF"
strings -el "$exe" | grep -qx "$version" || fail "the exe's version resource does not say $version"
stamp=$(TZ=UTC i686-w64-mingw32-objdump -p "$exe" | sed -n 's/^Time\/Date[[:space:]]*//p')
case $stamp in
  "Thu Jan  1 00:00:00 1970") ;;
  *) fail "the exe carries its link time: $stamp" ;;
esac

# The second tree is built now, a while after the first, in another folder.
rm -rf "$again"
if ! (cd "$source" && cmake --preset windows -B "$again" -DNEPRI_BUILD_TESTS=OFF &&
  cmake --build "$again" --target zip) >"$again.log" 2>&1; then
  cat "$again.log"
  exit 1
fi
cmp "$zip" "$again/$(basename "$zip")" || fail "a second build gives other bytes"
rm -rf "$again" "$again.log"
exit "$failed"
