// Which Wine prefix the game is found in, in fake home folders laid out as
// each launcher lays them out, through the environment as the program reads
// it at start-up; each row checks which file receives the image and that
// nothing else changes, and some rows what was read at all.
#include "cgdata/platform/linux/wine_prefix.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "cgdata/cgdata.h"
#include "cgdata/find_game.h"
#include "cgdata/platform/game_places.h"
#include "cgdata/platform/linux/launcher_prefixes.h"
#include "tests/support/temp_prefix.h"
#include "ui/messages.h"
#include "ui/search_report.h"

namespace {

namespace fs = std::filesystem;
using cgdata::WriteStatus;
using cgdata::testing::FilesUnder;
using cgdata::testing::Image;
using cgdata::testing::ReadFile;
using cgdata::testing::WriteFile;

const std::string kCgFile = "drive_c/Game/ネプリコCG.QRX";

std::string OldContent() {
  std::string content(1000, '\0');
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>('a' + i % 26);
  return content;
}

// A user.reg Wine wrote: the game installed in C:\Game\ with its key spelt
// as the fixture's name says, or no key of the game's.
std::string UserReg(const char* fixture) {
  return ReadFile(fs::path(NEPRI_FIXTURES) / "user_reg" / (std::string(fixture) + ".reg"));
}

// A fake home folder. Paths are relative to it; "$HOME" in a file's content
// stands for it.
class Home {
 public:
  explicit Home(fs::path root) : root_(std::move(root)) {}
  const fs::path& root() const { return root_; }
  std::string Expand(std::string text) const {
    for (std::size_t at; (at = text.find("$HOME")) != std::string::npos;) {
      text.replace(at, 5, root_.string());
    }
    return text;
  }

  void File(const std::string& path, const std::string& content) const {
    WriteFile(root_ / path, Expand(content));
  }
  // A prefix as Wine makes one, without the game's key.
  void Prefix(const std::string& path) const { MakePrefix(path, "no_key"); }
  // A prefix where the game is registered but its CG data file is missing.
  void GameKeyOnly(const std::string& path) const { MakePrefix(path, "folder"); }
  // A prefix with the game, its CG data file last modified age ago.
  void Game(const std::string& path, std::chrono::seconds age, const char* user_reg = "folder") const {
    MakePrefix(path, user_reg);
    const fs::path file = root_ / path / kCgFile;
    WriteFile(file, OldContent());
    fs::last_write_time(file, fs::file_time_type::clock::now() - age);
  }
  void Fifo(const std::string& path) const {
    fs::create_directories((root_ / path).parent_path());
    ASSERT_EQ(::mkfifo((root_ / path).c_str(), 0600), 0);
  }
  void Link(const std::string& path, const std::string& target) const {
    fs::create_directories((root_ / path).parent_path());
    fs::create_directory_symlink(Expand(target), root_ / path);
  }
  // Lutris' database as Lutris makes it (lutris/database/schema.py), with
  // a game of each settings file name (configpath) and folder given.
  void LutrisDatabase(const std::string& path, const std::vector<std::pair<std::string, std::string>>& games,
                      const char* journal_mode = "delete") const {
    fs::create_directories((root_ / path).parent_path());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((root_ / path).c_str(), &db), SQLITE_OK);
    std::string sql = "PRAGMA journal_mode = " + std::string(journal_mode) + ";"
        "CREATE TABLE games (id INTEGER PRIMARY KEY, name TEXT, sortname TEXT, slug TEXT, installer_slug TEXT, "
        "parent_slug TEXT, platform TEXT, runner TEXT, executable TEXT, directory TEXT, updated DATETIME, "
        "lastplayed INTEGER, installed INTEGER, installed_at INTEGER, year INTEGER, configpath TEXT, "
        "has_custom_banner INTEGER, has_custom_icon INTEGER, has_custom_coverart_big INTEGER, playtime REAL, "
        "service TEXT, service_id TEXT, discord_id TEXT);"
        "CREATE TABLE service_games (id INTEGER PRIMARY KEY, service TEXT, appid TEXT, name TEXT, details TEXT);";
    for (const auto& [configpath, directory] : games) {
      sql += "INSERT INTO games (name, slug, runner, directory, installed, configpath) VALUES ('Neprico', "
             "'neprico', 'wine', '" + Expand(directory) + "', 1, '" + configpath + "');";
    }
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
  }
  // Gives path and everything in it to another user, as a library shared
  // between users on a games disk would have them.
  void GiveAway(const std::string& path) const {
    constexpr uid_t kOtherUser = 4242;
    auto give = [&](const fs::path& name) {
      if (::lchown(name.c_str(), kOtherUser, kOtherUser) != 0 && skip_reason_.empty()) {
        skip_reason_ = "another user's folder needs chown, which needs root here (CI runs the tests as root)";
      }
    };
    give(root_ / path);
    for (const auto& entry : fs::recursive_directory_iterator(root_ / path)) give(entry.path());
  }
  const std::string& skip_reason() const { return skip_reason_; }

 private:
  void MakePrefix(const std::string& path, const char* user_reg) const {
    const fs::path prefix = root_ / path;
    fs::create_directories(prefix / "drive_c");
    fs::create_directories(prefix / "dosdevices");
    fs::create_directory_symlink("../drive_c", prefix / "dosdevices" / "c:");
    const std::string reg = UserReg(user_reg);
    ASSERT_FALSE(reg.empty()) << user_reg;
    WriteFile(prefix / "user.reg", reg);
  }

  fs::path root_;
  mutable std::string skip_reason_;
};

using namespace std::chrono_literals;

struct Row {
  const char* name;
  std::function<void(const Home&)> lay_out;
  // Environment variables besides HOME, "$HOME" expanded; HOME is the
  // current folder, as for a program started from the desktop.
  std::map<std::string, std::string> env;
  // The file that receives the image, or with another status the file the
  // failure names (empty: none).
  std::string target;
  WriteStatus status = WriteStatus::kWritten;
  // When set, the only files and folders read (by their access times).
  std::optional<std::vector<std::string>> reads = std::nullopt;
  // Words the failure's reason holds.
  const char* reason = nullptr;
  // When set, the launcher that named the prefix taken, as the start-up
  // line names it.
  const char* launcher = nullptr;
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

const std::string kHeroicConfig = ".config/heroic/GamesConfig/";
const std::string kLutrisGames = ".local/share/lutris/games/";
const std::string kSteam = ".local/share/Steam/";
const std::string kWinetricks = ".local/share/wineprefixes/";

std::string LutrisGame(const std::string& prefix) {
  return "name: Neprico\nrunner: wine\ngame:\n  exe: " + prefix + "/drive_c/Game/neprico.exe\n  prefix: " +
         prefix + "\nwine:\n  version: lutris-7.2\n";
}
std::string LutrisGameWithoutPrefix(const std::string& exe) {
  return "name: Neprico\nrunner: wine\ngame:\n  exe: " + exe + "\nwine:\n  version: lutris-7.2\n";
}
std::string HeroicGame(const std::string& prefix) {
  return R"({"Neprico": {"winePrefix": ")" + prefix +
         R"(", "wineVersion": {"bin": "/usr/bin/wine", "type": "wine"}}, "version": "v0", "explicit": true})";
}
std::string LibraryFolders(const std::string& second_library) {
  return "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"$HOME/.local/share/Steam\"\n"
         "\t\t\"label\"\t\t\"\"\n\t\t\"apps\"\n\t\t{\n\t\t\t\"228980\"\t\t\"1\"\n\t\t}\n\t}\n"
         "\t\"1\"\n\t{\n\t\t\"path\"\t\t\"" + second_library + "\"\n\t\t\"label\"\t\t\"Games\"\n\t}\n}\n";
}

