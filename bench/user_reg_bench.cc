// ResolveCgFilePath through WINEPREFIX over user.reg files, each beside a
// plain read of the same file and a count of its lines with memchr, the
// least any reader that goes line by line must do: files in a fresh
// prefix's proportions of its size (about 30 KB), 3 MB and 64 MB, one of
// 3 MB whose names have random lengths, and 16 MB files of the shapes a
// hostile or damaged user.reg can take, every one with the game's key last.
// Prints each file's resolve time over its line count's, the three timed
// in turn (BM_InTurn) so that a busy machine slows them alike, and the
// process's peak resident memory after each run (it must not grow with
// the file).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <concepts>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/reported_runs.h"
#include "cgdata/cgdata.h"
#include "cgdata/find_game.h"
#include "cgdata/platform/game_places.h"
#include "tests/support/user_reg_text.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kHostileSize = 16 * 1024 * 1024;

// A file as it is written, through a small buffer, so that the bytes
// written so far cost no system call to count and the peak memory stays
// the reader's.
class Text {
 public:
  explicit Text(const fs::path& file) : out_(file, std::ios::binary) {}
  ~Text() { out_ << pending_; }
  std::size_t size() const { return written_ + pending_.size(); }
  Text& operator<<(std::string_view text) {
    pending_ += text;
    if (pending_.size() >= 256 * 1024) {
      out_ << pending_;
      written_ += pending_.size();
      pending_.clear();
    }
    return *this;
  }
  template <std::integral Number>
  Text& operator<<(Number number) {
    return *this << std::to_string(number);
  }

 private:
  std::ofstream out_;
  std::string pending_;
  std::size_t written_ = 0;
};

// The names of the keys in a fresh prefix's user.reg (Wine 8), in its
// order, as the file spells them: most share "Software\\" with the game's.
constexpr const char* kFreshPrefixKeys[] = {
    R"(AppEvents\\Schemes\\Apps\\Explorer\\Navigating\\.Current)",
    R"(Control Panel\\Accessibility\\AudioDescription)",
    R"(Control Panel\\Accessibility\\Blind Access)",
    R"(Control Panel\\Accessibility\\Keyboard Preference)",
    R"(Control Panel\\Accessibility\\ShowSounds)",
    R"(Control Panel\\Colors)",
    R"(Control Panel\\Desktop)",
    R"(Control Panel\\Desktop\\WindowMetrics)",
    R"(Control Panel\\International)",
    R"(Control Panel\\International\\Geo)",
    R"(Control Panel\\International\\\xd83c\xdf0e\xd83c\xdf0f\xd83c\xdf0d)",
    R"(Control Panel\\Keyboard)",
    R"(Control Panel\\Mouse)",
    R"(Control Panel\\Sound)",
    R"(Environment)",
    R"(Keyboard Layout\\Preload)",
    R"(Software\\Microsoft\\Internet Explorer\\Main)",
    R"(Software\\Microsoft\\Internet Explorer\\Main\\FeatureControl)",
    R"(Software\\Microsoft\\Internet Explorer\\Settings)",
    R"(Software\\Microsoft\\Protected Storage System Provider)",
    R"(Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders)",
    R"(Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders)",
    R"(Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings)",
    R"(Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\ZoneMap)",
    R"(Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\ZoneMap\\Domains)",
    R"(Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\ZoneMap\\ProtocolDefaults)",
    R"(Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\ZoneMap\\Ranges)",
    R"(Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Zones)",
    R"(Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Zones\\0)",
    R"(Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Zones\\1)",
    R"(Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Zones\\2)",
    R"(Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Zones\\3)",
    R"(Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Zones\\4)",
    R"(Software\\Microsoft\\Windows\\CurrentVersion\\Run)",
    R"(Software\\Microsoft\\Windows\\CurrentVersion\\ThemeManager)",
    R"(Software\\Microsoft\\Windows\\CurrentVersion\\ThemeManager\\Control Panel\\Colors)",
    R"(Software\\Microsoft\\Windows\\Shell\\Associations\\UrlAssociations\\ftp\\UserChoice)",
    R"(Software\\Microsoft\\Windows\\Shell\\Associations\\UrlAssociations\\http\\UserChoice)",
    R"(Software\\Microsoft\\Windows\\Shell\\Associations\\UrlAssociations\\https\\UserChoice)",
    R"(Software\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon)",
    R"(Software\\Wine\\AppDefaults)",
    R"(Software\\Wine\\Debug)",
    R"(Software\\Wine\\DllOverrides)",
    R"(Software\\Wine\\Fonts)",
    R"(Software\\Wine\\Fonts\\External Fonts)",
    R"(Volatile Environment)",
};

