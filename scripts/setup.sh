#!/usr/bin/env bash
# Installs what building and testing need, from Debian's packages.
#   scripts/setup.sh run      what building, starting and packaging the Linux
#                             program needs
#   scripts/setup.sh package  and the cross build of the Windows program and
#                             its zip (scripts/package.sh)
#   scripts/setup.sh test     all of it: both programs, Wine, Xvfb, fuzzing
set -euo pipefail

what=${1:-test}
case $what in
  run | package | test) ;;
  *) echo "usage: $0 [run|package|test]" >&2; exit 2 ;;
esac

packages=(
  cmake ninja-build g++ pkg-config dpkg-dev file
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins qt6-translations-l10n
  libyaml-cpp-dev nlohmann-json3-dev libsqlite3-dev
  libxcb1-dev
  fonts-ipafont-gothic fonts-noto-cjk
)
if [ "$what" != run ]; then
  packages+=(g++-mingw-w64-i686-posix mingw-w64-i686-dev binutils-mingw-w64-i686 zip)
  packages+=(patchelf qt6-wayland) # the Linux folder's libraries and its Wayland plugin
fi
if [ "$what" = test ]; then
  packages+=(
    libgtest-dev googletest libbenchmark-dev
    clang libclang-rt-dev
    xvfb xauth imagemagick desktop-file-utils appstream hyperfine time e2fsprogs
    libglib2.0-bin # gio: install.sh's menu entry started as GLib's menus start it
    lintian unzip python3
    weston xwayland x11-utils # a compositor that leaves the frame to the window, for the packages' windows
    wine wine64 wine32:i386
    exfatprogs exfat-fuse dosfstools ntfs-3g # the game disks' file systems, loop-mounted
    locales dbus-x11 # an EUC-JP locale; the session bus a program may start
  )
fi

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

if [ "$what" = test ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  as_root dpkg --add-architecture i386
  as_root apt-get update
fi

# FAT through FUSE, and mtools to put a Japanese name into its image, where
# the release has them.
optional=()
if [ "$what" = test ]; then optional=(fusefat mtools); fi

missing=()
for p in "${optional[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' &&
    apt-cache show "$p" >/dev/null 2>&1; then
    packages+=("$p")
  fi
done
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  as_root apt-get update
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi
