// Which of a benchmark's runs its figures are taken from, for the summaries
// the benchmarks print after Google Benchmark's own table.
#pragma once

#include <set>
#include <string>

#include <benchmark/benchmark.h>

namespace nepri_bench {

// Whether a run was skipped or stopped with an error, and so has no figures.
// Benchmark 1.8 (Debian 13) replaced 1.7's error_occurred (Debian 12) by
// skipped, which also covers a SkipWithMessage.
template <typename Run>
bool Skipped(const Run& run) {
  if constexpr (requires { run.skipped; }) {
    return run.skipped != 0;
  } else {
    return run.error_occurred;
  }
}

// With --benchmark_repetitions a benchmark's figures are the median of its
// repetitions, which a busy machine moves least; without, its one run. A
// reporter asks Takes() of every run it is given, in order: the median
// comes after the repetitions and replaces what they gave.
class ReportedRuns {
 public:
  using Run = benchmark::BenchmarkReporter::Run;

  bool Takes(const Run& run) {
    if (Skipped(run)) return false;
    const std::string& name = run.run_name.function_name;
    if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
      medians_.insert(name);
      return true;
    }
    return run.run_type == Run::RT_Iteration && !medians_.contains(name);
  }

 private:
  std::set<std::string> medians_;
};

}  // namespace nepri_bench
