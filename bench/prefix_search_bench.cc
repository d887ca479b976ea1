// Finding the game's prefix at start-up in a fake home folder as a player
// with many games has it: 50 Steam prefixes with a user.reg of 1 MB each,
// a few prefixes of every other launcher, the game's key in the last prefix
// searched; beside a plain read of the same files. And with the game in
// ~/.wine, where nothing else is read, beside a plain read of that file.
// And a hostile home: the first with every layout the search knows,
// launcher files of the worst shapes at their limits and a ~/Games of
// 100,000 folders, beside the first, in time and in peak memory.
//
// Prints each search's speed as a share of its plain read's, the two timed
// in turn (BM_InTurn) so that a busy machine slows both alike; with
// --benchmark_repetitions, from the median of the runs.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/reported_runs.h"
#include "cgdata/cgdata.h"
#include "cgdata/find_game.h"
#include "cgdata/platform/linux/launcher_prefixes.h"
#include "cgdata/platform/linux/wine_prefix.h"
#include "tests/support/user_reg_text.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kUserRegBytes = 1024 * 1024;
constexpr int kSteamPrefixes = 50;
constexpr int kOthersPerLauncher = 3;

struct FakeHome {
  fs::path root;
  std::vector<fs::path> files;  // every file the search may read
};

FakeHome& Searched() {
  static FakeHome home;
  return home;
}
FakeHome& InDotWine() {
  static FakeHome home;
  return home;
}
FakeHome& Hostile() {
  static FakeHome home;
  return home;
}

// A user.reg of about kUserRegBytes: keys of eight strings and two dwords
// each, as programs leave them; the game's key last when with_game.
void WriteUserReg(FakeHome& home, const fs::path& prefix, bool with_game) {
  fs::create_directories(prefix / "drive_c/Game");
  fs::create_directories(prefix / "dosdevices");
  fs::create_directory_symlink("../drive_c", prefix / "dosdevices/c:");
  const fs::path file = prefix / "user.reg";
  std::ofstream out(file, std::ios::binary);
  out << cgdata::testing::UserRegHeader("win64");
  for (std::size_t key = 0; static_cast<std::size_t>(out.tellp()) < kUserRegBytes; ++key) {
    out << "\n[Software\\\\Vendor" << key % 7 << "\\\\Product\\\\Settings" << key << "] 1700000000\n"
        << "#time=1da0c3e8f4b2a10\n";
    for (int v = 0; v < 8; ++v) out << "\"Option" << v << "\"=\"" << std::string(12 + v, 'a' + v) << "\"\n";
    out << "\"Width\"=dword:00000320\n\"Height\"=dword:00000258\n";
  }
  if (with_game) {
    out << "\n" << cgdata::testing::kGameKeyLine << "@=\"C:\\\\Game\\\\\"\n";
    std::ofstream(prefix / "drive_c/Game/ネプリコCG.QRX", std::ios::binary) << std::string(1000, 'x');
  }
  home.files.push_back(file);
}

void WriteLauncherFile(FakeHome& home, const fs::path& file, const std::string& content) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << content;
  home.files.push_back(file);
}

// An SQLite database made by sql.
void WriteDatabase(FakeHome& home, const fs::path& file, const std::string& sql) {
  fs::create_directories(file.parent_path());
  sqlite3* db = nullptr;
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK || sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "%s: %s\n", file.c_str(), sqlite3_errmsg(db));
    std::exit(1);
  }
  sqlite3_close(db);
  home.files.push_back(file);
}

// Lutris' games table as lutris/database/schema.py makes it, and its table
// of a store's library.
const char kLutrisSchema[] =
    "CREATE TABLE games (id INTEGER PRIMARY KEY, name TEXT, sortname TEXT, slug TEXT, installer_slug TEXT, "
    "parent_slug TEXT, platform TEXT, runner TEXT, executable TEXT, directory TEXT, updated DATETIME, "
    "lastplayed INTEGER, installed INTEGER, installed_at INTEGER, year INTEGER, configpath TEXT, "
    "has_custom_banner INTEGER, has_custom_icon INTEGER, has_custom_coverart_big INTEGER, playtime REAL, "
    "service TEXT, service_id TEXT, discord_id TEXT);"
    "CREATE TABLE service_games (id INTEGER PRIMARY KEY, service TEXT, appid TEXT, name TEXT, slug TEXT, "
    "icon TEXT, logo TEXT, url TEXT, details TEXT, lutris_slug TEXT);";

