#!/bin/sh
# Starts PROGRAM on a headless weston, a compositor that leaves the frame to
# the window as GNOME's does, and checks the window has one:
# - on Wayland, the window geometry it gives the compositor must be a title
#   bar taller than the same window's with Qt's decorations turned off, and
#   Qt's "Failed to load client buffer integration" warning, printed where
#   it draws none, must not show;
# - in a GNOME session on Wayland it goes to XWayland, where the desktop
#   draws the frame, unless the player chose Wayland.
#   check_wayland_frame.sh PROGRAM WORK_DIR
set -eu
program=$1 work=$2
for tool in weston Xwayland xwininfo; do
  command -v $tool >/dev/null || { echo "$tool is missing: scripts/setup.sh test installs it"; exit 1; }
done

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
  --xwayland >"$work/weston.log" 2>&1 &
weston_pid=$!
tries=0
until [ -S "$work/runtime/frame" ] && grep -q 'xserver listening on display' "$work/weston.log"; do
  tries=$((tries + 1))
  [ $tries -le 100 ] || { cat "$work/weston.log"; echo "weston did not start"; exit 1; }
  sleep 0.1
done
display=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$work/weston.log" | head -n 1)

# libwayland 1.22 writes an object as wl_surface#7, older ones as wl_surface@7.
shown_on_wayland() { grep -q 'wl_surface[@#][0-9]*\.attach(wl_buffer[@#]' "$work/$1.log"; }
shown_on_x() {
  DISPLAY=$display xwininfo -root -tree 2>/dev/null | grep '("nepriedit" "nepriedit")' | awk '{print $1}' |
    while read -r id; do DISPLAY=$display xwininfo -id "$id"; done | grep -q 'Map State: IsViewable'
}

# Runs the program as RUN with the environment given, until SHOWN RUN holds.
run() {
  name=$1 shown=$2
  shift 2
  (cd "$work/home" && exec env -u DISPLAY -u QT_QPA_PLATFORM -u XDG_SESSION_TYPE -u XDG_CURRENT_DESKTOP \
    HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/home/.config" \
    WAYLAND_DISPLAY=frame WAYLAND_DEBUG=1 "$@" "$program" >"$work/$name.out" 2>"$work/$name.log") &
  program_pid=$!
  tries=0
  until $shown "$name"; do
    tries=$((tries + 1))
    if [ $tries -gt 300 ] || ! kill -0 "$program_pid" 2>/dev/null; then
      kill "$program_pid" 2>/dev/null || true
      grep -v '^\[' "$work/$name.log" >&2 || true
      echo "$name: the window never showed" >&2
      return 1
    fi
    sleep 0.1
  done
  kill "$program_pid"
  wait "$program_pid" 2>/dev/null || true
  program_pid=""
}

# The window's geometry as its first buffer shows it, from the protocol as
# the compositor receives it: "WIDTH HEIGHT".
geometry() {
  run "$@"
  sed -n '/wl_surface[@#][0-9]*\.attach(wl_buffer[@#]/q; s/.*xdg_surface[@#][0-9]*\.set_window_geometry(\(.*\))$/\1/p' \
    "$work/$1.log" | tail -n 1 | awk -F', *' '{print $3, $4}'
}

gnome="XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=ubuntu:GNOME DISPLAY=$display"
bare=$(geometry bare shown_on_wayland QT_QPA_PLATFORM=wayland QT_WAYLAND_DISABLE_WINDOWDECORATION=1)
framed=$(geometry framed shown_on_wayland QT_QPA_PLATFORM=wayland)
# shellcheck disable=SC2086
chosen=$(geometry chosen shown_on_wayland $gnome QT_QPA_PLATFORM=wayland)
echo "without Qt's decorations: $bare; with them: $framed; in GNOME, Wayland chosen: $chosen"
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
[ -n "$chosen" ] || { echo "in GNOME the window left Wayland though the player chose it"; failed=1; }

# shellcheck disable=SC2086
run gnome shown_on_x $gnome || failed=1
if grep -q 'xdg_toplevel[@#]' "$work/gnome.log"; then
  echo "in GNOME the window also opened on Wayland"
  failed=1
fi
exit "$failed"
