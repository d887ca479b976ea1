#!/usr/bin/env bash
# Cross-builds the Windows program and its tests with MinGW-w64 and runs
# them under Wine: one throwaway prefix and one Xvfb display for the run,
# nothing of either left behind.
#   WINDOWS_BUILD_DIR  the cross build (build/windows, the "windows" preset)
#   LINUX_BUILD_DIR    a configured Linux build, for the one-prefix comparison
#                      (build/linux); without it that test is skipped
set -euo pipefail
cd "$(dirname "$0")/.."

windows_build=${WINDOWS_BUILD_DIR:-build/windows}
linux_build=${LINUX_BUILD_DIR:-build/linux}

linux_probe=
if [ -f "$linux_build/CMakeCache.txt" ]; then
  cmake --build "$linux_build" --target path_probe
  linux_probe=$(cd "$linux_build" && pwd)/tests/win32/path_probe
fi
cmake --preset windows -B "$windows_build" -DNEPRI_BUILD_TESTS=ON \
  ${linux_probe:+-DNEPRI_LINUX_PATH_PROBE="$linux_probe"} >/dev/null
cmake --build "$windows_build"

work=$(mktemp -d "${TMPDIR:-/tmp}/nepri-windows-tests.XXXXXX")
export WINEPREFIX="$work/prefix" WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
xvfb_pid=
cleanup() {
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# A display of our own, whichever number is free.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$work/display")

# One server and its services for the whole run, started here so that no
# test's output pipe is held open by them.
mkdir -p "$WINEPREFIX"
wineserver -p
wineboot -i >/dev/null 2>&1
# Without a window manager Wine waits two seconds for one on every hidden
# window; unmanaged windows need none.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1

ctest --test-dir "$windows_build" --output-on-failure "$@"
