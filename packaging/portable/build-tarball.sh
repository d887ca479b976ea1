#!/usr/bin/env bash
# Packs the built Linux program into nepriedit-<version>-x86_64.tar.gz: one
# folder that runs where it is unpacked, with the Qt libraries and plugins it
# loads, its other libraries, the translations of Qt's buttons, a Japanese
# font and the licence notices of all of it. What it does not bring is
# system-libraries.txt. The same program and the same Debian packages give
# the same bytes: every entry is dated EPOCH, owned by 0:0, mode 0644 or 0755.
#   build-tarball.sh PROGRAM SOURCE_DIR OUT_DIR VERSION EPOCH COPYRIGHT
#   build-tarball.sh --check-host    says whether this system may build it
set -euo pipefail
export LC_ALL=C TZ=UTC

# The build machine's libraries set the oldest system the folder runs on:
# that is Debian 12, so it is built there and nowhere else.
check_host() {
  local id="" version_id="" pretty=""
  if [ -r /etc/os-release ]; then
    # shellcheck disable=SC1091
    id=$(. /etc/os-release && echo "${ID:-}")
    version_id=$(. /etc/os-release && echo "${VERSION_ID:-}")
    pretty=$(. /etc/os-release && echo "${PRETTY_NAME:-}")
  fi
  if [ "$id" != debian ] || [ "$version_id" != 12 ] || [ "$(dpkg --print-architecture)" != amd64 ]; then
    echo "The x86_64 tarball is built on Debian 12 (amd64) only, whose libraries set the oldest" \
      "system it runs on; this is ${pretty:-an unknown system}. Not building it." >&2
    return 1
  fi
}
if [ "${1:-}" = --check-host ]; then
  check_host
  exit
fi
[ $# -eq 6 ] || { echo "usage: $0 PROGRAM SOURCE_DIR OUT_DIR VERSION EPOCH COPYRIGHT" >&2; exit 2; }
program=$1 source=$2 out=$3 version=$4 epoch=$5 copyright=$6
check_host || exit 1
case $epoch in '' | *[!0-9]*) echo "EPOCH must be seconds: '$epoch'" >&2; exit 2 ;; esac
for tool in patchelf readelf strip dpkg-query; do
  command -v $tool >/dev/null || { echo "$tool is missing: scripts/setup.sh package installs it" >&2; exit 1; }
done

portable=$source/packaging/portable
name=nepriedit-$version-x86_64
top=$out/$name
multiarch=/usr/lib/x86_64-linux-gnu
qt_plugins=$multiarch/qt6/plugins
id=io.github.nepriedit.NepriEdit
umask 022
rm -rf "$top" "$out/$name.tar.gz"
mkdir -p "$top"/{lib,translations,fonts,licenses}

# The platform plugins: X11, and Wayland with the shell and the window
# decorations it needs; Qt takes the Wayland one in a Wayland session and
# falls back to X11 where the Wayland libraries are missing. Qt 6.4 draws
# the title bar itself only where a client buffer integration loads
# (QWaylandDisplay::supportsWindowDecoration, src/client/qwaylanddisplay.cpp
# of qtwayland 6.4.2): without wayland-egl a desktop that leaves the frame
# to the window (GNOME, weston) shows none.
plugins=(
  platforms/libqxcb.so
  platforms/libqwayland-generic.so
  wayland-shell-integration/libxdg-shell.so
  wayland-decoration-client/libbradient.so
  wayland-graphics-integration-client/libqt-plugin-wayland-egl.so
)

# Looked up in the shell itself: a pipeline into grep -q under pipefail can
# fail when grep has its answer before the writer is done, and one wrong
# answer here puts a system library into the folder.
declare -A system_soname=()
while read -r soname _; do
  system_soname[$soname]=1
