#!/usr/bin/env bash
# Builds what a player installs, from trees of their own under build/package/:
#   build/package/nepriedit_<version>_<arch>.deb   the Linux program
#   build/package/NepriEdit-<version>-win32.zip    the Windows program
# The zip is the same bytes for the same sources: its entries are dated the
# release day, or SOURCE_DATE_EPOCH when that is set.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh package
out=build/package

cmake --preset linux -B "$out/linux" -DNEPRI_BUILD_TESTS=OFF -DNEPRI_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$out/linux"
cpack --config "$out/linux/CPackConfig.cmake" -B "$out"

cmake --preset windows -B "$out/windows" -DNEPRI_BUILD_TESTS=OFF >/dev/null
cmake --build "$out/windows"
cp "$out"/windows/NepriEdit-*-win32.zip "$out/"

echo
ls -l "$out"/*.deb "$out"/*.zip