void LayOut(FakeHome& home, bool game_in_dot_wine) {
  const fs::path& h = home.root;
  WriteUserReg(home, h / ".wine", game_in_dot_wine);
  for (int i = 0; i < kOthersPerLauncher; ++i) {
    const std::string n = std::to_string(i);
    const fs::path lutris = h / "Games" / ("lutris-" + n);
    WriteLauncherFile(home, h / ".local/share/lutris/games" / ("game-" + n + ".yml"),
                      "name: Game " + n + "\nrunner: wine\ngame:\n  exe: " + lutris.string() +
                          "/drive_c/game.exe\n  prefix: " + lutris.string() + "\n");
    WriteUserReg(home, lutris, false);
    WriteUserReg(home, h / ".local/share/bottles/bottles" / ("Bottle" + n), false);
    const fs::path heroic = h / "Games/Heroic/Prefixes/default" / ("Game" + n);
    WriteLauncherFile(home, h / ".config/heroic/GamesConfig" / ("app" + n + ".json"),
                      R"({"app)" + n + R"(": {"winePrefix": ")" + heroic.string() + R"("}})");
    WriteUserReg(home, heroic, false);
  }
  const fs::path steam = h / ".local/share/Steam";
  WriteLauncherFile(home, steam / "steamapps/libraryfolders.vdf",
                    "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" + steam.string() +
                        "\"\n\t}\n}\n");
  for (int i = 0; i < kSteamPrefixes; ++i) {
    WriteUserReg(home, steam / "steamapps/compatdata" / std::to_string(1000000 + i) / "pfx", false);
  }
  for (int i = 0; i < kOthersPerLauncher; ++i) {
    WriteUserReg(home, h / ".PlayOnLinux/wineprefix" / ("Game" + std::to_string(i)), false);
  }
  // The launchers besides, each with a few prefixes: Lutris' games with an
  // exe relative to the folder its database keeps, a store's library of a
  // few hundred games in the database beside them; umu, Faugus, CrossOver,
  // legendary, Minigalaxy, WineGUI, Phoenicis and Wine's Flatpak.
  std::string lutris_db = kLutrisSchema;
  std::string faugus = "[", legendary = "[Legendary]\nlocale = en-US\n";
  for (int i = 0; i < kOthersPerLauncher; ++i) {
    const std::string n = std::to_string(i);
    const fs::path relative = h / "Games" / ("relative-" + n);
    WriteLauncherFile(home, h / ".local/share/lutris/games" / ("relative-" + n + ".yml"),
                      "name: Relative " + n + "\nrunner: wine\ngame:\n  exe: drive_c/game.exe\n");
    lutris_db += "INSERT INTO games (name, slug, runner, directory, installed, configpath) VALUES ('Relative " +
                 n + "', 'relative-" + n + "', 'wine', '" + relative.string() + "', 1, 'relative-" + n + "');";
    WriteUserReg(home, relative, false);
    WriteUserReg(home, h / "Games/umu" / ("umu-" + n), false);
    const fs::path faugus_prefix = h / "Faugus" / ("game-" + n);
    faugus += std::string(i ? ", " : "") + R"({"gameid": "game-)" + n + R"(", "title": "Game )" + n +
              R"(", "path": ")" + faugus_prefix.string() + R"(/drive_c/game.exe", "prefix": ")" +
              faugus_prefix.string() + R"(", "runner": "Proton-CachyOS Latest"})";
    WriteUserReg(home, faugus_prefix, false);
    WriteUserReg(home, h / ".cxoffice" / ("Bottle" + n), false);
    std::ofstream(h / ".cxoffice" / ("Bottle" + n) / "cxbottle.conf") << "[Bottle]\n\"Template\" = \"win10_64\"\n";
    legendary += "\n[App" + n + ".env]\nWINEPREFIX = " + (h / "Legendary" / ("App" + n)).string() + "\n";
    WriteUserReg(home, h / "Legendary" / ("App" + n), false);
    WriteUserReg(home, h / "GOG Games" / ("Game " + n) / "prefix", false);
    WriteUserReg(home, h / ".local/share/winegui/prefixes" / ("Bottle" + n), false);
    WriteUserReg(home, h / ".Phoenicis/containers/wineprefix" / ("Game" + n), false);
  }
  for (int i = 0; i < 300; ++i) {
    lutris_db += "INSERT INTO service_games (service, appid, name, slug, details) VALUES ('gog', '" +
                 std::to_string(1000000 + i) + "', 'Store game', 'store-game', '" + std::string(600, 'd') + "');";
  }
  WriteDatabase(home, h / ".local/share/lutris/pga.db", lutris_db);
  WriteLauncherFile(home, h / ".local/share/faugus-launcher/games.json", faugus + "]");
  WriteLauncherFile(home, h / ".config/legendary/config.ini", legendary);
  WriteUserReg(home, h / ".var/app/org.winehq.Wine/data/wine", false);
  for (int i = 0; i < kOthersPerLauncher; ++i) {
    const bool last = i == kOthersPerLauncher - 1;
    WriteUserReg(home, h / ".local/share/wineprefixes" / ("game" + std::to_string(i)),
                 last && !game_in_dot_wine);
  }
}

