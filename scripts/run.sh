#!/usr/bin/env bash
# Installs what the build needs, builds the Linux program and starts it.
# WINEPREFIX, when set, names the game's Wine prefix; otherwise the program
# finds it in ~/.wine or among the launchers' prefixes.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh run
cmake --preset linux -DNEPRI_BUILD_TESTS=OFF -DNEPRI_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build --preset linux --target nepriedit
exec build/linux/ui/qt/nepriedit "$@"