const Row kRows[] = {
    // Each launcher's layout with the game in it.
    {"LutrisGameFileInData",
     [](const Home& h) {
       h.File(kLutrisGames + "neprico-1700000000.yml", LutrisGame("$HOME/wine/neprico"));
       h.Game("wine/neprico", 100s);
     },
     {}, "wine/neprico/" + kCgFile},
    {"LutrisGameFileInConfigWithTilde",
     [](const Home& h) {
       h.File(".config/lutris/games/neprico.yml", LutrisGame("~/wine/neprico"));
       h.Game("wine/neprico", 100s);
     },
     {}, "wine/neprico/" + kCgFile},
    {"LutrisFlatpak",
     [](const Home& h) {
       h.File(".var/app/net.lutris.Lutris/data/lutris/games/neprico.yml", LutrisGame("$HOME/wine/flat"));
       h.Game("wine/flat", 100s);
     },
     {}, "wine/flat/" + kCgFile},
    {"LutrisDefaultUnderGames", [](const Home& h) { h.Game("Games/neprico", 100s); }, {},
     "Games/neprico/" + kCgFile},
    {"Bottles", [](const Home& h) { h.Game(".local/share/bottles/bottles/Neprico", 100s); }, {},
     ".local/share/bottles/bottles/Neprico/" + kCgFile},
    {"BottlesFlatpak",
     [](const Home& h) { h.Game(".var/app/com.usebottles.bottles/data/bottles/bottles/Neprico", 100s); },
     {}, ".var/app/com.usebottles.bottles/data/bottles/bottles/Neprico/" + kCgFile},
    {"BottlesCustomPath",
     [](const Home& h) {
       h.File(".local/share/bottles/data.yml", "custom_bottles_path: $HOME/Elsewhere\nnotes: {}\n");
       h.Game("Elsewhere/Neprico", 100s);
     },
     {}, "Elsewhere/Neprico/" + kCgFile},
    {"Heroic",
     [](const Home& h) {
       h.File(kHeroicConfig + "Neprico.json", HeroicGame("$HOME/Heroic/neprico"));
       h.Game("Heroic/neprico", 100s);
     },
     {}, "Heroic/neprico/" + kCgFile},
    {"HeroicWithProtonKeepsThePrefixInPfx",
     [](const Home& h) {
       h.File(kHeroicConfig + "Neprico.json", HeroicGame("$HOME/Heroic/proton"));
       h.Game("Heroic/proton/pfx", 100s);
     },
     {}, "Heroic/proton/pfx/" + kCgFile},
    {"HeroicFlatpak",
     [](const Home& h) {
       h.File(".var/app/com.heroicgameslauncher.hgl/config/heroic/GamesConfig/Neprico.json",
              HeroicGame("$HOME/Heroic/flat"));
       h.Game("Heroic/flat", 100s);
     },
     {}, "Heroic/flat/" + kCgFile},
    {"HeroicDefault", [](const Home& h) { h.Game("Games/Heroic/Prefixes/default/Neprico", 100s); }, {},
     "Games/Heroic/Prefixes/default/Neprico/" + kCgFile},
    {"Steam", [](const Home& h) { h.Game(kSteam + "steamapps/compatdata/3141592653/pfx", 100s); }, {},
     kSteam + "steamapps/compatdata/3141592653/pfx/" + kCgFile},
    {"SteamOfDebianThroughDotSteam",
     [](const Home& h) {
       h.Link(".steam/steam", "debian-installation");
       h.Game(".steam/debian-installation/steamapps/compatdata/3141592653/pfx", 100s);
     },
     {}, ".steam/debian-installation/steamapps/compatdata/3141592653/pfx/" + kCgFile},
    {"SteamFlatpak",
     [](const Home& h) {
       h.Game(".var/app/com.valvesoftware.Steam/.local/share/Steam/steamapps/compatdata/1/pfx", 100s);
     },
     {}, ".var/app/com.valvesoftware.Steam/.local/share/Steam/steamapps/compatdata/1/pfx/" + kCgFile},
    {"SteamSecondLibrary",
     [](const Home& h) {
       h.File(kSteam + "steamapps/libraryfolders.vdf", LibraryFolders("$HOME/SteamLibrary"));
       h.Prefix(kSteam + "steamapps/compatdata/228980/pfx");
       h.Game("SteamLibrary/steamapps/compatdata/3141592653/pfx", 100s);
     },
     {}, "SteamLibrary/steamapps/compatdata/3141592653/pfx/" + kCgFile},
    {"SteamWithTheKeyInOtherLetters",
     [](const Home& h) { h.Game(kSteam + "steamapps/compatdata/1/pfx", 100s, "key_in_other_letter_case"); },
     {}, kSteam + "steamapps/compatdata/1/pfx/" + kCgFile},
    {"SteamSnap",
     [](const Home& h) { h.Game("snap/steam/common/.local/share/Steam/steamapps/compatdata/1/pfx", 100s); }, {},
     "snap/steam/common/.local/share/Steam/steamapps/compatdata/1/pfx/" + kCgFile},
    {"SteamSnapWithItsHiddenHome",
     [](const Home& h) { h.Game(".snap/data/steam/common/.local/share/Steam/steamapps/compatdata/1/pfx", 100s); },
     {}, ".snap/data/steam/common/.local/share/Steam/steamapps/compatdata/1/pfx/" + kCgFile},
    {"SteamReachedOnlyThroughDotSteamRoot",
     [](const Home& h) {
       h.Link(".steam/root", "$HOME/opt/steam");
       h.Game("opt/steam/steamapps/compatdata/1/pfx", 100s);
     },
     {}, "opt/steam/steamapps/compatdata/1/pfx/" + kCgFile},
    {"SteamOfDebianWithoutItsLink",
     [](const Home& h) { h.Game(".steam/debian-installation/steamapps/compatdata/1/pfx", 100s); }, {},
     ".steam/debian-installation/steamapps/compatdata/1/pfx/" + kCgFile},
    {"SteamLibraryListedOnlyInConfig",
     [](const Home& h) {
       h.File(kSteam + "config/libraryfolders.vdf", LibraryFolders("$HOME/SteamLibrary"));
       h.Prefix(kSteam + "steamapps/compatdata/228980/pfx");
       h.Game("SteamLibrary/steamapps/compatdata/3141592653/pfx", 100s);
     },
     {}, "SteamLibrary/steamapps/compatdata/3141592653/pfx/" + kCgFile},
    {"SteamAppsInCapitals", [](const Home& h) { h.Game(kSteam + "SteamApps/compatdata/1/pfx", 100s); }, {},
     kSteam + "SteamApps/compatdata/1/pfx/" + kCgFile},
    // Of two folders that differ only in case, the one a Wine lookup takes,
    // and only that one, however new the other's file is.
    {"SteamLibraryNamedInOtherLetterCase",
     [](const Home& h) {
       h.File(kSteam + "steamapps/libraryfolders.vdf", LibraryFolders("$HOME/STEAMLIBRARY"));
       h.Game("SteamLibrary/STEAMAPPS/compatdata/1/pfx", 100s);
       h.Game("steamlibrary/steamapps/compatdata/1/pfx", 0s);
     },
     {}, "SteamLibrary/STEAMAPPS/compatdata/1/pfx/" + kCgFile},
    {"LutrisWithoutAPrefixTakesTheOneAboveTheExe",
     [](const Home& h) {
       h.File(kLutrisGames + "neprico.yml", LutrisGameWithoutPrefix("$HOME/wine/walked/drive_c/Game/neprico.exe"));
       h.Game("wine/walked", 100s);
     },
     {}, "wine/walked/" + kCgFile},
    {"LutrisWithoutAPrefixTakesAPfxBesideTheExe",
     [](const Home& h) {
       h.File(kLutrisGames + "neprico.yml", LutrisGameWithoutPrefix("~/wine/apart/bin/neprico.exe"));
       h.Game("wine/apart/pfx", 100s);
     },
     {}, "wine/apart/pfx/" + kCgFile},
    {"BottlesPlaceholderOfABottleElsewhere",
     [](const Home& h) {
       h.File(".local/share/bottles/bottles/Neprico/placeholder.yml", "Path: $HOME/MyBottles/Neprico\n");
       h.Game("MyBottles/Neprico", 100s);
     },
     {}, "MyBottles/Neprico/" + kCgFile},
    {"HeroicFolderForNewPrefixesInItsSettings",
     [](const Home& h) {
       h.File(".config/heroic/config.json",
              R"({"defaultSettings": {"defaultWinePrefixDir": "$HOME/HeroicPrefixes"}, "version": "v0"})");
       h.Game("HeroicPrefixes/Neprico", 100s);
     },
     {}, "HeroicPrefixes/Neprico/" + kCgFile},
    {"HeroicDefaultPrefixInItsSettings",
     [](const Home& h) {
       h.File(".config/heroic/config.json", R"({"defaultSettings": {"winePrefix": "~/heroic-shared"}})");
       h.Game("heroic-shared", 100s);
     },
     {}, "heroic-shared/" + kCgFile},
    {"PlayOnLinux", [](const Home& h) { h.Game(".PlayOnLinux/wineprefix/Neprico", 100s); }, {},
     ".PlayOnLinux/wineprefix/Neprico/" + kCgFile},
    {"Winetricks", [](const Home& h) { h.Game(kWinetricks + "neprico", 100s); }, {},
     kWinetricks + "neprico/" + kCgFile},

    // The launchers players use besides, each in its own layout.
    {"UmuRunAloneMakesItsDefaultPrefix",
     [](const Home& h) {
       h.Game("Games/umu/umu-default", 100s);
       h.Link("Games/umu/umu-default/pfx", ".");
     },
     {}, "Games/umu/umu-default/" + kCgFile, WriteStatus::kWritten, std::nullopt, nullptr, "umu"},
    {"UmuRunWithAStoreKeepsItsPrefixInGames",
     [](const Home& h) {
       h.Game("Games/gog", 100s);
       h.Link("Games/gog/pfx", ".");
     },
     {}, "Games/gog/" + kCgFile, WriteStatus::kWritten, std::nullopt, nullptr, "umu"},
    {"UmuRunWithAGameId",
     [](const Home& h) { h.Game("Games/umu/umu-3141592653", 100s); },
     {}, "Games/umu/umu-3141592653/" + kCgFile, WriteStatus::kWritten, std::nullopt, nullptr, "umu"},
    {"AGameFolderInGamesIsStillLutris", [](const Home& h) { h.Game("Games/neprico", 100s); }, {},
     "Games/neprico/" + kCgFile, WriteStatus::kWritten, std::nullopt, nullptr, "Lutris"},
    {"FaugusGameWithItsOwnPrefix",
     [](const Home& h) {
       h.File(".local/share/faugus-launcher/games.json",
              R"([{"gameid": "other", "title": "Other", "prefix": "$HOME/Faugus/other"},
                  {"gameid": "neprico", "title": "Neprico", "path": "~/Elsewhere/Neprico/drive_c/Game/neprico.exe",
                   "prefix": "~/Elsewhere/Neprico", "runner": "Proton-CachyOS Latest"}])");
       h.Prefix("Faugus/other");
       h.Game("Elsewhere/Neprico", 100s);
     },
     {}, "Elsewhere/Neprico/" + kCgFile, WriteStatus::kWritten, std::nullopt, nullptr, "Faugus"},
    {"FaugusDefaultPrefixesFolder", [](const Home& h) { h.Game("Faugus/neprico", 100s); }, {},
     "Faugus/neprico/" + kCgFile, WriteStatus::kWritten, std::nullopt, nullptr, "Faugus"},
    {"FaugusPrefixesFolderInItsSettings",
     [](const Home& h) {
       h.File(".config/faugus-launcher/config.json",
              R"({"default-prefix": "$HOME/FaugusPrefixes", "default-runner": "Proton-CachyOS Latest"})");
       h.Game("FaugusPrefixes/neprico", 100s);
     },
     {}, "FaugusPrefixes/neprico/" + kCgFile, WriteStatus::kWritten, std::nullopt, nullptr, "Faugus"},
    {"FaugusGamesListFromBeforeItMoved",
     [](const Home& h) {
       h.File(".config/faugus-launcher/games.json", R"([{"gameid": "neprico", "prefix": "$HOME/Old/neprico"}])");
       h.Game("Old/neprico", 100s);
     },
     {}, "Old/neprico/" + kCgFile, WriteStatus::kWritten, std::nullopt, nullptr, "Faugus"},
    {"CrossOverBottle",
     [](const Home& h) {
       h.Game(".cxoffice/Neprico", 100s);
       h.File(".cxoffice/Neprico/cxbottle.conf", "[Bottle]\n\"Template\" = \"win10_64\"\n");
       // A folder beside them that is no bottle.
       h.Game(".cxoffice/NotABottle", 0s);
     },
     {}, ".cxoffice/Neprico/" + kCgFile, WriteStatus::kWritten, std::nullopt, nullptr, "CrossOver"},
    {"CrossOverBottleFolderInItsPreferences",
     [](const Home& h) {
       h.File(".cxoffice/cxoffice.conf", ";; CrossOver preferences\n[CrossOver]\n\"BottleDir\" = \"$HOME/Bottles\"\n");
       h.Game("Bottles/Neprico", 100s);
       h.File("Bottles/Neprico/cxbottle.conf", "[Bottle]\n");
     },
     {}, "Bottles/Neprico/" + kCgFile, WriteStatus::kWritten, std::nullopt, nullptr, "CrossOver"},
    {"WineFlatpak", [](const Home& h) { h.Game(".var/app/org.winehq.Wine/data/wine", 100s); }, {},
     ".var/app/org.winehq.Wine/data/wine/" + kCgFile, WriteStatus::kWritten, std::nullopt, nullptr, "Wine"},
    {"PlayOnLinuxFlatpak",
     [](const Home& h) { h.Game(".var/app/com.playonlinux.PlayOnLinux4/data/PlayOnLinux/wineprefix/Neprico", 100s); },
     {}, ".var/app/com.playonlinux.PlayOnLinux4/data/PlayOnLinux/wineprefix/Neprico/" + kCgFile,
     WriteStatus::kWritten, std::nullopt, nullptr, "PlayOnLinux"},
    {"Phoenicis", [](const Home& h) { h.Game(".Phoenicis/containers/wineprefix/Neprico", 100s); }, {},
     ".Phoenicis/containers/wineprefix/Neprico/" + kCgFile, WriteStatus::kWritten, std::nullopt, nullptr,
     "Phoenicis"},
    {"PhoenicisFlatpak",
     [](const Home& h) {
       h.Game(".var/app/org.phoenicis.playonlinux/.Phoenicis/containers/wineprefix/Neprico", 100s);
     },
     {}, ".var/app/org.phoenicis.playonlinux/.Phoenicis/containers/wineprefix/Neprico/" + kCgFile,
     WriteStatus::kWritten, std::nullopt, nullptr, "Phoenicis"},
    {"WineGui", [](const Home& h) { h.Game(".local/share/winegui/prefixes/Neprico", 100s); }, {},
     ".local/share/winegui/prefixes/Neprico/" + kCgFile, WriteStatus::kWritten, std::nullopt, nullptr, "WineGUI"},
    {"WineGuiOlderFolder", [](const Home& h) { h.Game(".winegui/prefixes/Neprico", 100s); }, {},
     ".winegui/prefixes/Neprico/" + kCgFile, WriteStatus::kWritten, std::nullopt, nullptr, "WineGUI"},
    {"WineGuiFolderInItsSettings",
     [](const Home& h) {
       h.File(".config/winegui/config.ini",
              "[General]\nDefaultFolder=$HOME/WinePrefixes\nDisplayDefaultWineMachine=true\n");
       h.Game("WinePrefixes/Neprico", 100s);
     },
     {}, "WinePrefixes/Neprico/" + kCgFile, WriteStatus::kWritten, std::nullopt, nullptr, "WineGUI"},
    {"Minigalaxy", [](const Home& h) { h.Game("GOG Games/Neprico/prefix", 100s); }, {},
     "GOG Games/Neprico/prefix/" + kCgFile, WriteStatus::kWritten, std::nullopt, nullptr, "Minigalaxy"},
    {"MinigalaxyInstallFolderInItsSettings",
     [](const Home& h) {
       h.File(".config/minigalaxy/config.json", R"({"lang": "en", "install_dir": "$HOME/GOG", "keep_installers": false})");
       h.Game("GOG/Neprico/prefix", 100s);
     },
     {}, "GOG/Neprico/prefix/" + kCgFile, WriteStatus::kWritten, std::nullopt, nullptr, "Minigalaxy"},
    {"LegendaryDefaultEnvironment",
     [](const Home& h) {
       h.File(".config/legendary/config.ini",
              "[Legendary]\nlocale = en-US\n\n[default.env]\nWINEPREFIX = $HOME/Legendary/default\n");
       h.Game("Legendary/default", 100s);
     },
     {}, "Legendary/default/" + kCgFile, WriteStatus::kWritten, std::nullopt, nullptr, "legendary"},
    {"LegendaryGamesEnvironment",
     [](const Home& h) {
       h.File(".config/legendary/config.ini",
              "[Legendary]\nlocale = en-US\n\n[default.env]\nWINEPREFIX = $HOME/Legendary/default\n\n"
              "[Neprico.env]\nWINEPREFIX: $HOME/Legendary/neprico\n\n[Other]\nwine_prefix = $HOME/Legendary/other\n"
              "[Proton.env]\nSTEAM_COMPAT_DATA_PATH = $HOME/Legendary/proton\n");
       h.Game("Legendary/default", 3600s);
       h.Game("Legendary/neprico", 100s);
       h.Prefix("Legendary/other");
       h.Game("Legendary/proton/pfx", 1000s);
     },
     {}, "Legendary/neprico/" + kCgFile, WriteStatus::kWritten, std::nullopt, nullptr, "legendary"},
    {"LegendaryProtonPrefix",
     [](const Home& h) {
       h.File(".config/legendary/config.ini", "[Neprico.env]\nSTEAM_COMPAT_DATA_PATH = $HOME/Legendary/proton\n");
       h.Game("Legendary/proton/pfx", 100s);
     },
     {}, "Legendary/proton/pfx/" + kCgFile, WriteStatus::kWritten, std::nullopt, nullptr, "legendary"},
    // Past a line configparser refuses legendary reads nothing more.
    {"LegendaryConfigBrokenPartWay",
     [](const Home& h) {
       h.File(".config/legendary/config.ini",
              "[default.env]\nWINEPREFIX = $HOME/Legendary/before\n[default.env]\nWINEPREFIX = $HOME/Legendary/after\n");
       h.Game("Legendary/before", 100s);
       h.Game("Legendary/after", 0s);
     },
     {}, "Legendary/before/" + kCgFile, WriteStatus::kWritten, std::nullopt, nullptr, "legendary"},
    {"LutrisGameWithARelativeExeInTheFolderItsDatabaseKeeps",
     [](const Home& h) {
       h.File(kLutrisGames + "neprico-1700000000.yml", LutrisGameWithoutPrefix("drive_c/Game/neprico.exe"));
       h.LutrisDatabase(".local/share/lutris/pga.db",
                        {{"other-1600000000", "$HOME/Games/other"}, {"neprico-1700000000", "~/wine/relative"}});
       h.Game("wine/relative", 100s);
     },
     {}, "wine/relative/" + kCgFile, WriteStatus::kWritten, std::nullopt, nullptr, "Lutris"},
    // Written in WAL mode by another program, as SQLite leaves it once
    // the last writer has closed.
    {"LutrisDatabaseInWalMode",
     [](const Home& h) {
       h.File(kLutrisGames + "neprico.yml", LutrisGameWithoutPrefix("drive_c/Game/neprico.exe"));
       h.LutrisDatabase(".local/share/lutris/pga.db", {{"neprico", "$HOME/wine/wal"}}, "wal");
       h.Game("wine/wal", 100s);
     },
     {}, "wine/wal/" + kCgFile, WriteStatus::kWritten, std::nullopt, nullptr, "Lutris"},
    {"LutrisFlatpakGameWithARelativeExe",
     [](const Home& h) {
       h.File(".var/app/net.lutris.Lutris/config/lutris/games/neprico.yml",
              LutrisGameWithoutPrefix("bin/neprico.exe"));
       h.LutrisDatabase(".var/app/net.lutris.Lutris/data/lutris/pga.db", {{"neprico", "$HOME/wine/flatrel"}});
       h.Game("wine/flatrel/pfx", 100s);
     },
     {}, "wine/flatrel/pfx/" + kCgFile, WriteStatus::kWritten, std::nullopt, nullptr, "Lutris"},
    // The database is read, never written: no journal beside it and the
    // file as it was (the snapshot of every file shows both), however it is
    // broken or whatever stands in its place.
    {"LutrisDatabasesBrokenOrNotFilesArePassedOver",
     [](const Home& h) {
       h.File(kLutrisGames + "neprico.yml", LutrisGameWithoutPrefix("drive_c/Game/neprico.exe"));
       h.File(".local/share/lutris/pga.db", "SQLite format 3" + std::string(1, '\0') + std::string(4000, 'x'));
       h.File(".var/app/net.lutris.Lutris/config/lutris/games/neprico.yml",
              LutrisGameWithoutPrefix("drive_c/Game/neprico.exe"));
       h.Link(".var/app/net.lutris.Lutris/data/lutris/pga.db", "/dev/zero");
       h.Game(kWinetricks + "neprico", 100s);
     },
     {}, kWinetricks + "neprico/" + kCgFile, WriteStatus::kWritten, std::nullopt, nullptr, "winetricks / q4wine"},
    {"LutrisDatabasePastItsLimitIsNotRead",
     [](const Home& h) {
       h.File(kLutrisGames + "neprico.yml", LutrisGameWithoutPrefix("drive_c/Game/neprico.exe"));
       h.LutrisDatabase(".local/share/lutris/pga.db", {{"neprico", "$HOME/wine/big"}});
       const fs::path db = h.root() / ".local/share/lutris/pga.db";
       fs::resize_file(db, cgdata::wine::kMaxLauncherDatabase + 1);
       h.Game("wine/big", 0s);
       h.Game(kWinetricks + "neprico", 100s);
     },
     {}, kWinetricks + "neprico/" + kCgFile},
    // A database made to make SQLite work forever is stopped: a view in
    // place of the table, counting without end.
    {"LutrisDatabaseThatLoopsIsStopped",
     [](const Home& h) {
       h.File(kLutrisGames + "neprico.yml", LutrisGameWithoutPrefix("drive_c/Game/neprico.exe"));
       const fs::path path = h.root() / ".local/share/lutris/pga.db";
       fs::create_directories(path.parent_path());
       sqlite3* db = nullptr;
       ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
       ASSERT_EQ(sqlite3_exec(db,
                              ("CREATE VIEW games AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) "
                               "SELECT 'neprico' AS configpath, '" + h.Expand("$HOME/wine/loop") +
                               "' AS directory FROM n WHERE i < 0;").c_str(),
                              nullptr, nullptr, nullptr),
                 SQLITE_OK);
       sqlite3_close(db);
       h.Game("wine/loop", 0s);
       h.Game(kWinetricks + "neprico", 100s);
     },
     {}, kWinetricks + "neprico/" + kCgFile},
    {"Q4wineSharesWinetricksFolder", [](const Home& h) { h.Game(kWinetricks + "neprico", 100s); }, {},
     kWinetricks + "neprico/" + kCgFile, WriteStatus::kWritten, std::nullopt, nullptr, "winetricks / q4wine"},
    // Every new place is the player's own, or passed over.
    {"AnotherUsersPrefixesOfTheNewLaunchersArePassedOver",
     [](const Home& h) {
       for (const char* other : {"Games/umu/umu-default", "Faugus/neprico", ".var/app/org.winehq.Wine/data/wine",
                                 "GOG Games/Neprico/prefix", ".local/share/winegui/prefixes/Neprico"}) {
         h.Game(other, 0s);
         h.GiveAway(other);
       }
       h.Game(".cxoffice/Neprico", 0s);
       h.File(".cxoffice/Neprico/cxbottle.conf", "[Bottle]\n");
       h.GiveAway(".cxoffice/Neprico");
       h.Game(kWinetricks + "neprico", 3600s);
     },
     {}, kWinetricks + "neprico/" + kCgFile},

    // A player who moved from Lutris to Faugus has the game in both; the
    // one played last is in Faugus, and the start-up line says so.
    {"ThePrefixPlayedLastAcrossLaunchers",
     [](const Home& h) {
       h.File(kLutrisGames + "neprico.yml", LutrisGame("$HOME/Games/neprico"));
       h.Game("Games/neprico", 86400s);
       h.File(".local/share/faugus-launcher/games.json", R"([{"gameid": "neprico", "prefix": "~/Faugus/neprico"}])");
       h.Game("Faugus/neprico", 60s);
     },
     {}, "Faugus/neprico/" + kCgFile, WriteStatus::kWritten, std::nullopt, nullptr, "Faugus"},

    // XDG folders where the launchers honour them; relative ones are not.
    {"XdgDataHome",
     [](const Home& h) {
       h.Game("xdg/data/wineprefixes/neprico", 100s);
       h.Game(kWinetricks + "stale", 0s);
     },
     {{"XDG_DATA_HOME", "$HOME/xdg/data"}}, "xdg/data/wineprefixes/neprico/" + kCgFile},
    {"XdgConfigHome",
     [](const Home& h) {
       h.File("xdg/config/lutris/games/neprico.yml", LutrisGame("$HOME/wine/neprico"));
       h.Game("wine/neprico", 100s);
       h.File(".config/lutris/games/stale.yml", LutrisGame("$HOME/wine/stale"));
       h.Game("wine/stale", 0s);
     },
     {{"XDG_CONFIG_HOME", "$HOME/xdg/config"}}, "wine/neprico/" + kCgFile},
    {"RelativeXdgDataHomeIsIgnored", [](const Home& h) { h.Game(kWinetricks + "neprico", 100s); },
     {{"XDG_DATA_HOME", "xdg/data"}}, kWinetricks + "neprico/" + kCgFile},

    // Several prefixes with the game: the CG data file modified last wins,
    // whatever the order; one with the file beats one without.
    {"TheNewerCgDataFileWins",
     [](const Home& h) {
       h.Game(kSteam + "steamapps/compatdata/1/pfx", 3600s);
       h.Game(kWinetricks + "neprico", 10s);
     },
     {}, kWinetricks + "neprico/" + kCgFile},
    {"TheNewerCgDataFileWinsWhenFirst",
     [](const Home& h) {
       h.Game(kSteam + "steamapps/compatdata/1/pfx", 10s);
       h.Game(kWinetricks + "neprico", 3600s);
     },
     {}, kSteam + "steamapps/compatdata/1/pfx/" + kCgFile},
    {"APrefixWithTheFileBeatsAnEarlierOneWithout",
     [](const Home& h) {
       h.GameKeyOnly(kSteam + "steamapps/compatdata/1/pfx");
       h.Game(kWinetricks + "neprico", 100s);
     },
     {}, kWinetricks + "neprico/" + kCgFile},
    {"WithNoFileAnywhereTheFirstPrefixIsNamed",
     [](const Home& h) {
       h.GameKeyOnly("Games/first");
       h.GameKeyOnly(kWinetricks + "second");
     },
     {}, "Games/first/" + kCgFile, WriteStatus::kNotFound},

    // Launcher files that are broken, or name what is not there, are
    // passed over; the search never waits on a FIFO.
    {"MalformedYamlBesideAGoodOne",
     [](const Home& h) {
       h.File(kLutrisGames + "a.yml", "game: {prefix: [unclosed\n");
       h.File(kLutrisGames + "b.yml", "game: 5\n");
       h.File(kLutrisGames + "c.yml", "- a\n- list\n");
       h.File(kLutrisGames + "deep.yml", std::string(cgdata::wine::kMaxYamlFile, '['));
       h.File(kLutrisGames + "d.yml", LutrisGame("$HOME/wine/good"));
       h.Game("wine/good", 100s);
     },
     {}, "wine/good/" + kCgFile},
    {"MalformedJsonBesideAGoodOne",
     [](const Home& h) {
       h.File(kHeroicConfig + "a.json", R"({"A": {"winePrefix": )");
       h.File(kHeroicConfig + "b.json", R"([1, 2])");
       h.File(kHeroicConfig + "c.json", R"({"C": {"winePrefix": 7}})");
       h.File(kHeroicConfig + "deep.json", std::string(1 << 18, '['));
       h.File(kHeroicConfig + "d.json", HeroicGame("$HOME/Heroic/good"));
       h.Game("Heroic/good", 100s);
     },
     {}, "Heroic/good/" + kCgFile},
    {"MalformedVdfBesideAGoodOne",
     [](const Home& h) {
       h.File(".steam/steam/steamapps/libraryfolders.vdf",
              "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"$HOME/Broken\"\n");
       h.Game("Broken/steamapps/compatdata/1/pfx", 0s);
       h.File(kSteam + "steamapps/libraryfolders.vdf", LibraryFolders("$HOME/Good"));
       h.Game("Good/steamapps/compatdata/1/pfx", 100s);
     },
     {}, "Good/steamapps/compatdata/1/pfx/" + kCgFile},
    {"LauncherFilesNamingPrefixesThatAreNotThere",
     [](const Home& h) {
       h.File(kLutrisGames + "gone.yml", LutrisGame("$HOME/wine/gone"));
       h.File(kHeroicConfig + "gone.json", HeroicGame("/nonexistent/prefix"));
       h.File(kHeroicConfig + "relative.json", HeroicGame("relative/prefix"));
       h.File(kSteam + "steamapps/libraryfolders.vdf", LibraryFolders("$HOME/NoLibrary"));
       h.Game(kWinetricks + "neprico", 100s);
     },
     {}, kWinetricks + "neprico/" + kCgFile},
    {"FifosFoldersAndEmptyFilesWhereLauncherFilesBelong",
     [](const Home& h) {
       h.Fifo(kLutrisGames + "fifo.yml");
       h.File(kLutrisGames + "empty.yml", "");
       h.Fifo(kSteam + "steamapps/libraryfolders.vdf");
       fs::create_directories(h.root() / kHeroicConfig / "folder.json");
       h.Fifo(".local/share/bottles/data.yml");
       h.Fifo(".local/share/bottles/bottles/Fifo/user.reg");
       h.Game(kWinetricks + "neprico", 100s);
     },
     {}, kWinetricks + "neprico/" + kCgFile},

    // Nesting past what the YAML library takes passes the file over; JSON
    // nested as deep as the limit lets it is read. The call stack grows
    // with neither.
    {"DeeplyNestedYaml",
     [](const Home& h) {
       h.File(kLutrisGames + "closed.yml", std::string(cgdata::wine::kMaxYamlFile / 2, '[') +
                                               std::string(cgdata::wine::kMaxYamlFile / 2, ']'));
       h.File(kLutrisGames + "past.yml", LutrisGame("$HOME/wine/past") + "nest: " + std::string(600, '[') +
                                             std::string(600, ']') + "\n");
       h.Game("wine/past", 10s);
       h.File(kLutrisGames + "within.yml", LutrisGame("$HOME/wine/deep") + "nest: " + std::string(400, '[') +
                                               std::string(400, ']') + "\n");
       h.Game("wine/deep", 100s);
     },
     {}, "wine/deep/" + kCgFile},
    {"DeeplyNestedJson",
     [](const Home& h) {
       const std::size_t half = cgdata::wine::kMaxLauncherFile / 2;
       h.File(kHeroicConfig + "closed.json", std::string(half, '[') + std::string(half, ']'));
       h.File(kHeroicConfig + "within.json", R"({"Neprico": {"winePrefix": "$HOME/Heroic/deep", "nest": )" +
                                                 std::string(half - 100, '[') + std::string(half - 100, ']') +
                                                 "}}");
       h.Game("Heroic/deep", 100s);
     },
     {}, "Heroic/deep/" + kCgFile},
    // Aliases of aliases (a billion nodes if copied) cost what the file
    // holds; an alias stands for its anchor's value, as PyYAML reads it.
    {"YamlAliasesAreNotExpanded",
     [](const Home& h) {
       std::string laughs = "where: &where $HOME/wine/laughs\na: &a [x, x, x, x, x, x, x, x, x, x]\n";
       for (char level = 'b'; level <= 'i'; ++level) {
         laughs += std::string(1, level) + ": &" + level + " [";
         for (int i = 0; i < 10; ++i) laughs += std::string(i ? ", *" : "*") + static_cast<char>(level - 1);
         laughs += "]\n";
       }
       h.File(kLutrisGames + "laughs.yml", laughs + "game:\n  prefix: *where\n");
       h.Game("wine/laughs", 100s);
     },
     {}, "wine/laughs/" + kCgFile},
    // A key given twice is the last, as the launchers' own parsers keep it
    // (PyYAML for Lutris and Bottles, JavaScript for Heroic), at every level.
    {"AYamlKeyWrittenTwiceIsTheLast",
     [](const Home& h) {
       h.File(kLutrisGames + "twice.yml",
              "game:\n  prefix: $HOME/wine/first\ngame:\n  prefix: $HOME/wine/second\n  prefix: $HOME/wine/last\n");
       h.File(".local/share/bottles/data.yml",
              "custom_bottles_path: $HOME/FirstBottles\ncustom_bottles_path: $HOME/LastBottles\n");
       h.Game("wine/first", 10s);
       h.Game("wine/second", 10s);
       h.Game("FirstBottles/Neprico", 10s);
       h.Game("wine/last", 100s);
     },
     {}, "wine/last/" + kCgFile},
    {"AJsonKeyGivenTwiceIsTheLast",
     [](const Home& h) {
       h.File(kHeroicConfig + "twice.json",
              R"({"Neprico": {"winePrefix": "$HOME/Heroic/first"},
                  "Neprico": {"winePrefix": "$HOME/Heroic/second", "winePrefix": "$HOME/Heroic/last"}})");
       h.File(".config/heroic/config.json",
              R"({"defaultSettings": {"winePrefix": "~/heroic-first"}, "defaultSettings": {}})");
       h.Game("Heroic/first", 10s);
       h.Game("Heroic/second", 10s);
       h.Game("heroic-first", 10s);
       h.Game("Heroic/last", 100s);
     },
     {}, "Heroic/last/" + kCgFile},
    // A NUL, raw or escaped, ends no name early: no such name can be opened.
    {"NulsInLauncherFiles",
     [](const Home& h) {
       const std::string nul(1, '\0');
       h.File(kLutrisGames + "escaped.yml", "game:\n  prefix: \"$HOME/wine/nul\\0ed\"\n");
       h.File(kLutrisGames + "raw.yml", "game:\n  prefix: $HOME/wine/raw" + nul + "ed\n");
       h.File(kHeroicConfig + "escaped.json", R"({"Neprico": {"winePrefix": "$HOME/Heroic/nul\u0000ed"}})");
       h.File(kHeroicConfig + "raw.json", R"({"Neprico": {"winePrefix": "$HOME/Heroic/raw)" + nul + R"(ed"}})");
       for (const char* decoy : {"wine/nul", "wine/raw", "Heroic/nul", "Heroic/raw"}) h.Game(decoy, 10s);
       h.Game(kWinetricks + "neprico", 100s);
     },
     {}, kWinetricks + "neprico/" + kCgFile},

    // Launcher files past their limits are not read; what a device or a
    // link to one stands in for is never opened.
    {"LauncherFilesPastTheirLimitsAreNotRead",
     [](const Home& h) {
       auto padded = [&](const std::string& text, std::size_t size, const char* comment) {
         return text + comment + std::string(size - text.size() - std::strlen(comment), 'x');
       };
       h.File(kLutrisGames + "at-the-limit.yml", padded(LutrisGame(h.Expand("$HOME/wine/big")),
                                                         cgdata::wine::kMaxYamlFile, "# "));
       h.File(kLutrisGames + "past-the-limit.yml", padded(LutrisGame(h.Expand("$HOME/wine/past")),
                                                           cgdata::wine::kMaxYamlFile + 1, "# "));
       // The rest of the total for YAML, and a file past it.
       for (std::size_t i = 1; i < cgdata::wine::kMaxYamlBytes / cgdata::wine::kMaxYamlFile; ++i) {
         h.File(kLutrisGames + "fill-" + std::to_string(100 + i) + ".yml",
                padded("name: Fill\n", cgdata::wine::kMaxYamlFile, "# "));
       }
       h.File(kLutrisGames + "zz-past-the-total.yml", LutrisGame("$HOME/wine/beyond"));
       h.Game("wine/beyond", 0s);
       h.File(kSteam + "steamapps/libraryfolders.vdf",
              padded(h.Expand(LibraryFolders("$HOME/BigLibrary")), cgdata::wine::kMaxLauncherFile + 1, "// "));
       h.Game("wine/big", 10s);
       h.Game("wine/past", 0s);
       h.Game("BigLibrary/steamapps/compatdata/1/pfx", 0s);
       h.Game(kWinetricks + "neprico", 100s);
     },
     {}, "wine/big/" + kCgFile},
    {"DevicesWhereLauncherFilesAndUserRegsBelong",
     [](const Home& h) {
       h.Link(kLutrisGames + "zero.yml", "/dev/zero");
       h.Link(kSteam + "steamapps/libraryfolders.vdf", "/dev/zero");
       h.Link(".local/share/bottles/bottles/Zero/placeholder.yml", "/dev/zero");
       h.Link(kSteam + "steamapps/compatdata/1/pfx/user.reg", "/dev/ptmx");
       h.Link(".wine/user.reg", "/dev/zero");
       h.Game(kWinetricks + "neprico", 100s);
     },
     {}, kWinetricks + "neprico/" + kCgFile},

    // Only the player's own prefixes, as Wine takes no other: not one in a
    // library shared with another user, even with the game registered, its
    // CG data file a link to the player's own and a decoy backup beside it.
    {"AnotherUsersPrefixIsPassedOver",
     [](const Home& h) {
       h.Game(kWinetricks + "neprico", 3600s);
       h.GameKeyOnly("Shared/steamapps/compatdata/1/pfx");
       h.Link("Shared/steamapps/compatdata/1/pfx/" + kCgFile, "$HOME/" + kWinetricks + "neprico/" + kCgFile);
       h.File("Shared/steamapps/compatdata/1/pfx/" + kCgFile + ".bak", "decoy");
       h.File(kSteam + "steamapps/libraryfolders.vdf", LibraryFolders("$HOME/Shared"));
       h.GiveAway("Shared/steamapps/compatdata/1/pfx");
     },
     {}, kWinetricks + "neprico/" + kCgFile},
    {"AnotherUsersDotWineIsPassedOver",
     [](const Home& h) {
       h.Game(".wine", 0s);
       h.GiveAway(".wine");
       h.Game(kWinetricks + "neprico", 3600s);
     },
     {}, kWinetricks + "neprico/" + kCgFile},
    {"AnotherUsersDotWineAloneIsRefused",
     [](const Home& h) {
       h.Game(".wine", 0s);
       h.GiveAway(".wine");
       h.File("ネプリコCG.QRX", OldContent());
     },
     {}, "", WriteStatus::kPathUnusable, std::nullopt, "ほかのユーザー"},
    {"AnotherUsersWinePrefixIsRefused",
     [](const Home& h) {
       h.Game("explicit", 100s);
       h.GiveAway("explicit");
       h.File("ネプリコCG.QRX", OldContent());
     },
     {{"WINEPREFIX", "$HOME/explicit"}}, "", WriteStatus::kPathUnusable, std::vector<std::string>{},
     "ほかのユーザー"},

    // Names that are not UTF-8 are no letters: an overlong "G" is not "g".
    {"ANameThatIsNotUtf8IsNoLetter",
     [](const Home& h) {
       h.GameKeyOnly(".wine");
       h.File(".wine/drive_c/\xC1\x87" "ame/ネプリコCG.QRX", OldContent());
     },
     {}, ".wine/" + kCgFile, WriteStatus::kNotFound},

    // WINEPREFIX: that prefix and no other; relative, refused as Wine does.
    {"WinePrefixSet",
     [](const Home& h) {
       h.Game("explicit", 3600s);
       h.Game(".wine", 0s);
       h.Game(kWinetricks + "neprico", 0s);
     },
     {{"WINEPREFIX", "$HOME/explicit"}}, "explicit/" + kCgFile, WriteStatus::kWritten,
     std::vector<std::string>{"explicit/user.reg", "explicit/" + kCgFile}},
    {"WinePrefixSetWithoutTheGameSearchesNoFurther",
     [](const Home& h) {
       h.Prefix("explicit");
       h.Game(kWinetricks + "neprico", 0s);
       h.File("ネプリコCG.QRX", OldContent());
     },
     {{"WINEPREFIX", "$HOME/explicit"}}, "ネプリコCG.QRX"},
    {"RelativeWinePrefixIsRefused",
     [](const Home& h) {
       h.Game("explicit", 100s);
       h.File("ネプリコCG.QRX", OldContent());
     },
     {{"WINEPREFIX", "explicit"}}, "", WriteStatus::kPathUnusable, std::vector<std::string>{}, "WINEPREFIX"},
    {"RelativeHomeIsRefused",
     [](const Home& h) {
       h.Game(".wine", 100s);
       h.File("ネプリコCG.QRX", OldContent());
     },
     {{"HOME", "."}}, "", WriteStatus::kPathUnusable, std::vector<std::string>{}, "HOME"},

    // ~/.wine with the game: taken at once, however new the others are.
    {"TheKeyInDotWine",
     [](const Home& h) {
       h.Game(".wine", 3600s);
       h.Game(kSteam + "steamapps/compatdata/1/pfx", 0s);
       h.Game(kWinetricks + "neprico", 0s);
     },
     {}, ".wine/" + kCgFile, WriteStatus::kWritten,
     std::vector<std::string>{".wine/user.reg", ".wine/" + kCgFile}},

    // The game nowhere: its bare name, in the current folder.
    {"NowhereFallsBackToTheCurrentFolder",
     [](const Home& h) {
       h.Prefix(".wine");
       h.Prefix("Games/other");
       h.File("ネプリコCG.QRX", OldContent());
     },
     {}, "ネプリコCG.QRX"},
};

