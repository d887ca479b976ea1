// ResolveCgFilePath through WINEPREFIX over user.reg files of a fresh
// prefix's size (about 30 KB), 3 MB and 64 MB with the game's key last,
// beside a plain read of the same file. Prints each size's speed as a share
// of the plain read's, and the process's peak resident memory after each run
// (it must not grow with the file).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "cgdata/cgdata.h"
#include "cgdata/platform.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kSizes[] = {30 * 1024, 3 * 1024 * 1024, 64 * 1024 * 1024};

fs::path& WorkDir() {
  static fs::path dir;
  return dir;
}

fs::path PrefixFor(std::size_t size) { return WorkDir() / ("prefix-" + std::to_string(size)); }

// One key in the proportions of a fresh prefix's user.reg (48 keys of
// 30 KB: 319 strings, 191 dwords, 27 REG_EXPAND_SZ, 9 binary values over
// 41 continuation lines): six strings and four dwords a key, a
// REG_EXPAND_SZ every other key, a wrapped binary value every fifth.
void WriteKey(std::ofstream& out, std::size_t i) {
  out << "\n[Control Panel\\\\Desktop\\\\WindowMetrics\\\\Item" << i << "] 1797736115\n"
      << "#time=1dd902f669ac068\n";
  for (int v = 0; v < 6; ++v) out << "\"Setting" << v << "\"=\"Value number " << i * 6 + v << "\"\n";
  for (int v = 0; v < 4; ++v) out << "\"Count" << v << "\"=dword:0000000" << v << "\n";
  if (i % 2 == 0) {
    out << "\"\\x30cd\\x30d7\"=str(2):\"%SystemRoot%\\\\system32\\\\item" << i << ".dll\"\n";
  }
  if (i % 5 == 0) {
    out << "\"CaptionFont\"=hex:f5,ff,ff,ff,00,00,00,00,00,00,00,00,00,00,00,00,bc,02,00,00,\\\n";
    for (int line = 0; line < 4; ++line) {
      out << "  00,00,00,00,00,00,00,22,4d,00,53,00,20,00,53,00,68,00,65,00,6c,00,6c,00,20,\\\n";
    }
    out << "  00,44,00,6c,00,67,00,00,00\n";
  }
}

void WriteUserReg(const fs::path& file, std::size_t size) {
  std::ofstream out(file, std::ios::binary);
  out << "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000\n"
      << "\n#arch=win32\n";
  for (std::size_t i = 0; static_cast<std::size_t>(out.tellp()) < size; ++i) WriteKey(out, i);
  out << "\n[Software\\\\Bramblyne\\\\\\x30cd\\x30d7\\x30ea\\x30b3] 1797734079\n"
      << "#time=1d9d2b5c8a0e4f2\n@=\"C:\\\\Game\\\\\"\n";
}

long PeakRssKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

void Finish(benchmark::State& state, std::size_t file_size) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file_size));
  state.counters["file_bytes"] = static_cast<double>(file_size);
  state.counters["peak_rss_KiB"] = static_cast<double>(PeakRssKiB());
}

void BM_ResolveCgFilePath(benchmark::State& state) {
  const std::size_t size = kSizes[state.range(0)];
  const fs::path prefix = PrefixFor(size);
  setenv("WINEPREFIX", prefix.c_str(), 1);
  for (auto _ : state) {
    const cgdata::CgFilePath path = cgdata::ResolveCgFilePath(cgdata::OpenSystemPlatform()->registry());
    if (!path.usable()) state.SkipWithError("the game's key was not found");
    benchmark::DoNotOptimize(path.bytes().data());
  }
  Finish(state, fs::file_size(prefix / "user.reg"));
}

// The same file read through a buffer of the reader's size, nothing else.
void BM_PlainRead(benchmark::State& state) {
  const fs::path file = PrefixFor(kSizes[state.range(0)]) / "user.reg";
  std::vector<char> buffer(128 * 1024);
  for (auto _ : state) {
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    while (read(fd, buffer.data(), buffer.size()) > 0) benchmark::DoNotOptimize(buffer.data());
    close(fd);
  }
  Finish(state, fs::file_size(file));
}

BENCHMARK(BM_PlainRead)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ResolveCgFilePath)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// Prints, after the usual table, each size's resolve speed over its plain read.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      const auto speed = run.counters.find("bytes_per_second");
      if (speed != run.counters.end()) speeds_[run.benchmark_name()] = speed->second;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (int i = 0; i < 3; ++i) {
      std::string arg = "/";
      arg += std::to_string(i);
      const double plain = speeds_["BM_PlainRead" + arg];
      const double resolve = speeds_["BM_ResolveCgFilePath" + arg];
      if (plain > 0 && resolve > 0) {
        std::printf("%9zu bytes: resolve %8.1f MB/s, plain read %8.1f MB/s, ratio %.2f\n",
                    kSizes[i], resolve / 1e6, plain / 1e6, resolve / plain);
      }
    }
  }

 private:
  std::map<std::string, double> speeds_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::string dir = (fs::temp_directory_path() / "nepri-bench-XXXXXX").string();
  if (!mkdtemp(dir.data())) return 1;
  WorkDir() = dir;
  for (const std::size_t size : kSizes) {
    fs::create_directories(PrefixFor(size));
    WriteUserReg(PrefixFor(size) / "user.reg", size);
  }
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  fs::remove_all(WorkDir());
  return 0;
}
