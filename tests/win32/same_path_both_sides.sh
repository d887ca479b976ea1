#!/bin/sh
# One prefix, two programs: the registry cases staged through Wine's
# registry API, then resolved by the Windows program through that API and
# by the Linux program from the prefix's user.reg; both must give the same
# bytes for every case.
#   same_path_both_sides.sh STAGE.exe PROBE.exe LINUX_PROBE
stage=$1 probe=$2 linux_probe=$3
. "$(dirname "$0")/one_prefix.sh" "$linux_probe"
wine "$stage" || exit 1
wine "$probe" | tr -d '\r' >"$work/windows.txt" || exit 1
wineserver -w

"$linux_probe" >"$work/linux.txt" || exit 1
cases=$(wc -l <"$work/windows.txt")
echo "$cases cases"
if [ "$cases" -lt 10 ] || ! grep -q '^game_key path' "$work/windows.txt"; then
  echo "the Windows probe did not report every case, or the game's key gave no path"
  cat "$work/windows.txt"
  exit 1
fi
diff -u "$work/windows.txt" "$work/linux.txt"
