#!/bin/sh
# Builds the Debian package from a built Linux tree and checks what a player
# gets: the files, the control fields (the libraries dpkg-shlibdeps found and
# what Qt loads at run time), the version everywhere it shows, and lintian's
# verdict where lintian is installed.
#   check_deb.sh CPACK BUILD_DIR WORK_DIR VERSION
set -eu
cpack=$1 build=$2 work=$3 version=$4

rm -rf "$work"
mkdir -p "$work"
if ! "$cpack" --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  exit 1
fi
deb=$work/nepriedit_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || { echo "no $deb"; ls "$work"; exit 1; }
failed=0
fail() { echo "$*"; failed=1; }

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = nepriedit ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), not $version"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture: $(field Architecture)"

id=io.github.nepriedit.NepriEdit
{
  echo ./usr/bin/nepriedit
  echo ./usr/share/applications/$id.desktop
  echo ./usr/share/doc/nepriedit/changelog.gz
  echo ./usr/share/doc/nepriedit/copyright
  echo ./usr/share/lintian/overrides/nepriedit
  for size in 16 24 32 48 64 128 256; do
    echo ./usr/share/icons/hicolor/${size}x$size/apps/$id.png
  done
  echo ./usr/share/man/man1/nepriedit.1.gz
  echo ./usr/share/metainfo/$id.metainfo.xml
} | sort >"$work/expected"
dpkg-deb -c "$deb" >"$work/listing"
grep -v '^d' "$work/listing" | awk '{print $6}' | sort >"$work/files"
diff -u "$work/expected" "$work/files" || fail "the package's files differ from the expected ones (above)"
grep -q '^-rwxr-xr-x root/root .* \./usr/bin/nepriedit$' "$work/listing" ||
  fail "usr/bin/nepriedit is not an executable owned by root: $(grep usr/bin/nepriedit "$work/listing")"
if grep -v ' root/root ' "$work/listing"; then fail "files not owned by root (above)"; fi

dpkg-deb -x "$deb" "$work/root"
# The libraries' packages as this release names them (Debian 13 renamed
# some for the 64-bit time_t): those that own what the program links here.
depends=$(field Depends)
names="qt6-qpa-plugins fonts-ipafont-gothic"
for lib in libQt6Widgets.so.6 libQt6Gui.so.6 libQt6Core.so.6 libstdc++.so.6 libsqlite3.so.0; do
  path=$(ldd "$work/root/usr/bin/nepriedit" | awk -v lib="$lib" '$1 == lib { print $3 }')
  owner=$(dpkg-query -S "$(realpath "$path")" 2>/dev/null | cut -d: -f1)
  [ -n "$owner" ] || { fail "no package owns $lib ($path)"; continue; }
  names="$names $owner"
done
for name in $names; do
  printf '%s\n' "$depends" | tr ',|' '\n\n' | grep -q "^ *$name\( \|$\)" ||
    fail "Depends does not name $name: $depends"
done
# One package for Debian 12 and 13: nothing whose soname differs between
# them (yaml-cpp 0.7 and 0.8) may be needed at run time.
if readelf -d "$work/root/usr/bin/nepriedit" | grep -q 'NEEDED.*libyaml-cpp' ||
  printf '%s\n' "$depends" | grep -q 'libyaml-cpp'; then
  fail "the program needs yaml-cpp's shared library, which Debian 12 and 13 name differently: $depends"
fi
grep -q "<release version=\"$version\"" "$work/root/usr/share/metainfo/$id.metainfo.xml" ||
  fail "the metainfo's release is not $version"
top=$(gzip -dc "$work/root/usr/share/doc/nepriedit/changelog.gz" | head -n 1)
case $top in
  "nepriedit ($version) "*) ;;
  *) fail "the changelog's latest entry is not $version: $top" ;;
esac

# A desktop that leaves the frame to the window gets one, with Debian's Qt.
sh "$(dirname "$0")/check_wayland_frame.sh" "$work/root/usr/bin/nepriedit" "$work/wayland" ||
  fail "the package's window on weston (above)"

if command -v lintian >/dev/null &&
  ! lintian --fail-on error "$deb" >"$work/lintian.log" 2>&1; then
  cat "$work/lintian.log"
  fail "lintian reports errors (above)"
fi
exit "$failed"
