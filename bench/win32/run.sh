#!/usr/bin/env bash
# Size of NepriEdit.exe and its start-up to the shown window under Wine,
# beside a bare Win32 window with a menu built with the same toolchain, and
# beside an earlier build of the program when one is given.
# Needs the cross build (scripts/windows-tests.sh or the "windows" preset).
#   bench/win32/run.sh [RUNS [EARLIER/NepriEdit.exe]]
set -euo pipefail
cd "$(dirname "$0")/../.."
runs=${1:-30}
earlier=${2:-}
exe=${WINDOWS_BUILD_DIR:-build/windows}/ui/win32/NepriEdit.exe
[ -f "$exe" ] || { echo "build the Windows program first: $exe"; exit 1; }
[ -z "$earlier" ] || [ -f "$earlier" ] || { echo "no earlier build at $earlier"; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/nepri-bench.XXXXXX")
flags=(-std=c++20 -O2 -municode -static -static-libgcc -static-libstdc++)
i686-w64-mingw32-g++-posix "${flags[@]}" -mwindows -o "$work/bare_window.exe" \
  bench/win32/bare_window.cpp
i686-w64-mingw32-g++-posix "${flags[@]}" -o "$work/startup_probe.exe" bench/win32/startup_probe.cpp
cp "$exe" "$work/NepriEdit.exe"
# Under its own name, so that the probe's report tells the two apart.
[ -z "$earlier" ] || cp "$earlier" "$work/NepriEdit-earlier.exe"
i686-w64-mingw32-strip -o "$work/NepriEdit-stripped.exe" "$exe"
i686-w64-mingw32-strip -o "$work/bare_window-stripped.exe" "$work/bare_window.exe"

echo "== size (bytes)"
for f in NepriEdit.exe NepriEdit-stripped.exe bare_window.exe bare_window-stripped.exe; do
  printf '%-26s %9d\n' "$f" "$(stat -c %s "$work/$f")"
done
echo "DLLs NepriEdit.exe imports: $(i686-w64-mingw32-objdump -p "$exe" | awk '/DLL Name/ {printf "%s ", $3}')"

. scripts/wine-session.sh "$work"

echo "== start-up to the shown window, under Wine ($runs pairs, after one warm-up pair)"
program=$(winepath -w "$work/NepriEdit.exe")
baseline=$(winepath -w "$work/bare_window.exe")
wine "$work/startup_probe.exe" 1 "$program" "$baseline" >/dev/null
wine "$work/startup_probe.exe" "$runs" "$program" "$baseline" | tr -d '\r'
if [ -n "$earlier" ]; then
  echo "== start-up beside the earlier build ($runs pairs, after one warm-up pair)"
  previous=$(winepath -w "$work/NepriEdit-earlier.exe")
  wine "$work/startup_probe.exe" 1 "$program" "$previous" >/dev/null
  wine "$work/startup_probe.exe" "$runs" "$program" "$previous" | tr -d '\r'
fi

if command -v hyperfine >/dev/null; then
  echo "== whole command: wine starting the probe for one run (hyperfine)"
  hyperfine --style basic --warmup 2 --runs 10 -N \
    "wine $work/startup_probe.exe 1 '$(winepath -w "$work/NepriEdit.exe")'" \
    "wine $work/startup_probe.exe 1 '$(winepath -w "$work/bare_window.exe")'" 2>&1 || true
fi
