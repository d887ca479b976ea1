#!/bin/sh
# Starts PROGRAM on a headless weston, a compositor that leaves the frame to
# the window as GNOME's does, and checks the window draws its own: the
# window geometry it gives the compositor must be a title bar taller than
# the same window's with Qt's decorations turned off. Qt's "Failed to load
# client buffer integration" warning, printed where it draws none, must
# not show.
#   check_wayland_frame.sh PROGRAM WORK_DIR
set -eu
program=$1 work=$2
command -v weston >/dev/null || { echo "weston is missing: scripts/setup.sh test installs it"; exit 1; }

rm -rf "$work"
mkdir -p "$work/runtime" "$work/home"
chmod 0700 "$work/runtime"
weston_pid=""
program_pid=""
stop() {
  [ -z "$program_pid" ] || kill "$program_pid" 2>/dev/null || true
  [ -z "$weston_pid" ] || kill "$weston_pid" 2>/dev/null || true
  wait 2>/dev/null || true
}
trap stop EXIT
XDG_RUNTIME_DIR=$work/runtime weston --backend=headless-backend.so --socket=frame --idle-time=0 \
  >"$work/weston.log" 2>&1 &
weston_pid=$!
tries=0
until [ -S "$work/runtime/frame" ]; do
  tries=$((tries + 1))
  [ $tries -le 100 ] || { cat "$work/weston.log"; echo "weston did not start"; exit 1; }
  sleep 0.1
done

# The window's geometry as its first buffer shows it, from the protocol as
# the compositor receives it: "WIDTH HEIGHT". libwayland 1.22 writes an
# object as wl_surface#7, older ones as wl_surface@7.
geometry() {
  run=$1
  shift
  (cd "$work/home" && exec env -u DISPLAY HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" \
    XDG_CONFIG_HOME="$work/home/.config" WAYLAND_DISPLAY=frame QT_QPA_PLATFORM=wayland \
    WAYLAND_DEBUG=1 "$@" "$program" >"$work/$run.out" 2>"$work/$run.log") &
  program_pid=$!
  tries=0
  until grep -q 'wl_surface[@#][0-9]*\.attach(wl_buffer[@#]' "$work/$run.log"; do
    tries=$((tries + 1))
    if [ $tries -gt 300 ] || ! kill -0 "$program_pid" 2>/dev/null; then
      kill "$program_pid" 2>/dev/null || true
      grep -v '^\[' "$work/$run.log" >&2 || true
      echo "$run: the window never showed on weston" >&2
      return 1
    fi
    sleep 0.1
  done
  kill "$program_pid"
  wait "$program_pid" 2>/dev/null || true
  program_pid=""
  sed -n '/wl_surface[@#][0-9]*\.attach(wl_buffer[@#]/q; s/.*xdg_surface[@#][0-9]*\.set_window_geometry(\(.*\))$/\1/p' \
    "$work/$run.log" | tail -n 1 | awk -F', *' '{print $3, $4}'
}

bare=$(geometry bare QT_WAYLAND_DISABLE_WINDOWDECORATION=1)
framed=$(geometry framed)
echo "without Qt's decorations: $bare; with them: $framed"
failed=0
# shellcheck disable=SC2086
set -- $bare $framed
if [ $# -ne 4 ]; then
  echo "no window geometry in the protocol log"
  failed=1
elif [ "$3" -lt "$1" ] || [ $(($4 - $2)) -lt 20 ]; then
  echo "the window on weston has no frame: it is $3x$4, and $1x$2 without one"
  failed=1
fi
if grep 'Failed to load client buffer integration' "$work/framed.log"; then
  echo "Qt found no client buffer integration (above)"
  failed=1
fi
exit "$failed"