// One key in the proportions of a fresh prefix's user.reg (48 keys of
// 30 KB: 319 strings, 191 dwords, 27 REG_EXPAND_SZ, 9 binary values over
// 41 continuation lines), the i-th, named name and its number; six
// strings and four dwords a key, a REG_EXPAND_SZ every other key, a
// wrapped binary value every fifth.
void WriteKey(Text& out, std::size_t i, std::string_view name) {
  out << "\n[" << name << "\\\\" << i << "] 1797736115\n"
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

// Named as a fresh prefix's keys are, in turn.
void Realistic(Text& out, std::size_t size) {
  for (std::size_t i = 0; out.size() < size; ++i) WriteKey(out, i, kFreshPrefixKeys[i % std::size(kFreshPrefixKeys)]);
}

// The same keys with names of 27 to 100 bytes at random. The names that
// come round in turn above let the processor learn which branches each
// name takes, as no real file does.
void RandomNameLengths(Text& out, std::size_t size) {
  std::minstd_rand random(1797736115);
  for (std::size_t i = 0; out.size() < size; ++i) {
    const std::string name = "Software\\\\Random" + std::string(random() % 71 + 8, 'x');
    WriteKey(out, i, name);
  }
}

// One other key of 16 MB of values whose names hold backslashes.
void BackslashNames(Text& out, std::size_t size) {
  out << "[Software\\\\Hostile] 1797734079\n";
  for (std::size_t i = 0; out.size() < size; ++i) {
    out << "\"\\\\Device\\\\Volume1\\\\Item" << i << "\"=\"C:\\\\x\"\n";
  }
}

// Empty lines before any key, then the game's key.
void EmptyLines(Text& out, std::size_t size) {
  const std::string block(64 * 1024, '\n');
  while (out.size() < size) out << block;
}

// The same inside another key.
void EmptyLinesInKey(Text& out, std::size_t size) {
  out << "[Software\\\\Hostile] 1797734079\n";
  EmptyLines(out, size);
}

// Lines of 1 MB in other keys: a string with backslashes, one without, a
// key name, a hex list and a line of brackets, in turn.
void LongLines(Text& out, std::size_t size) {
  constexpr std::size_t kLine = 1024 * 1024;
  for (std::size_t i = 0; out.size() < size; ++i) {
    out << "[Long" << i << "]\n";
    std::string line;
    switch (i % 5) {
      case 0:
        line = "\"Path\"=\"C:";
        while (line.size() < kLine) line += "\\\\folder";
        line += "\"";
        break;
      case 1: line = "\"Text\"=\"" + std::string(kLine, 'x') + "\""; break;
      case 2: line = "[" + std::string(kLine, 'k') + "]"; break;
      case 3:
        line = "\"Bin\"=hex:";
        while (line.size() < kLine) line += "00,";
        line += "00";
        break;
      case 4: line = "\"[\"=\"" + std::string(kLine, '[') + "\""; break;
    }
    out << line << "\n";
  }
}

// A million keys of one short line each.
void TinyKeys(Text& out, std::size_t size) {
  for (std::size_t i = 0; out.size() < size; ++i) out << "[Tiny\\\\" << i << "]\n";
}

// The same with names Wine writes escaped, as it writes the game's own.
void EscapedKeys(Text& out, std::size_t size) {
  for (std::size_t i = 0; out.size() < size; ++i) out << "[\\x30b2\\x30fc\\x30e0\\\\" << i << "]\n";
}

// One binary value of 16 MB, wrapped as Wine wraps it.
void HexContinuation(Text& out, std::size_t size) {
  out << "[Software\\\\Hostile] 1797734079\n\"Blob\"=hex:00,\\\n";
  while (out.size() < size) {
    out << cgdata::testing::kWineHexLine;
  }
  out << "  00\n";
}

// Value lines full of brackets that start no key.
void Brackets(Text& out, std::size_t size) {
  out << "[Software\\\\Hostile] 1797734079\n";
  while (out.size() < size) out << "\"[[[[[[[[\"=\"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[\"\n";
}

// The game's own key holding 16 MB of other values before its folder.
void GameKeyValues(Text& out, std::size_t size) {
  out << cgdata::testing::kGameKeyLine;
  for (std::size_t i = 0; out.size() < size; ++i) out << "\"Setting" << i << "\"=\"Value number " << i << "\"\n";
}

// Keys named in raw UTF-8, which Wine reads though it never writes it.
void Utf8Keys(Text& out, std::size_t size) {
  for (std::size_t i = 0; out.size() < size; ++i) out << "[\xe3\x82\xb2\xe3\x83\xbc\xe3\x83\xa0\\\\" << i << "]\n";
}

// Tiny keys of 16 bytes, a name with a byte beyond ASCII in every eighth.
void TinyKeysBeyondAscii(Text& out, std::size_t size) {
  for (std::size_t i = 0; out.size() < size; ++i) {
    out << (i % 8 == 4 ? "[Tin\xe3\\\\" : "[Tiny\\\\") << std::to_string(10000000 + i % 10000000).substr(1) << "]\n";
  }
}

struct Shape {
  const char* name;
  std::size_t size;
  void (*write)(Text&, std::size_t);
};

constexpr Shape kShapes[] = {
    {"fresh_prefix", 30 * 1024, Realistic},
    {"realistic_3MB", 3 * 1024 * 1024, Realistic},
    {"realistic_64MB", 64 * 1024 * 1024, Realistic},
    {"random_name_lengths", 3 * 1024 * 1024, RandomNameLengths},
    {"backslash_names", kHostileSize, BackslashNames},
    {"empty_lines", kHostileSize, EmptyLines},
    {"empty_lines_in_key", kHostileSize, EmptyLinesInKey},
    {"long_lines", kHostileSize, LongLines},
    {"tiny_keys", kHostileSize, TinyKeys},
    {"escaped_keys", kHostileSize, EscapedKeys},
    {"hex_continuation", kHostileSize, HexContinuation},
    {"brackets", kHostileSize, Brackets},
    {"game_key_values", kHostileSize, GameKeyValues},
    {"utf8_keys", kHostileSize, Utf8Keys},
    {"tiny_keys_beyond_ascii", kHostileSize, TinyKeysBeyondAscii},
};

fs::path& WorkDir() {
  static fs::path dir;
  return dir;
}

fs::path PrefixFor(const Shape& shape) { return WorkDir() / shape.name; }

void WriteUserReg(const Shape& shape, const fs::path& file) {
  Text text(file);
  text << cgdata::testing::UserRegHeader();
  shape.write(text, shape.size);
  text << "\n" << cgdata::testing::kGameKeyLine << "#time=1d9d2b5c8a0e4f2\n@=\"C:\\\\Game\\\\\"\n";
}

long PeakRssKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

void Note(benchmark::State& state, std::size_t file_size) {
  state.counters["file_bytes"] = static_cast<double>(file_size);
  state.counters["peak_rss_KiB"] = static_cast<double>(PeakRssKiB());
}

void Finish(benchmark::State& state, std::size_t file_size) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file_size));
  Note(state, file_size);
}

