#!/usr/bin/env bash
# Start-up to the first painted window, and peak memory, of nepriedit beside
# a bare Qt window, on a private Xvfb server.
#   bench/startup/run.sh [BUILD_DIR]   (configured with -DNEPRI_BUILD_BENCHMARKS=ON)
# With --user-reg, nepriedit's start-up with a realistic 3 MB user.reg
# against a fresh prefix's (about 30 KB), in pairs run in turn:
#   bench/startup/run.sh --user-reg [BUILD_DIR]
# With --steam-deck, with no WINEPREFIX, in a Steam Deck's home against the
# same home with the launchers' folders left out (steam_deck.py):
#   bench/startup/run.sh --steam-deck [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
mode=window
if [ "${1:-}" = --user-reg ] || [ "${1:-}" = --steam-deck ]; then
  mode=${1#--}
  shift
fi
build=${1:-$here/../../build/linux}
cmake --build "$build" --target nepriedit_startup bare_qt_startup >/dev/null
app=$(find "$build" -name nepriedit_startup -type f -perm -u+x | head -1)
bare=$(find "$build" -name bare_qt_startup -type f -perm -u+x | head -1)
runs=${RUNS:-40}

if [ -z "${NEPRI_BENCH_ON_XVFB:-}" ]; then
  flags=()
  [ "$mode" != window ] && flags=("--$mode")
  NEPRI_BENCH_ON_XVFB=1 exec xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" "$0" "${flags[@]}" "$build"
fi

# A prefix in which the game is installed, so the registry read is real.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
make_prefix() {
  mkdir -p "$1/drive_c/Game" "$1/dosdevices"
  ln -s ../drive_c "$1/dosdevices/c:"
  head -c 1000 /dev/zero >"$1/drive_c/Game/ネプリコCG.QRX"
}
prefix=$work/prefix
make_prefix "$prefix"
printf 'WINE REGISTRY Version 2\n\n[Software\\\\Bramblyne\\\\\\x30cd\\x30d7\\x30ea\\x30b3] 1700000000\n@="C:\\\\Game\\\\"\n' \
  >"$prefix/user.reg"
# A Japanese desktop: the boxes' translations are loaded as they are for users.
unset LC_ALL LANGUAGE
export WINEPREFIX=$prefix LANG=ja_JP.UTF-8 QT_QPA_PLATFORM=xcb
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"

if [ "$mode" = steam-deck ]; then
  python3 "$here/steam_deck.py" "$app" "$work" "$runs"
  exit 0
fi

if [ "$mode" = user-reg ]; then
  # The user.reg files of the user.reg benchmark, the game's key last.
  cmake --build "$build" --target user_reg_bench >/dev/null
  writer=$(find "$build" -name user_reg_bench -type f -perm -u+x | head -1)
  for shape in fresh_prefix realistic_3MB; do
    make_prefix "$work/$shape"
    "$writer" --write "$shape" "$work/$shape/user.reg"
  done
  python3 - "$app" "$work" "$runs" <<'PY'
import os, statistics, subprocess, sys, time
app, work, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
def start(shape):
    env = dict(os.environ, WINEPREFIX=os.path.join(work, shape))
    begin = time.perf_counter()
    subprocess.run([app], env=env, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return (time.perf_counter() - begin) * 1000
for shape in ("fresh_prefix", "realistic_3MB") * 3:
    start(shape)  # warm-up
times = {"fresh_prefix": [], "realistic_3MB": []}
ratios = []
for i in range(runs):
    # Which goes first changes every pair, so that a drifting load meets both alike.
    pair = ("fresh_prefix", "realistic_3MB") if i % 2 == 0 else ("realistic_3MB", "fresh_prefix")
    took = {shape: start(shape) for shape in pair}
    for shape, ms in took.items():
        times[shape].append(ms)
    ratios.append(took["realistic_3MB"] / took["fresh_prefix"])
fresh, big = (statistics.median(times[s]) for s in ("fresh_prefix", "realistic_3MB"))
print(f"start-up to first paint, {runs} pairs (median): fresh prefix's user.reg {fresh:.1f} ms, "
      f"realistic 3 MB {big:.1f} ms; median of the pairs' ratios {statistics.median(ratios):.3f}")
PY
  exit 0
fi

hyperfine -N --warmup 5 --runs "$runs" --export-json "$work/time.json" \
  -n nepriedit "$app" -n bare "$bare" >&2
for program in "$app" "$bare"; do
  for _ in $(seq 10); do
    /usr/bin/time -f %M "$program" 2>&1 >/dev/null | tail -1
  done | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
done >"$work/rss.txt"
python3 - "$work/time.json" "$work/rss.txt" <<'PY'
import json, sys
runs = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
app_kb, bare_kb = (int(line) for line in open(sys.argv[2]))
app_ms, bare_ms = runs["nepriedit"]["median"] * 1000, runs["bare"]["median"] * 1000
print(f"start-up to first paint (median): nepriedit {app_ms:.1f} ms, bare Qt {bare_ms:.1f} ms, "
      f"{(app_ms / bare_ms - 1) * 100:+.1f} %")
print(f"peak resident memory (median):    nepriedit {app_kb / 1024:.1f} MB, bare Qt {bare_kb / 1024:.1f} MB, "
      f"{(app_kb / bare_kb - 1) * 100:+.1f} %")
PY
