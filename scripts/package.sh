#!/usr/bin/env bash
# Builds what a player installs, from trees of their own under build/package/:
#   build/package/nepriedit_<version>_<arch>.deb        the Linux program, one package for
#                                                       Debian 12 and 13
#   build/package/nepriedit-<version>-x86_64.tar.gz     the Linux program in one
#                                                       folder that runs where it is
#                                                       unpacked (built on Debian 12 only)
#   build/package/NepriEdit-<version>-win32.zip         the Windows program
#   build/package/SHA256SUMS                            their sums
# The zip and the tarball are the same bytes for the same sources (and, for
# the tarball, the same Debian packages): their entries are dated the release
# day, or SOURCE_DATE_EPOCH when that is set.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh package
out=build/package

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  release=$(sed -n 's/^set(NEPRI_RELEASE_DATE \([0-9-]*\))$/\1/p' CMakeLists.txt)
  SOURCE_DATE_EPOCH=$(date -u -d "$release" +%s)
fi
# rcc dates the embedded icons by it too.
export SOURCE_DATE_EPOCH

rm -f "$out"/*.deb "$out"/*.tar.gz "$out"/*.zip "$out/SHA256SUMS"
# The checkout's path stays out of the program, so that another checkout of
# the same sources gives the same tarball.
cmake --preset linux -B "$out/linux" -DNEPRI_BUILD_TESTS=OFF -DNEPRI_BUILD_BENCHMARKS=OFF \
  "-DCMAKE_CXX_FLAGS=-ffile-prefix-map=$PWD=." >/dev/null
cmake --build "$out/linux"
cpack --config "$out/linux/CPackConfig.cmake" -B "$out"
if bash packaging/portable/build-tarball.sh --check-host; then
  cmake --build "$out/linux" --target tarball
  cp "$out"/linux/tarball/nepriedit-*-x86_64.tar.gz "$out/"
fi

cmake --preset windows -B "$out/windows" -DNEPRI_BUILD_TESTS=OFF >/dev/null
cmake --build "$out/windows"
cp "$out"/windows/NepriEdit-*-win32.zip "$out/"

shopt -s nullglob
(cd "$out" && sha256sum -- *.deb *.tar.gz *.zip >SHA256SUMS)
echo
ls -l "$out"/*.deb "$out"/*.tar.gz "$out"/*.zip "$out/SHA256SUMS"