// Whether the CG data file's path is found through the shape's prefix.
bool Resolve() {
  const cgdata::CgFilePath path =
      cgdata::ResolveCgFilePath(cgdata::FindGame(*cgdata::OpenSystemPlaces()).registry());
  benchmark::DoNotOptimize(path.bytes().data());
  return path.bytes() == "C:\\Game\\\x83\x6c\x83\x76\x83\x8a\x83\x52" "CG.QRX";
}

// A buffer of the reader's size, allocated as the reader allocates its own.
class Buffer {
 public:
  Buffer() : data_(new char[kSize]) {}
  char* data() const { return data_.get(); }
  static constexpr std::size_t kSize = 128 * 1024;

 private:
  std::unique_ptr<char[]> data_;
};

// The same file read through the buffer, nothing else.
void PlainRead(const fs::path& file, const Buffer& buffer) {
  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  while (read(fd, buffer.data(), Buffer::kSize) > 0) benchmark::DoNotOptimize(buffer.data());
  close(fd);
}

// The same read, and its lines counted with memchr: a line split by the
// buffer's end counts twice, as it costs a reader that goes line by line a
// second search.
void CountLines(const fs::path& file, const Buffer& buffer) {
  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  std::size_t lines = 0;
  for (ssize_t got; (got = read(fd, buffer.data(), Buffer::kSize)) > 0;) {
    const char* at = buffer.data();
    const char* const end = at + got;
    while (const void* newline = std::memchr(at, '\n', static_cast<std::size_t>(end - at))) {
      ++lines;
      at = static_cast<const char*>(newline) + 1;
    }
    ++lines;
  }
  benchmark::DoNotOptimize(lines);
  close(fd);
}