// text repeated up to size bytes, between head and tail.
std::string Fill(const std::string& head, const std::string& text, const std::string& tail, std::size_t size) {
  std::string out = head;
  while (out.size() + text.size() + tail.size() <= size) out += text;
  return out + tail;
}

// A prefix holding a fresh prefix's 30 KB user.reg, without the game.
void WriteSmallPrefix(FakeHome& home, const fs::path& prefix) {
  fs::create_directories(prefix / "drive_c");
  std::ofstream out(prefix / "user.reg", std::ios::binary);
  out << cgdata::testing::UserRegHeader("win64");
  for (int key = 0; key < 300; ++key) {
    out << "\n[Software\\\\Wine\\\\Fresh" << key << "] 1700000000\n\"Value\"=\"" << std::string(60, 'v') << "\"\n";
  }
  home.files.push_back(prefix / "user.reg");
}

void LayOutHostile(FakeHome& home) {
  LayOut(home, false);
  const fs::path& h = home.root;
  const std::string vdf_head = "\"libraryfolders\"\n{\n";
  auto library_list = [&](const fs::path& library) {
    return vdf_head + "\t\"1\"\n\t{\n\t\t\"path\"\t\t\"" + library.string() + "\"\n\t}\n}\n";
  };
  // Every layout, each with a prefix of no game.
  WriteSmallPrefix(home, h / "snap/steam/common/.local/share/Steam/steamapps/compatdata/1/pfx");
  WriteSmallPrefix(home, h / ".snap/data/steam/common/.local/share/Steam/steamapps/compatdata/1/pfx");
  WriteSmallPrefix(home, h / "opt/steam/steamapps/compatdata/1/pfx");
  fs::create_directories(h / ".steam");
  fs::create_directory_symlink(h / "opt/steam", h / ".steam/root");
  WriteSmallPrefix(home, h / ".steam/debian-installation/SteamApps/compatdata/1/pfx");
  WriteLauncherFile(home, h / ".local/share/Steam/config/libraryfolders.vdf", library_list(h / "STEAMLIBRARY"));
  WriteSmallPrefix(home, h / "SteamLibrary/SteamApps/compatdata/1/pfx");
  // An exe a thousand folders deep, each there to look in.
  std::string deep_exe = (h / "deep").string();
  fs::create_directory(deep_exe);
  for (int i = 0; i < 1000; ++i) fs::create_directory(deep_exe += "/a");
  fs::create_directories(h / "wine/walked/drive_c/Game");
  WriteSmallPrefix(home, h / "wine/walked");
  WriteLauncherFile(home, h / ".local/share/lutris/games/walked.yml",
                    "game:\n  exe: " + (h / "wine/walked/drive_c/Game/game.exe").string() + "\n");
  WriteLauncherFile(home, h / ".local/share/lutris/games/deep-exe.yml", "game:\n  exe: " + deep_exe + "/game.exe\n");
  WriteSmallPrefix(home, h / "MyBottles/Elsewhere");
  WriteLauncherFile(home, h / ".local/share/bottles/bottles/Elsewhere/placeholder.yml",
                    "Path: " + (h / "MyBottles/Elsewhere").string() + "\n");
  WriteSmallPrefix(home, h / "HeroicPrefixes/Game");
  WriteLauncherFile(home, h / ".config/heroic/config.json",
                    R"({"defaultSettings": {"defaultWinePrefixDir": ")" + (h / "HeroicPrefixes").string() + R"("}})");

  // Ten launcher files of the worst shapes at their limits.
  const std::size_t yaml = cgdata::wine::kMaxYamlFile, other = cgdata::wine::kMaxLauncherFile;
  const fs::path lutris = h / ".local/share/lutris/games", heroic = h / ".config/heroic/GamesConfig";
  WriteLauncherFile(home, lutris / "flow-sequence.yml", Fill("[", "a,", "a]", yaml));
  WriteLauncherFile(home, lutris / "flow-map.yml", Fill("{", "a: b,", "a: b}", yaml));
  WriteLauncherFile(home, lutris / "block-sequence.yml", Fill("", "- a\n", "", yaml));
  WriteLauncherFile(home, lutris / "complex-keys.yml", Fill("", "? a\n", "", yaml));
  WriteLauncherFile(home, lutris / "anchors.yml", Fill("", "- &a a\n", "", yaml));
  WriteLauncherFile(home, heroic / "deep.json", Fill("", "[", "", other));
  WriteLauncherFile(home, heroic / "keys.json", Fill("{", R"("a":"",)", R"("a":""})", other));
  WriteLauncherFile(home, heroic / "strings.json", Fill("[", R"("",)", R"(""])", other));
  WriteLauncherFile(home, h / ".local/share/Steam/steamapps/libraryfolders.vdf",
                    Fill(vdf_head, "\"\" \"\"\n", "}\n", other));
  WriteLauncherFile(home, h / ".steam/debian-installation/config/libraryfolders.vdf",
                    Fill(vdf_head + std::string(30, '{'), "a b ", std::string(30, '}') + "}\n", other));

  // The newer launchers' files at their limits: Lutris' database a view
  // that counts without end, padded to its limit; legendary's and
  // CrossOver's INI and Faugus' list of games, each naming a prefix a line.
  WriteDatabase(home, h / ".var/app/net.lutris.Lutris/data/lutris/pga.db",
                "PRAGMA page_size = 512; CREATE TABLE pad (x BLOB); INSERT INTO pad VALUES (zeroblob(" +
                    std::to_string(cgdata::wine::kMaxLauncherDatabase - 64 * 1024) +
                    ")); CREATE VIEW games AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) "
                    "SELECT 'loop' AS configpath, '/nowhere' AS directory FROM n WHERE i < 0;");
  WriteLauncherFile(home, h / ".var/app/net.lutris.Lutris/config/lutris/games/loop.yml",
                    "game:\n  exe: drive_c/game.exe\n");
  std::string sections;
  for (int i = 0; sections.size() < other - 64; ++i) {
    sections += "[S" + std::to_string(i) + "]\n\"BottleDir\" = \"/nowhere/" + std::to_string(i) + "\"\n";
  }
  WriteLauncherFile(home, h / ".cxoffice/cxoffice.conf", sections);
  WriteLauncherFile(home, h / ".config/faugus-launcher/games.json",
                    Fill("[", R"({"prefix": "/nowhere"},)", R"({"prefix": "/nowhere"}])", other));
  WriteLauncherFile(home, h / ".config/winegui/config.ini", Fill("[General]\n", "[a", "\n", other));
  // A ~/Games of 100,000 folders.
  for (int i = 0; i < 100000; ++i) fs::create_directory(h / "Games" / ("folder" + std::to_string(i)));
}

