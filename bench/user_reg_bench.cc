// ResolveCgFilePath through WINEPREFIX over user.reg files of each shape,
// every one with the game's key last, each at two sizes: a fresh prefix's
// proportions, the same keys with names of random lengths, and the shapes a
// hostile or damaged user.reg can take. Prints each shape's time per MB at
// both sizes and their ratio, which stays near 1 while the time is linear
// in the file's size, and the process's peak resident memory (it must not
// grow with the file).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "bench/reported_runs.h"
#include "cgdata/cgdata.h"
#include "cgdata/find_game.h"
#include "cgdata/platform/game_places.h"
#include "tests/support/user_reg_text.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kHostileSize = 8 * 1024 * 1024;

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

// One other key of values whose names hold backslashes.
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

// Keys of one short line each.
void TinyKeys(Text& out, std::size_t size) {
  for (std::size_t i = 0; out.size() < size; ++i) out << "[Tiny\\\\" << i << "]\n";
}

// The same with names Wine writes escaped, as it writes the game's own.
void EscapedKeys(Text& out, std::size_t size) {
  for (std::size_t i = 0; out.size() < size; ++i) out << "[\\x30b2\\x30fc\\x30e0\\\\" << i << "]\n";
}

// One binary value, wrapped as Wine wraps it.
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

// The game's own key holding other values before its folder.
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

constexpr std::size_t kMB = 1024 * 1024;

struct Shape {
  const char* name;
  void (*write)(Text&, std::size_t);
  std::size_t sizes[2];
};

constexpr Shape kShapes[] = {
    {"fresh_prefix", Realistic, {30 * 1024, 120 * 1024}},
    {"realistic", Realistic, {4 * kMB, 64 * kMB}},
    {"random_name_lengths", RandomNameLengths, {4 * kMB, 32 * kMB}},
    {"backslash_names", BackslashNames, {kHostileSize, 4 * kHostileSize}},
    {"empty_lines", EmptyLines, {kHostileSize, 4 * kHostileSize}},
    {"empty_lines_in_key", EmptyLinesInKey, {kHostileSize, 4 * kHostileSize}},
    {"long_lines", LongLines, {kHostileSize, 4 * kHostileSize}},
    {"tiny_keys", TinyKeys, {kHostileSize, 4 * kHostileSize}},
    {"escaped_keys", EscapedKeys, {kHostileSize, 4 * kHostileSize}},
    {"hex_continuation", HexContinuation, {kHostileSize, 4 * kHostileSize}},
    {"brackets", Brackets, {kHostileSize, 4 * kHostileSize}},
    {"game_key_values", GameKeyValues, {kHostileSize, 4 * kHostileSize}},
    {"utf8_keys", Utf8Keys, {kHostileSize, 4 * kHostileSize}},
    {"tiny_keys_beyond_ascii", TinyKeysBeyondAscii, {kHostileSize, 4 * kHostileSize}},
};

fs::path& WorkDir() {
  static fs::path dir;
  return dir;
}

std::string SizeName(std::size_t size) {
  return size % kMB == 0 ? std::to_string(size / kMB) + "MB" : std::to_string(size / 1024) + "KB";
}

// Each shape at each of its sizes, under its own prefix.
struct Case {
  const Shape* shape;
  std::size_t size;
  std::string name() const { return std::string(shape->name) + "/" + SizeName(size); }
  fs::path prefix() const { return WorkDir() / (std::string(shape->name) + "_" + SizeName(size)); }
};

void WriteUserReg(const Shape& shape, std::size_t size, const fs::path& file) {
  Text text(file);
  text << cgdata::testing::UserRegHeader();
  shape.write(text, size);
  text << "\n" << cgdata::testing::kGameKeyLine << "#time=1d9d2b5c8a0e4f2\n@=\"C:\\\\Game\\\\\"\n";
}

long PeakRssKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Whether the CG data file's path is found through the prefix WINEPREFIX names.
bool Resolve() {
  const cgdata::CgFilePath path =
      cgdata::ResolveCgFilePath(cgdata::FindGame(*cgdata::OpenSystemPlaces()).registry());
  benchmark::DoNotOptimize(path.bytes().data());
  return path.bytes() == "C:\\Game\\\x83\x6c\x83\x76\x83\x8a\x83\x52" "CG.QRX";
}

