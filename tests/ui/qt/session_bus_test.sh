#!/bin/sh
# Started with no session bus (no DBUS_SESSION_BUS_ADDRESS, nothing at
# $XDG_RUNTIME_DIR/bus), the program must leave no bus running when it
# ends: libdbus would autolaunch one through dbus-launch for the X display.
#   session_bus_test.sh PROGRAM    (on an X display)
set -u
program=$1
if ! command -v dbus-launch >/dev/null; then
  echo "skipped: dbus-launch (dbus-x11) is not installed, so nothing could be autolaunched"
  exit 77
fi
[ -n "${DISPLAY:-}" ] || { echo "no X display"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/runtime"
# Every process that carries this mark in its environment is this test's.
mark="NEPRI_SESSION_BUS_TEST=$work"
env -u DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR="$work/runtime" HOME="$work" \
  WINEPREFIX="$work/prefix" "$mark" "$program" >"$work/output" 2>&1
status=$?
[ "$status" -eq 0 ] || { cat "$work/output"; echo "the program ended with $status"; exit 1; }
left=
for dir in /proc/[0-9]*; do
  if { tr '\0' '\n' <"$dir/environ"; } 2>/dev/null | grep -qxF "$mark"; then
    left="$left ${dir#/proc/}"
  fi
done
[ -z "$left" ] && exit 0
for pid in $left; do
  echo "left running: $pid $(cat "/proc/$pid/comm" 2>/dev/null)"
  kill "$pid" 2>/dev/null
done
exit 1
