#!/bin/sh
# Packs the folder that runs where it is unpacked, twice from the same built
# program into two places, and checks what a player gets: the same bytes
# both times, one folder with fixed owners, modes and dates, every library
# the program and its plugins need either inside (and found there through
# their RPATH) or on the list of the system's own, and the licence notices
# of all that is brought. Skipped off Debian 12, where it is not built.
#   check_tarball.sh BUILDER PROGRAM SOURCE_DIR WORK_DIR VERSION EPOCH COPYRIGHT
set -eu
builder=$1 program=$2 source=$3 work=$4 version=$5 epoch=$6 copyright=$7
bash "$builder" --check-host || exit 77

name=nepriedit-$version-x86_64
rm -rf "$work"
mkdir -p "$work"
for build in first second; do
  if ! bash "$builder" "$program" "$source" "$work/$build" "$version" "$epoch" "$copyright" >"$work/$build.log" 2>&1; then
    cat "$work/$build.log"
    exit 1
  fi
done
failed=0
fail() { echo "$*"; failed=1; }
tarball=$work/first/$name.tar.gz
cmp "$tarball" "$work/second/$name.tar.gz" || fail "a second build gives other bytes"

# One folder; entries owned by 0:0, all of the one date, 0755 for folders
# and the two programs, 0644 for the rest.
date=$(TZ=UTC date -d "@$epoch" '+%Y-%m-%d %H:%M')
TZ=UTC tar -tvzf "$tarball" --numeric-owner >"$work/listing"
awk -v name="$name" -v date="$date" '
  { path = $6; sub(/\/$/, "", path) }
  path != name && index(path, name "/") != 1 { print "outside the folder: " $0 }
  $2 != "0/0" { print "not owned by 0:0: " $0 }
  $4 " " $5 != date { print "not dated " date ": " $0 }
  /^d/ && $1 != "drwxr-xr-x" { print "folder not 0755: " $0 }
  /^-/ {
    want = (path == name "/nepriedit" || path == name "/install.sh") ? "-rwxr-xr-x" : "-rw-r--r--"
    if ($1 != want) print "not " want ": " $0
  }
  !/^[d-]/ { print "neither file nor folder: " $0 }
' "$work/listing" >"$work/listing.faults"
[ -s "$work/listing.faults" ] && fail "$(cat "$work/listing.faults")"

tar -xzf "$tarball" -C "$work"
top=$work/$name
id=io.github.nepriedit.NepriEdit
for file in nepriedit qt.conf install.sh README.txt system-libraries.txt \
  plugins/platforms/libqxcb.so plugins/platforms/libqwayland-generic.so \
  plugins/wayland-shell-integration/libxdg-shell.so plugins/wayland-decoration-client/libbradient.so \
  plugins/wayland-graphics-integration-client/libqt-plugin-wayland-egl.so translations/qtbase_ja.qm \
  fonts/ipagp.ttf fonts/ipagp.ttf.copyright share/applications/$id.desktop \
  share/icons/hicolor/256x256/apps/$id.png licenses/nepriedit/copyright licenses/packages.txt; do
  [ -f "$top/$file" ] || fail "the folder has no $file"
done
cmp -s "$top/nepriedit" "$program" && fail "the program is not stripped"
grep -q "IPA Font License Agreement v1.0" "$top/fonts/ipagp.ttf.copyright" ||
  fail "the font's licence is not beside it"
grep -qx "Plugins = plugins" "$top/qt.conf" && grep -qx "Translations = translations" "$top/qt.conf" ||
  fail "qt.conf does not point at the folder's plugins and translations"
while read -r package package_version; do
  [ -f "$top/licenses/$package/copyright" ] || fail "no copyright file of $package $package_version"
done <"$top/licenses/packages.txt"
for package in libqt6core6 libicu72 libyaml-cpp-dev fonts-ipafont-gothic qt6-translations-l10n; do
  grep -q "^$package " "$top/licenses/packages.txt" || fail "licenses/packages.txt does not name $package"
