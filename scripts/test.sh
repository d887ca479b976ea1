#!/usr/bin/env bash
# Installs what the build needs, builds both programs and runs every test:
# the Linux suite, the same suite under AddressSanitizer and
# UndefinedBehaviorSanitizer, the Windows suite under Wine, and the fuzzers
# for a bounded time.
set -uo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh test || exit 1

passed=0
failed=0
failures=()
stage() {
  local name=$1
  shift
  echo
  echo "=== $name"
  if "$@"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    failures+=("$name")
  fi
}

linux() {
  cmake --preset linux -DNEPRI_BUILD_TESTS=ON -DNEPRI_BUILD_BENCHMARKS=ON &&
    cmake --build --preset linux &&
    ctest --preset linux
}
sanitizers() {
  cmake --preset asan -DNEPRI_BUILD_TESTS=ON &&
    cmake --build --preset asan &&
    ctest --preset asan
}

stage "Linux" linux
stage "Linux under ASan and UBSan" sanitizers
[ -x scripts/windows-tests.sh ] && stage "Windows under Wine" scripts/windows-tests.sh
[ -x scripts/fuzz.sh ] && stage "Fuzzing" scripts/fuzz.sh

echo
for f in "${failures[@]}"; do echo "failed: $f"; done
echo "stages: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