void BM_ResolveCgFilePath(benchmark::State& state, const Shape* shape) {
  const fs::path prefix = PrefixFor(*shape);
  setenv("WINEPREFIX", prefix.c_str(), 1);
  for (auto _ : state) {
    if (!Resolve()) state.SkipWithError("the game's key was not found");
  }
  Finish(state, fs::file_size(prefix / "user.reg"));
}

void BM_PlainRead(benchmark::State& state, const Shape* shape) {
  const fs::path file = PrefixFor(*shape) / "user.reg";
  const Buffer buffer;
  for (auto _ : state) PlainRead(file, buffer);
  Finish(state, fs::file_size(file));
}

void BM_LineCount(benchmark::State& state, const Shape* shape) {
  const fs::path file = PrefixFor(*shape) / "user.reg";
  const Buffer buffer;
  for (auto _ : state) CountLines(file, buffer);
  Finish(state, fs::file_size(file));
}

// A plain read, a line count and a resolve of the same file each
// iteration, in turn, which goes first changing every time. On a shared
// machine the speed of all three moves by half within a second, and not
// alike: what runs beside them slows computing more than the kernel's
// copy. Each time is the median of the iterations'; "ratio" is the median
// of the iterations' resolve time over their line count's, both having met
// the same load; "fastest" is the fastest resolve over the fastest line
// count, what a machine gives when nothing else runs.
void BM_InTurn(benchmark::State& state, const Shape* shape) {
  using Clock = std::chrono::steady_clock;
  const fs::path prefix = PrefixFor(*shape);
  const fs::path file = prefix / "user.reg";
  setenv("WINEPREFIX", prefix.c_str(), 1);
  const Buffer buffer;
  enum { kPlain, kLines, kResolve, kSteps };
  std::vector<double> times[kSteps];
  std::vector<double> ratios;
  for (int first = 0; auto _ : state) {
    double took[kSteps];
    for (int i = 0; i < kSteps; ++i) {
      const int step = (first + i) % kSteps;
      const Clock::time_point start = Clock::now();
      switch (step) {
        case kPlain: PlainRead(file, buffer); break;
        case kLines: CountLines(file, buffer); break;
        case kResolve:
          if (!Resolve()) state.SkipWithError("the game's key was not found");
          break;
      }
      took[step] = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
      times[step].push_back(took[step]);
    }
    ratios.push_back(took[kResolve] / took[kLines]);
    first = (first + 1) % kSteps;
  }
  if (ratios.empty()) return;
  const auto median = [](std::vector<double>& values) {
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
  };
  state.counters["plain_us"] = median(times[kPlain]);
  state.counters["lines_us"] = median(times[kLines]);
  state.counters["resolve_us"] = median(times[kResolve]);
  state.counters["ratio"] = median(ratios);
  state.counters["fastest"] = *std::min_element(times[kResolve].begin(), times[kResolve].end()) /
                              *std::min_element(times[kLines].begin(), times[kLines].end());
  Note(state, fs::file_size(file));
}