// Finds the game in home as start-up does; false unless it is in
// expected_prefix.
bool Find(const FakeHome& home, const fs::path& expected_prefix) {
  const std::unique_ptr<cgdata::GamePlaces> places =
      cgdata::wine::OpenWinePlaces(cgdata::wine::Environment::ForHome(home.root));
  cgdata::FoundGame game = cgdata::FindGame(*places);
  const cgdata::CgFilePath path = cgdata::ResolveCgFilePath(game.registry());
  benchmark::DoNotOptimize(path.bytes().data());
  return path.usable() && game.search().taken && game.search().taken->prefix == expected_prefix.native();
}

void PlainRead(const std::vector<fs::path>& files, std::vector<char>& buffer) {
  for (const fs::path& file : files) {
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    while (read(fd, buffer.data(), buffer.size()) > 0) benchmark::DoNotOptimize(buffer.data());
    close(fd);
  }
}

std::int64_t Bytes(const std::vector<fs::path>& files) {
  std::int64_t bytes = 0;
  for (const fs::path& file : files) bytes += static_cast<std::int64_t>(fs::file_size(file));
  return bytes;
}

void Search(benchmark::State& state, const FakeHome& home, const fs::path& expected_prefix) {
  for (auto _ : state) {
    if (!Find(home, expected_prefix)) state.SkipWithError("the game's prefix was not found");
  }
}

