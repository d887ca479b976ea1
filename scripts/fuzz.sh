#!/usr/bin/env bash
# Builds the libFuzzer targets (preset "fuzz"), runs the regression inputs
# in tests/fixtures/fuzz/<target>/ through them, then fuzzes each target for
# a bounded time on a copy of its seed corpus in fuzz/corpus/<target>/.
# Fails on any crash, leak, timeout or sanitizer report; an input that
# fails is copied into tests/fixtures/fuzz/<target>/ to stay as a case.
#   FUZZ_SECONDS   time per target (default 20)
set -uo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-20}
targets=(fuzz_user_reg fuzz_codepage fuzz_path fuzz_key_values)
declare -A max_len=([fuzz_user_reg]=4096 [fuzz_codepage]=512 [fuzz_path]=512 [fuzz_key_values]=2048)

cmake --preset fuzz >/dev/null &&
  cmake --build --preset fuzz --target "${targets[@]}" || exit 1

work=$(mktemp -d "${TMPDIR:-/tmp}/nepri-fuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT
# The targets' own temporary files go there too.
export TMPDIR=$work
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:allocator_may_return_null=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# A sanitizer or a check can report without libFuzzer failing the run.
reported() {
  grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error:|check failed:' "$1"
}

failed=0
summary=()
for t in "${targets[@]}"; do
  bin=build/fuzz/fuzz/$t
  regressions=tests/fixtures/fuzz/$t
  echo "=== $t"

  if compgen -G "$regressions/*" >/dev/null; then
    log=$work/$t.regressions.log
    if ! "$bin" -timeout=5 -rss_limit_mb=2048 "$regressions"/* >"$log" 2>&1 || reported "$log"; then
      tail -n 60 "$log"
      echo "$t: a regression input fails (see above)"
      summary+=("$t: regression inputs FAIL")
      failed=1
      continue
    fi
    echo "$(ls "$regressions" | wc -l) regression inputs pass"
  fi

  corpus=$work/$t.corpus
  artifacts=$work/$t.artifacts
  mkdir -p "$corpus" "$artifacts"
  cp fuzz/corpus/"$t"/* "$corpus"/
  dict=()
  [ -f fuzz/$t.dict ] && dict=(-dict=fuzz/$t.dict)
  log=$work/$t.log
  "$bin" "${dict[@]}" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 \
    -max_len="${max_len[$t]}" -print_final_stats=1 -artifact_prefix="$artifacts/" \
    "$corpus" >"$log" 2>&1
  rc=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  found=("$artifacts"/*)
  [ -e "${found[0]}" ] || found=()
  if [ "$rc" -ne 0 ] || [ ${#found[@]} -gt 0 ] || reported "$log"; then
    grep -E 'ERROR|runtime error|check failed|SUMMARY' "$log" | head -n 5
    tail -n 60 "$log"
    mkdir -p "$regressions"
    for f in "${found[@]}"; do
      cp "$f" "$regressions/"
      echo "$t: kept $regressions/$(basename "$f")"
    done
    summary+=("$t: FAIL after ${runs:-?} runs (exit $rc)")
    failed=1
  else
    summary+=("$t: ${runs:-?} runs, no findings")
  fi
done

echo
echo "=== fuzzing, ${seconds}s per target"
printf '%s\n' "${summary[@]}"
exit "$failed"