// Prints, after the usual table, BM_InTurn's times for each file and the
// ratio of its resolve to its line count.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (!reported_.Takes(run)) continue;
      const std::string& name = run.run_name.function_name;
      for (const char* counter : {"resolve_us", "lines_us", "ratio", "fastest", "plain_us"}) {
        const auto value = run.counters.find(counter);
        if (value != run.counters.end()) values_[name + counter] = value->second;
      }
      const auto rss = run.counters.find("peak_rss_KiB");
      if (rss != run.counters.end()) peak_rss_KiB_ = std::max(peak_rss_KiB_, rss->second.value);
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("%-22s %10s %12s %12s %7s %8s %12s\n", "shape", "bytes", "resolve us", "lines us", "ratio",
                "fastest", "plain us");
    for (const Shape& shape : kShapes) {
      const std::string name = std::string("BM_InTurn/") + shape.name;
      const auto value = [&](const char* counter) {
        const auto found = values_.find(name + counter);
        return found != values_.end() ? found->second : -1.0;
      };
      if (value("ratio") < 0) continue;
      std::printf("%-22s %10ju %12.1f %12.1f %7.2f %8.2f %12.1f\n", shape.name,
                  static_cast<std::uintmax_t>(fs::file_size(PrefixFor(shape) / "user.reg")), value("resolve_us"),
                  value("lines_us"), value("ratio"), value("fastest"), value("plain_us"));
    }
    std::printf("peak resident memory: %.0f KiB\n", peak_rss_KiB_);
  }

 private:
  std::map<std::string, double> values_;
  nepri_bench::ReportedRuns reported_;
  double peak_rss_KiB_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  // "--write SHAPE FILE" writes that shape's user.reg, for the start-up
  // benchmark (bench/startup/run.sh --user-reg).
  if (argc == 4 && std::string_view(argv[1]) == "--write") {
    for (const Shape& shape : kShapes) {
      if (shape.name == std::string_view(argv[2])) {
        WriteUserReg(shape, argv[3]);
        return 0;
      }
    }
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  std::string dir = (fs::temp_directory_path() / "nepri-bench-XXXXXX").string();
  if (!mkdtemp(dir.data())) return 1;
  WorkDir() = dir;
  for (const Shape& shape : kShapes) {
    fs::create_directories(PrefixFor(shape));
    WriteUserReg(shape, PrefixFor(shape) / "user.reg");
    benchmark::RegisterBenchmark((std::string("BM_PlainRead/") + shape.name).c_str(), BM_PlainRead, &shape)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((std::string("BM_LineCount/") + shape.name).c_str(), BM_LineCount, &shape)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((std::string("BM_ResolveCgFilePath/") + shape.name).c_str(),
                                 BM_ResolveCgFilePath, &shape)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((std::string("BM_InTurn/") + shape.name).c_str(), BM_InTurn, &shape)
        ->Unit(benchmark::kMicrosecond);
  }
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  fs::remove_all(WorkDir());
  return 0;
}