void Plain(benchmark::State& state, const std::vector<fs::path>& files) {
  std::vector<char> buffer(128 * 1024);
  for (auto _ : state) PlainRead(files, buffer);
  state.SetBytesProcessed(state.iterations() * Bytes(files));
}

// A plain read and a search of the same files each iteration, in turn,
// which goes first changing every time, so that both meet the same load;
// "ratio" is the median of the iterations' plain read time over their
// search time.
void InTurn(benchmark::State& state, const FakeHome& home, const std::vector<fs::path>& files,
            const fs::path& expected_prefix) {
  using Clock = std::chrono::steady_clock;
  std::vector<char> buffer(128 * 1024);
  std::vector<double> ratios;
  bool plain_first = true;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    if (plain_first) PlainRead(files, buffer);
    const Clock::time_point middle = Clock::now();
    if (!Find(home, expected_prefix)) state.SkipWithError("the game's prefix was not found");
    const Clock::time_point found = Clock::now();
    if (!plain_first) PlainRead(files, buffer);
    const Clock::time_point end = Clock::now();
    const double plain = std::chrono::duration<double>((middle - start) + (end - found)).count();
    ratios.push_back(plain / std::chrono::duration<double>(found - middle).count());
    plain_first = !plain_first;
  }
  if (ratios.empty()) return;
  const auto median = ratios.begin() + static_cast<std::ptrdiff_t>(ratios.size() / 2);
  std::nth_element(ratios.begin(), median, ratios.end());
  state.counters["ratio"] = *median;
}

// Where both homes have the game.
fs::path LauncherGame(const FakeHome& home) { return home.root / ".local/share/wineprefixes/game2"; }
std::vector<fs::path> DotWineFiles() { return {InDotWine().root / ".wine/user.reg"}; }

void BM_PlainReadOfAllTheirFiles(benchmark::State& state) { Plain(state, Searched().files); }
void BM_SearchLaunchers(benchmark::State& state) { Search(state, Searched(), LauncherGame(Searched())); }
void BM_InTurnLaunchers(benchmark::State& state) {
  InTurn(state, Searched(), Searched().files, LauncherGame(Searched()));
}
// The hostile home's search and the first's each iteration, in turn as
// above; "extra_ms" is the median of how much longer the hostile one took.
void BM_HostileBesideTheFirst(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  std::vector<double> extra;
  bool hostile_first = true;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    if (hostile_first && !Find(Hostile(), LauncherGame(Hostile()))) state.SkipWithError("not found in the hostile home");
    const Clock::time_point middle = Clock::now();
    if (!Find(Searched(), LauncherGame(Searched()))) state.SkipWithError("the game's prefix was not found");
    const Clock::time_point found = Clock::now();
    if (!hostile_first && !Find(Hostile(), LauncherGame(Hostile()))) state.SkipWithError("not found in the hostile home");
    const Clock::time_point end = Clock::now();
    const auto hostile = (middle - start) + (end - found);
    extra.push_back(std::chrono::duration<double, std::milli>(hostile - (found - middle)).count());
    hostile_first = !hostile_first;
  }
  if (extra.empty()) return;
  const auto median = extra.begin() + static_cast<std::ptrdiff_t>(extra.size() / 2);
  std::nth_element(extra.begin(), median, extra.end());
  state.counters["extra_ms"] = *median;
}
void BM_PlainReadOfDotWine(benchmark::State& state) { Plain(state, DotWineFiles()); }
void BM_GameInDotWine(benchmark::State& state) {
  Search(state, InDotWine(), InDotWine().root / ".wine");
}
void BM_InTurnDotWine(benchmark::State& state) {
  InTurn(state, InDotWine(), DotWineFiles(), InDotWine().root / ".wine");
}

