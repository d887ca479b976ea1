#!/usr/bin/env bash
# Installs what the build needs, builds the Linux program and starts it.
# WINEPREFIX, when set, names the game's Wine prefix; otherwise the program
# finds it in ~/.wine or among the launchers' prefixes.
set -euo pipefail
# The program starts in the player's folder, where a game registered in no
# prefix has its file; the build runs in the repository.
start_folder=$PWD
cd "$(dirname "$0")/.."
program=$PWD/build/linux/ui/qt/nepriedit

scripts/setup.sh run
cmake --preset linux -DNEPRI_BUILD_TESTS=OFF -DNEPRI_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build --preset linux --target nepriedit
# Without a display Qt can only abort; say what to do instead.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  cat >&2 <<MESSAGE

nepriedit をビルドしました（$program）。
nepriedit はウィンドウを開くので、デスクトップの画面が必要です。ここでは
DISPLAY も WAYLAND_DISPLAY も設定されていません。テキストコンソールや、-X を
付けない ssh で実行したときがこれに当たります。デスクトップで開いた端末から、
次のコマンドでもう一度起動してください。
  $0
インストールして、デスクトップのメニューから起動することもできます。
インストールのしかたは、README.ja.md の「Debian にインストールする」にあります。

nepriedit is built ($program), but it shows a window and needs a desktop
session to do so: neither DISPLAY nor WAYLAND_DISPLAY is set here (a text
console, or ssh without -X).
Start it from a terminal in your desktop session:
  $0
or install it (see README.md, "Installing") and start it from your desktop's menu.
MESSAGE
  exit 1
fi
cd "$start_folder"
# By its full path, so that the command its start-up lines show works from
# any folder.
exec "$program" "$@"
