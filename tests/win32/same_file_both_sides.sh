#!/bin/sh
# One prefix, two programs: folders whose names differ from "Game" only in
# dots and spaces at the end, and a few names Windows refuses; the Windows
# program's way of opening each name of file_probe's table, under Wine, and
# the Linux program's, inside the same prefix, must open the same file.
#   same_file_both_sides.sh PROBE.exe LINUX_PROBE
probe=$1 linux_probe=$2
. "$(dirname "$0")/one_prefix.sh" "$linux_probe"
for folder in 'Game' 'Game.' 'Game ' 'Game..' 'Game. ' '...' 'G*' 'G"' 'G|' 'G:x' ' Game' '.Game'; do
  mkdir -p "$WINEPREFIX/drive_c/$folder" || exit 1
  printf '%s' "<$folder>" >"$WINEPREFIX/drive_c/$folder/ネプリコCG.QRX" || exit 1
done

wine "$probe" | tr -d '\r' >"$work/windows.txt" || exit 1
"$linux_probe" >"$work/linux.txt" || exit 1
if ! grep -q '^0 <Game>$' "$work/windows.txt"; then
  echo "the Windows program did not open C:\\Game\\ネプリコCG.QRX"
  cat "$work/windows.txt"
  exit 1
fi
echo "$(wc -l <"$work/windows.txt") names"
diff -u "$work/windows.txt" "$work/linux.txt"