constexpr timespec kLongAgo{946684800, 0};  // 2000-01-01

// Sets the access time of each of names under root to kLongAgo, so that
// whatever is read afterwards shows (the file system updates a day-old
// access time even when mounted relatime). Listed beforehand: listing a
// folder is reading it.
void AgeAccessTimes(const fs::path& root, const std::set<std::string>& names) {
  const timespec times[2] = {kLongAgo, {0, UTIME_OMIT}};
  for (const std::string& name : names) {
    ::utimensat(AT_FDCWD, (root / name).c_str(), times, AT_SYMLINK_NOFOLLOW);
  }
}

// What was read since AgeAccessTimes: the entries of before whose access
// time moved.
std::vector<std::string> ReadSince(const fs::path& root, const std::set<std::string>& before) {
  std::vector<std::string> read;
  for (const std::string& name : before) {
    struct stat st;
    if (::lstat((root / name).c_str(), &st) == 0 && st.st_atim.tv_sec != kLongAgo.tv_sec) {
      read.push_back(name);
    }
  }
  return read;
}

// Whether reading a file under dir moves its access time (not so on a file
// system mounted noatime).
bool AccessTimesShowReads(const fs::path& dir) {
  const fs::path probe = dir / "atime-probe";
  WriteFile(probe, "x");
  AgeAccessTimes(dir, {"atime-probe"});
  ReadFile(probe);
  const bool shown = !ReadSince(dir, {"atime-probe"}).empty();
  fs::remove(probe);
  return shown;
}