BENCHMARK(BM_PlainReadOfAllTheirFiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchLaunchers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InTurnLaunchers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostileBesideTheFirst)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainReadOfDotWine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GameInDotWine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InTurnDotWine)->Unit(benchmark::kMillisecond);

// Prints, after the usual table, each search's time beside its plain read's
// and the ratio of the two timed in turn.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (!reported_.Takes(run)) continue;
      const std::string& name = run.run_name.function_name;
      times_[name] = run.GetAdjustedRealTime();
      const auto ratio = run.counters.find("ratio");
      if (ratio != run.counters.end()) ratios_[name] = ratio->second;
      const auto extra = run.counters.find("extra_ms");
      if (extra != run.counters.end()) extra_[name] = extra->second;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    Line("launchers' prefixes", "BM_SearchLaunchers", "BM_PlainReadOfAllTheirFiles", "BM_InTurnLaunchers");
    Line("game in ~/.wine", "BM_GameInDotWine", "BM_PlainReadOfDotWine", "BM_InTurnDotWine");
    if (extra_.contains("BM_HostileBesideTheFirst")) {
      std::printf("hostile home         in turn %+.2f ms beside the launchers' prefixes\n",
                  extra_["BM_HostileBesideTheFirst"]);
    }
  }

 private:
  void Line(const char* what, const std::string& search, const std::string& plain,
            const std::string& in_turn) {
    const double s = times_[search], p = times_[plain];
    if (s > 0 && p > 0 && ratios_.contains(in_turn)) {
      std::printf("%-20s search %7.2f ms, plain read %7.2f ms; in turn %.2fx the plain read's speed\n",
                  what, s, p, ratios_[in_turn]);
    }
  }
  std::map<std::string, double> times_;
  std::map<std::string, double> ratios_;
  std::map<std::string, double> extra_;
  nepri_bench::ReportedRuns reported_;
};

// The peak memory of one search in home, in a process of its own so that
// no other search's peak hides it (kilobytes).
long SearchPeakKilobytes(const FakeHome& home) {
  const pid_t child = fork();
  if (child == 0) {
    _exit(Find(home, LauncherGame(home)) ? 0 : 1);
  }
  int status = 0;
  struct rusage usage {};
  if (child < 0 || wait4(child, &status, 0, &usage) != child || status != 0) return -1;
  return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::string dir = (fs::temp_directory_path() / "nepri-prefix-bench-XXXXXX").string();
  if (!mkdtemp(dir.data())) return 1;
  Searched().root = fs::path(dir) / "searched";
  InDotWine().root = fs::path(dir) / "dot-wine";
  LayOut(Searched(), false);
  LayOut(InDotWine(), true);
  Hostile().root = fs::path(dir) / "hostile";
  LayOutHostile(Hostile());
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const long realistic = SearchPeakKilobytes(Searched()), hostile = SearchPeakKilobytes(Hostile());
  std::printf("peak memory of one search: %.1f MB, hostile home %.1f MB (%+.1f MB)\n", realistic / 1024.0,
              hostile / 1024.0, (hostile - realistic) / 1024.0);
  benchmark::Shutdown();
  fs::remove_all(dir);
  return 0;
}
