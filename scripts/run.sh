#!/usr/bin/env bash
# Installs what the build needs, builds the Linux program and starts it.
# WINEPREFIX, when set, names the game's Wine prefix; otherwise the program
# finds it in ~/.wine or among the launchers' prefixes.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh run
cmake --preset linux -DNEPRI_BUILD_TESTS=OFF -DNEPRI_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build --preset linux --target nepriedit
# Without a display Qt can only abort; say what to do instead.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  cat >&2 <<MESSAGE

nepriedit is built (build/linux/ui/qt/nepriedit), but it shows a window and
needs a desktop session to do so: neither DISPLAY nor WAYLAND_DISPLAY is set
here (a text console, or ssh without -X).
Start it from a terminal in your desktop session:
  $0
or install it (see README.md, "Installing") and start it from your desktop's menu.
MESSAGE
  exit 1
fi
exec build/linux/ui/qt/nepriedit "$@"