done

# Every library needed by a file in the folder: inside it, or on the list.
# What the list takes beyond the sonames needed: data by its path, and
# sonames Qt opens by name ("opened").
sed -e 's/#.*//' "$top/system-libraries.txt" | awk 'NF {print $1}' | sort >"$work/system"
sed -e 's/#.*//' "$top/system-libraries.txt" | awk '$1 ~ /^\// || $2 == "opened" {print $1}' >"$work/beyond"
[ -s "$work/system" ] || fail "system-libraries.txt names no library"
: >"$work/needed"
find "$top" -type f | sort | while read -r file; do
  [ "$(head -c 4 "$file" | od -An -c | tr -d ' ')" = '177ELF' ] || continue
  echo "${file#"$top"/}" >>"$work/elves"
  readelf -d "$file" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p' | while read -r soname; do
    echo "$soname" >>"$work/needed"
    if [ -f "$top/lib/$soname" ]; then continue; fi
    grep -qxF "$soname" "$work/system" ||
      echo "${file#"$top"/} needs $soname, neither in lib/ nor in system-libraries.txt"
  done
  # The folder's lib/ through an RPATH relative to the file itself.
  rpath=$(readelf -d "$file" | sed -n 's/.*(RPATH).*\[\(.*\)\]$/\1/p')
  case $rpath in
    '$ORIGIN'*) ;;
    *) echo "${file#"$top"/} has RPATH '$rpath', not one relative to itself"; continue ;;
  esac
  dir=$(dirname "$file")
  [ "$(readlink -f "$dir${rpath#'$ORIGIN'}")" = "$(readlink -f "$top/lib")" ] ||
    echo "${file#"$top"/}: its RPATH $rpath is not the folder's lib/"
  # The loader takes every library the folder brings from the folder, never
  # the system's copy of it.
  ldd "$file" | awk '$2 == "=>" {print $1, $3}' | while read -r soname path; do
    [ -f "$top/lib/$soname" ] || continue
    case $(readlink -f "$path") in
      "$(readlink -f "$top")"/*) ;;
      *) echo "${file#"$top"/} loads $soname from $path, outside the folder" ;;
    esac
  done
done >"$work/elf.faults"
[ -s "$work/elf.faults" ] && fail "$(cat "$work/elf.faults")"
[ "$(wc -l <"$work/elves")" -ge 10 ] || fail "only these ELF files: $(cat "$work/elves")"
# A name on the list that nothing needs is a stale one. A path or an opened
# soname is named by a library in the folder, as a path, or as the name Qt
# gives QLibrary ("Xcursor" for libXcursor.so.1).
while read -r entry; do
  case $entry in
    /*) what=$entry ;;
    *) what=${entry#lib}; what=${what%%.so*} ;;
  esac
  if ! grep -rqlF "$what" "$top/lib" "$top/plugins"; then
    echo "system-libraries.txt names $entry, which nothing in the folder names"
  fi
  case $entry in /*) [ -e "$entry" ] || echo "system-libraries.txt names $entry, which this system lacks" ;; esac
done <"$work/beyond" >"$work/stale"
sort -u "$work/needed" | comm -13 - "$work/system" | grep -vxF -f "$work/beyond" |
  sed 's/^/system-libraries.txt names a library nothing needs: /' >>"$work/stale" || true
[ -s "$work/stale" ] && fail "$(cat "$work/stale")"

# A desktop that leaves the frame to the window gets one from the folder.
sh "$(dirname "$0")/check_wayland_frame.sh" "$top/nepriedit" "$work/wayland" || fail "the folder's window on weston (above)"

# install.sh as it is in the folder.
sh "$(dirname "$0")/check_install_sh.sh" "$top/install.sh" "$top/share/applications/$id.desktop" \
  "$top/share/icons/hicolor" "$work/install" || fail "install.sh (above)"
exit "$failed"
