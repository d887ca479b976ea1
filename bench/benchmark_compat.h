// What Google Benchmark 1.7 (Debian 12) and 1.8 and later (Debian 13) call
// a run that was skipped or stopped with an error.
#pragma once

namespace nepri_bench {

// 1.8 replaced the flag error_occurred by skipped, which also covers a
// SkipWithMessage; either way the run has no figures to report.
template <typename Run>
bool Skipped(const Run& run) {
  if constexpr (requires { run.skipped; }) {
    return run.skipped != 0;
  } else {
    return run.error_occurred;
  }
}

}  // namespace nepri_bench
