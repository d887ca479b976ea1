#!/usr/bin/env bash
# Start-up to the first painted window, and peak memory, of nepriedit beside
# a bare Qt window, on a private Xvfb server.
#   bench/startup/run.sh [BUILD_DIR]   (configured with -DNEPRI_BUILD_BENCHMARKS=ON)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build/linux}
cmake --build "$build" --target nepriedit_startup bare_qt_startup >/dev/null
app=$(find "$build" -name nepriedit_startup -type f -perm -u+x | head -1)
bare=$(find "$build" -name bare_qt_startup -type f -perm -u+x | head -1)
runs=${RUNS:-40}

if [ -z "${NEPRI_BENCH_ON_XVFB:-}" ]; then
  NEPRI_BENCH_ON_XVFB=1 exec xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" "$0" "$build"
fi

# A prefix in which the game is installed, so the registry read is real.
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
mkdir -p "$prefix/drive_c/Game" "$prefix/dosdevices"
ln -s ../drive_c "$prefix/dosdevices/c:"
head -c 1000 /dev/zero >"$prefix/drive_c/Game/ネプリコCG.QRX"
printf 'WINE REGISTRY Version 2\n\n[Software\\\\Bramblyne\\\\\\x30cd\\x30d7\\x30ea\\x30b3] 1700000000\n@="C:\\\\Game\\\\"\n' \
  >"$prefix/user.reg"
# A Japanese desktop: the boxes' translations are loaded as they are for users.
unset LC_ALL LANGUAGE
export WINEPREFIX=$prefix LANG=ja_JP.UTF-8 QT_QPA_PLATFORM=xcb
export XDG_RUNTIME_DIR=$prefix/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"

hyperfine -N --warmup 5 --runs "$runs" --export-json "$prefix/time.json" \
  -n nepriedit "$app" -n bare "$bare" >&2
for program in "$app" "$bare"; do
  for _ in $(seq 10); do
    /usr/bin/time -f %M "$program" 2>&1 >/dev/null | tail -1
  done | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
done >"$prefix/rss.txt"
python3 - "$prefix/time.json" "$prefix/rss.txt" <<'PY'
import json, sys
runs = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
app_kb, bare_kb = (int(line) for line in open(sys.argv[2]))
app_ms, bare_ms = runs["nepriedit"]["median"] * 1000, runs["bare"]["median"] * 1000
print(f"start-up to first paint (median): nepriedit {app_ms:.1f} ms, bare Qt {bare_ms:.1f} ms, "
      f"{(app_ms / bare_ms - 1) * 100:+.1f} %")
print(f"peak resident memory (median):    nepriedit {app_kb / 1024:.1f} MB, bare Qt {bare_kb / 1024:.1f} MB, "
      f"{(app_kb / bare_kb - 1) * 100:+.1f} %")
PY