done < <(sed -e 's/#.*//' "$portable/system-libraries.txt" | awk 'NF')
is_system() { [ -n "${system_soname[$1]:-}" ]; }
needed() { readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p'; }

# The files copied from Debian's packages, by the path they came from.
origins=()
install -m 0755 "$program" "$top/nepriedit"
queue=("$top/nepriedit")
for plugin in "${plugins[@]}"; do
  mkdir -p "$top/plugins/$(dirname "$plugin")"
  install -m 0644 "$qt_plugins/$plugin" "$top/plugins/$plugin"
  origins+=("$qt_plugins/$plugin")
  queue+=("$top/plugins/$plugin")
done
# Every library they need, and what those need in turn, by soname.
while [ ${#queue[@]} -gt 0 ]; do
  elf=${queue[0]}
  queue=("${queue[@]:1}")
  for soname in $(needed "$elf"); do
    is_system "$soname" && continue
    [ -e "$top/lib/$soname" ] && continue
    from=$multiarch/$soname
    [ -e "$from" ] || { echo "$soname, needed by $elf, is neither on this system nor in system-libraries.txt" >&2; exit 1; }
    install -m 0644 "$(readlink -f "$from")" "$top/lib/$soname"
    origins+=("$(readlink -f "$from")")
    queue+=("$top/lib/$soname")
  done
done

# Stripped first: patchelf's changes to the dynamic section would not
# survive a later strip. DT_RPATH, not RUNPATH: it also serves the
# libraries' own dependencies, and LD_LIBRARY_PATH (Steam sets one) does
# not come before it.
for elf in "$top/nepriedit" "$top"/lib/* "$top"/plugins/*/*; do
  strip --strip-unneeded "$elf"
done
patchelf --force-rpath --set-rpath '$ORIGIN/lib' "$top/nepriedit"
for lib in "$top"/lib/*; do patchelf --force-rpath --set-rpath '$ORIGIN' "$lib"; done
for plugin in "$top"/plugins/*/*; do patchelf --force-rpath --set-rpath '$ORIGIN/../../lib' "$plugin"; done

# yaml-cpp is linked into the program: its notice comes with the rest.
origins+=("$multiarch/libyaml-cpp.a")

# The translations of Qt's own texts (the boxes' buttons), in every language
# Debian has them, for the desktop's language to pick from.
translations=/usr/share/qt6/translations
for qm in "$translations"/qtbase_*.qm; do
  install -m 0644 "$qm" "$top/translations/"
  origins+=("$qm")
done

# A Japanese font for a desktop without one, with its licence beside it.
font=/usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf
install -m 0644 "$font" "$top/fonts/"
install -m 0644 /usr/share/doc/fonts-ipafont-gothic/copyright "$top/fonts/ipagp.ttf.copyright"
origins+=("$font")

install -m 0644 "$portable/qt.conf" "$portable/system-libraries.txt" "$top/"
install -m 0644 "$portable/README.txt" "$top/README.txt"
install -m 0755 "$portable/install.sh" "$top/install.sh"
mkdir -p "$top/share/applications"
install -m 0644 "$source/packaging/linux/$id.desktop" "$top/share/applications/"
for size in 16 24 32 48 64 128 256; do
  dir=share/icons/hicolor/${size}x$size/apps
  mkdir -p "$top/$dir"
  install -m 0644 "$source/packaging/icons/hicolor/${size}x$size/apps/$id.png" "$top/$dir/"
done

# The licence notices: the program's own, and Debian's copyright file of
# every package a bundled file came from, with the versions taken.
mkdir -p "$top/licenses/nepriedit"
install -m 0644 "$copyright" "$top/licenses/nepriedit/copyright"
owner_of() {
  # Merged /usr: dpkg may know the file under /lib rather than /usr/lib.
  dpkg-query -S "$1" 2>/dev/null || dpkg-query -S "${1#/usr}" 2>/dev/null || true
}
packages=$(for file in "${origins[@]}"; do
  owner=$(owner_of "$file" | head -n 1)
  [ -n "$owner" ] || { echo "no Debian package owns $file" >&2; exit 1; }
  echo "${owner%%: *}"
done | sort -u)
for package in $packages; do
  mkdir -p "$top/licenses/${package%%:*}"
  install -m 0644 "/usr/share/doc/${package%%:*}/copyright" "$top/licenses/${package%%:*}/copyright"
  dpkg-query -W -f='${Package} ${Version}\n' "$package"
done >"$top/licenses/packages.txt"
chmod 0644 "$top/licenses/packages.txt"

find "$top" -type d -exec chmod 0755 {} +
find "$top" -exec touch -h -d "@$epoch" {} +
tar --sort=name --format=gnu --mtime="@$epoch" --owner=0 --group=0 --numeric-owner \
  -C "$out" -cf - "$name" | gzip -9 -n >"$out/$name.tar.gz.part"
mv "$out/$name.tar.gz.part" "$out/$name.tar.gz"
echo "$out/$name.tar.gz"