std::set<std::string> Entries(const fs::path& root) {
  std::set<std::string> names{"."};
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    names.insert(fs::relative(entry.path(), root).string());
  }
  return names;
}

// Sets the variables the search reads for one run, and puts back what was.
class ScopedEnvironment {
 public:
  ScopedEnvironment() {
    for (const char* name : kNames) {
      if (const char* value = ::getenv(name)) saved_[name] = value;
      ::unsetenv(name);
    }
  }
  ~ScopedEnvironment() {
    for (const char* name : kNames) {
      const auto found = saved_.find(name);
      if (found == saved_.end()) {
        ::unsetenv(name);
      } else {
        ::setenv(name, found->second.c_str(), 1);
      }
    }
  }
  void Set(const std::string& name, const std::string& value) { ::setenv(name.c_str(), value.c_str(), 1); }

 private:
  static constexpr const char* kNames[] = {"HOME", "WINEPREFIX", "XDG_DATA_HOME", "XDG_CONFIG_HOME"};
  std::map<std::string, std::string> saved_;
};

class GamePrefixTest : public ::testing::TestWithParam<Row> {};

TEST_P(GamePrefixTest, WritesTheFileInTheChosenPrefixAndNothingElse) {
  const Row& row = GetParam();
  std::string pattern = (fs::temp_directory_path() / "nepri-home-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const Home home{fs::path(pattern)};
  row.lay_out(home);
  if (!home.skip_reason().empty()) {
    fs::remove_all(home.root());
    GTEST_SKIP() << home.skip_reason();
  }

  auto expected = FilesUnder(home.root());
  const std::set<std::string> before = Entries(home.root());
  AgeAccessTimes(home.root(), before);
  cgdata::WriteResult result;
  {
    ScopedEnvironment env;
    env.Set("HOME", home.root().string());
    for (const auto& [name, value] : row.env) env.Set(name, home.Expand(value));
    const fs::path previous = fs::current_path();
    fs::current_path(home.root());
    cgdata::FoundGame game = cgdata::FindGame(*cgdata::OpenSystemPlaces());
    if (row.launcher) {
      EXPECT_TRUE(game.search().taken);
    }
    if (row.launcher && game.search().taken) {
      EXPECT_EQ(game.search().taken->origin.launcher, row.launcher);
      std::string lines;
      for (const std::string& line : ui::DescribeSearch(game.search(), {})) lines += line + "\n";
      EXPECT_NE(lines.find(std::string(row.launcher) + " の "), std::string::npos) << lines;
    }
    result = cgdata::WriteCgFullImage(cgdata::ResolveCgFilePath(game.registry()), game.files());
    fs::current_path(previous);
  }

  EXPECT_EQ(result.status, row.status) << result.location << "\n" << ui::FailureReason(result);
  if (row.status == WriteStatus::kWritten) {
    ASSERT_TRUE(expected.contains(row.target)) << row.target;
    expected[row.target + ".bak"] = expected[row.target];
    expected[row.target] = Image() + expected[row.target].substr(cgdata::kCgFullImageSize);
  } else if (!row.target.empty()) {
    EXPECT_EQ(fs::path(result.location), fs::weakly_canonical(home.root() / row.target));
  }
  if (row.reason) {
    EXPECT_NE(ui::FailureReason(result).find(row.reason), std::string::npos) << ui::FailureReason(result);
  }
  if (row.reads && !AccessTimesShowReads(home.root())) {
    std::cout << "access times do not show reads here; what was read is not checked\n";
  } else if (row.reads) {
    std::vector<std::string> reads = *row.reads;
    // Before a backup is made the game's folder is listed for leftovers of
    // a killed run.
    if (row.status == WriteStatus::kWritten) reads.push_back(fs::path(row.target).parent_path().string());
    std::sort(reads.begin(), reads.end());
    EXPECT_EQ(ReadSince(home.root(), before), reads);
  }
  EXPECT_EQ(FilesUnder(home.root()), expected);
  fs::remove_all(home.root());
}

INSTANTIATE_TEST_SUITE_P(FakeHomes, GamePrefixTest, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

// The glance that passes over launchers' prefixes without the game gives a
// plain search's answer however the reads split the file.
TEST(MentionsGame, FindsTheWordInAnyCaseWhereverTheReadsSplitIt) {
  cgdata::testing::TempPrefix dir;
  const fs::path file = dir.root() / "user.reg";
  const std::string texts[] = {
      "Bramblyne", "[Software\\\\BRAMBLYNE\\\\x]", "xx bRaMbLyNe", "yyyyyyyyyyyyyyyy Bramblyne yyy",
      "bramblyn", "ramblyne", "Brambl yne", "Brambly\nne", std::string("Brambl\0yne", 10), "",
      "yyyyyyyyyyyyyyyyyyyy", "BRAMBLYNE" + std::string(300, 'y'), "Bramblyñe",
  };
  for (const std::string& text : texts) {
    WriteFile(file, text);
    std::string lower = text;
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c | 0x20 : c);
    const bool expected = lower.find("bramblyne") != std::string::npos;
    for (std::size_t read = 1; read <= 32; ++read) {
      EXPECT_EQ(cgdata::wine::detail::MentionsGame(file, read), expected) << text << " / " << read;
    }
  }
  fs::remove(file);
  EXPECT_FALSE(cgdata::wine::detail::MentionsGame(file, 1));
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  EXPECT_FALSE(cgdata::wine::detail::MentionsGame(file, 1));
}

}  // namespace
