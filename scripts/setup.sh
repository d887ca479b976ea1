#!/usr/bin/env bash
# Installs what building and testing need, from Debian's packages.
#   scripts/setup.sh run    what building and starting the Linux program needs
#   scripts/setup.sh test   all of it: both programs, Wine, Xvfb, fuzzing
set -euo pipefail

what=${1:-test}

packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins qt6-translations-l10n
  libxcb1-dev
  fonts-ipafont-gothic fonts-noto-cjk
)
if [ "$what" = test ]; then
  packages+=(
    libgtest-dev googletest libbenchmark-dev
    clang libclang-rt-14-dev
    xvfb xauth imagemagick desktop-file-utils appstream hyperfine time e2fsprogs
    python3
    g++-mingw-w64-i686-posix mingw-w64-i686-dev binutils-mingw-w64-i686
    wine wine64 wine32:i386
  )
fi

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

if [ "$what" = test ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  as_root dpkg --add-architecture i386
  as_root apt-get update
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  as_root apt-get update
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi
