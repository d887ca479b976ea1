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
  cmake --build "$linux_build" --target path_probe file_probe
  linux_probe=$(cd "$linux_build" && pwd)/tests/win32/path_probe
fi
cmake --preset windows -B "$windows_build" -DNEPRI_BUILD_TESTS=ON \
  ${linux_probe:+-DNEPRI_LINUX_PATH_PROBE="$linux_probe"} >/dev/null
cmake --build "$windows_build"

work=$(mktemp -d "${TMPDIR:-/tmp}/nepri-windows-tests.XXXXXX")
. scripts/wine-session.sh "$work"

ctest --test-dir "$windows_build" --output-on-failure "$@"