void BM_ResolveCgFilePath(benchmark::State& state, const Case* c) {
  setenv("WINEPREFIX", c->prefix().c_str(), 1);
  for (auto _ : state) {
    if (!Resolve()) state.SkipWithError("the game's key was not found");
  }
  const auto file_size = fs::file_size(c->prefix() / "user.reg");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file_size));
  state.counters["file_MB"] = static_cast<double>(file_size) / kMB;
  state.counters["peak_rss_KiB"] = static_cast<double>(PeakRssKiB());
}

// Prints, after the usual table, each shape's time per MB at its two sizes
// (the median of the repetitions, with --benchmark_repetitions) and the
// larger size's over the smaller's.
class PerMegabyteReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (!reported_.Takes(run)) continue;
      const auto mb = run.counters.find("file_MB");
      if (mb == run.counters.end()) continue;
      // Real time per iteration, in milliseconds.
      const double ms = run.GetAdjustedRealTime() * 1e3 / benchmark::GetTimeUnitMultiplier(run.time_unit);
      ms_per_mb_[run.run_name.function_name] = ms / mb->second.value;
      const auto rss = run.counters.find("peak_rss_KiB");
      if (rss != run.counters.end()) peak_rss_KiB_ = std::max(peak_rss_KiB_, rss->second.value);
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("%-24s %8s %10s %8s %10s %7s\n", "shape", "size", "ms per MB", "size", "ms per MB", "ratio");
    for (const Shape& shape : kShapes) {
      double per_mb[2];
      bool found = true;
      for (int i = 0; i < 2; ++i) {
        const auto it = ms_per_mb_.find("BM_ResolveCgFilePath/" + Case{&shape, shape.sizes[i]}.name());
        found = found && it != ms_per_mb_.end();
        per_mb[i] = found ? it->second : 0;
      }
      if (!found) continue;
      std::printf("%-24s %8s %10.2f %8s %10.2f %7.2f\n", shape.name, SizeName(shape.sizes[0]).c_str(), per_mb[0],
                  SizeName(shape.sizes[1]).c_str(), per_mb[1], per_mb[1] / per_mb[0]);
    }
    std::printf("peak resident memory: %.0f KiB\n", peak_rss_KiB_);
  }

 private:
  std::map<std::string, double> ms_per_mb_;
  nepri_bench::ReportedRuns reported_;
  double peak_rss_KiB_ = 0;
};

// A shape named alone, at its smaller size, or with a size: "realistic_3MB".
std::optional<Case> CaseNamed(std::string_view name) {
  for (const Shape& shape : kShapes) {
    if (name == shape.name) return Case{&shape, shape.sizes[0]};
    const std::string_view base = shape.name;
    if (name.starts_with(base) && name.size() > base.size() + 3 && name[base.size()] == '_' && name.ends_with("MB")) {
      const std::string number(name.substr(base.size() + 1, name.size() - base.size() - 3));
      if (!number.empty() && number.find_first_not_of("0123456789") == std::string::npos) {
        return Case{&shape, std::stoul(number) * kMB};
      }
    }
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  // "--write SHAPE FILE" writes that shape's user.reg, for the start-up
  // benchmark (bench/startup/run.sh --user-reg).
  if (argc == 4 && std::string_view(argv[1]) == "--write") {
    const std::optional<Case> c = CaseNamed(argv[2]);
    if (!c) return 1;
    WriteUserReg(*c->shape, c->size, argv[3]);
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  std::string dir = (fs::temp_directory_path() / "nepri-bench-XXXXXX").string();
  if (!mkdtemp(dir.data())) return 1;
  WorkDir() = dir;
  std::vector<Case> cases;
  for (const Shape& shape : kShapes) {
    for (const std::size_t size : shape.sizes) cases.push_back(Case{&shape, size});
  }
  for (const Case& c : cases) {
    fs::create_directories(c.prefix());
    WriteUserReg(*c.shape, c.size, c.prefix() / "user.reg");
    benchmark::RegisterBenchmark(("BM_ResolveCgFilePath/" + c.name()).c_str(), BM_ResolveCgFilePath, &c)
        ->Unit(benchmark::kMillisecond);
  }
  PerMegabyteReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  fs::remove_all(WorkDir());
  return 0;
}
