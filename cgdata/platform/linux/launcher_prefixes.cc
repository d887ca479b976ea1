// Where Linux game launchers keep their Wine prefixes, read from their own
// files: Lutris' and Bottles' YAML, Heroic's and Faugus' JSON, Steam's
// KeyValues, legendary's and CrossOver's INI, Lutris' SQLite database. Each
// rule names the launcher's source it follows.
//
// The file's rooms, in the order the search goes through them:
//   Limits      what all the launchers' files together may cost (Budget).
//   Formats     YAML and JSON read as trees, INI as its lines, each file
//               within its limit; KeyValues are key_values.cc's, Lutris'
//               database lutris_database.cc's.
//   Collector   every real folder offered once, in order, with the launcher
//               and the file that named it; the refused ones with why.
//   Launchers   one function each, in the order they are tried; then the
//               launchers that keep only a folder of prefixes.
#include "cgdata/platform/linux/launcher_prefixes.h"

#include <limits.h>
#include <sys/stat.h>

#include <algorithm>
#include <initializer_list>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string_view>
#include <utility>
#include <yaml-cpp/yaml.h>

#include "cgdata/platform/linux/key_values.h"
#include "cgdata/platform/linux/lutris_database.h"
#include "cgdata/platform/linux/probe.h"
#include "cgdata/platform/linux/wine_path.h"

namespace cgdata::wine {
namespace {

namespace fs = std::filesystem;

// Reads launchers' files within the limits, what is left of the totals
// going down with each file read.
class Budget {
 public:
  std::optional<std::string> Read(const fs::path& file, bool yaml) {
    const std::size_t limit = std::min({yaml ? kMaxYamlFile : kMaxLauncherFile, all_, yaml ? yaml_ : all_});
    std::optional<std::string> text = ReadWhole(Probe(file), file, limit);
    if (text) {
      all_ -= text->size();
      if (yaml) yaml_ -= text->size();
    }
    return text;
  }
  // A launcher's database, read whole as its other files are.
  std::optional<std::string> ReadDatabase(const fs::path& file) {
    std::optional<std::string> text = ReadWhole(Probe(file), file, std::min(kMaxLauncherDatabase, all_));
    if (text) all_ -= text->size();
    return text;
  }

 private:
  std::size_t all_ = kMaxLauncherBytes;
  std::size_t yaml_ = kMaxYamlBytes;
};

// A launcher's YAML file's first document as a tree, or nothing when it is
// not well formed or nests past the library's limit (yaml-cpp refuses 500
// levels: DepthGuard). An alias is a reference to its anchor's node, never
// a copy, so a file of aliases of aliases costs no more than its size.
std::optional<YAML::Node> LoadYaml(const std::string& text) {
  try {
    return YAML::Load(text);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The scalar at a path of map keys. Of a key written twice the last is
// taken, as PyYAML keeps it (lib/yaml/constructor.py, construct_mapping),
// where yaml-cpp's own lookup would give the first. Nodes are rebound with
// reset(): assigning one yaml-cpp node to another changes the tree.
std::optional<std::string> YamlScalar(const YAML::Node& root, std::initializer_list<std::string_view> path) {
  YAML::Node node(root);
  for (const std::string_view key : path) {
    if (!node.IsMap()) return std::nullopt;
    std::optional<YAML::Node> last;
    for (const auto& entry : node) {
      if (entry.first.IsScalar() && entry.first.Scalar() == key) last.emplace(entry.second);
    }
    if (!last) return std::nullopt;
    node.reset(*last);
  }
  if (!node.IsScalar()) return std::nullopt;
  return node.Scalar();
}

// A launcher's JSON file as a tree, or nothing when it is not well formed.
// The parser keeps its own stack and frees a deep tree without recursing,
// so nesting costs memory with the file's size only. Of a key given twice
// it keeps the last, as JavaScript's JSON.parse does: each value is
// assigned to its key in turn (json_sax_dom_parser::key).
std::optional<nlohmann::json> LoadJson(const std::string& text) {
  nlohmann::json tree = nlohmann::json::parse(text, nullptr, false);
  if (tree.is_discarded()) return std::nullopt;
  return tree;
}

// The string at key in a JSON object.
std::optional<std::string> JsonString(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

// One value of an INI file: its section, key and value.
struct IniEntry {
  std::string_view section, key, value;
};

// The values of an INI file, as far as it reads cleanly. comments are the
// characters that start a comment line. This is Python's configparser as
// legendary sets it up (legendary/lfs/lgndry.py: comments only after '/',
// keys in their own letter case, '=' or ':', indented lines continuing the
// value before; a key before any section, or a section or key given twice,
// ends what is read, as configparser stops there). CrossOver's and GLib's
// key files, which their programs write without such lines, read the same,
// CrossOver writing its keys and values in double quotes.
std::vector<IniEntry> ReadIni(std::string_view text, std::string_view comments) {
  auto trim = [](std::string_view s) {
    const std::size_t begin = s.find_first_not_of(" \t\r");
    if (begin == std::string_view::npos) return std::string_view();
    return s.substr(begin, s.find_last_not_of(" \t\r") - begin + 1);
  };
  auto unquote = [](std::string_view s) {
    return s.size() >= 2 && s.front() == '"' && s.back() == '"' ? s.substr(1, s.size() - 2) : s;
  };
  std::vector<IniEntry> entries;
  std::set<std::pair<std::string_view, std::string_view>> keys;
  std::set<std::string_view> sections;
  std::optional<std::string_view> section;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    const std::string_view raw = text.substr(0, end), line = trim(raw);
    text.remove_prefix(std::min(end + 1, text.size()));
    if (line.empty() || comments.find(line.front()) != std::string_view::npos) continue;
    // A continuation line makes the value longer than any path named here.
    if (raw.front() == ' ' || raw.front() == '\t') {
      if (!entries.empty()) entries.back().value = {};
      continue;
    }
    if (line.front() == '[') {
      const std::size_t close = line.find(']');
      if (close == std::string_view::npos) continue;
      section = line.substr(1, close - 1);
      if (!sections.insert(*section).second) break;
      continue;
    }
    if (!section) break;
    const std::size_t delimiter = line.find_first_of("=:");
    const std::string_view key = unquote(trim(line.substr(0, delimiter)));
    if (!keys.insert({*section, key}).second) break;
    if (delimiter == std::string_view::npos) continue;
    entries.push_back({*section, key, unquote(trim(line.substr(delimiter + 1)))});
  }
  return entries;
}

// Which launcher's file or folder named a prefix.
PlaceOrigin NamedBy(std::string launcher, const fs::path& named_by) {
  return {PlaceSource::kLauncher, std::move(launcher), named_by.native()};
}

// Collects prefixes in the order they are offered, each real folder once.
class Collector {
 public:
  explicit Collector(const Environment& env) : env_(env) {
    // ~/.wine has had its turn before the launchers.
    const Found wine = Probe(env.home / ".wine");
    if (wine.folder()) seen_.insert({wine.st.st_dev, wine.st.st_ino});
  }

  Budget& budget() { return budget_; }

  // A folder as a launcher's file names it: absolute, or under ~.
  std::optional<fs::path> Expand(std::string_view named) const {
    // No such name can be opened.
    if (named.size() >= PATH_MAX || named.find('\0') != std::string_view::npos) return std::nullopt;
    if (named == "~" || named.starts_with("~/")) return env_.home / std::string(named.substr(named.size() > 1 ? 2 : 1));
    if (named.starts_with("/")) return fs::path(std::string(named));
    return std::nullopt;
  }

  // A folder a launcher names as a prefix. Proton keeps the prefix one
  // level down, in pfx/.
  void Offer(std::string_view named, const PlaceOrigin& origin) {
    if (const std::optional<fs::path> folder = Expand(named)) Take(*folder, Probe(*folder), origin);
  }
  void OfferFolder(const fs::path& folder, const PlaceOrigin& origin) { Take(folder, Probe(folder), origin); }
  // Each folder in dir (or its sub, such as Proton's pfx) is a prefix.
  // Most names in such a folder are none: two calls each tell.
  void OfferEach(const fs::path& dir, const std::string& launcher, const char* sub = nullptr) {
    const Found listed = Probe(dir);
    for (const std::string& name : ListFolder(listed, kMaxFolderNames)) {
      OfferIn(listed, dir, sub ? fs::path(name) / sub : fs::path(name), NamedBy(launcher, dir));
    }
  }
  // The folder entry of dir, found as listed.
  void OfferIn(const Found& listed, const fs::path& dir, const fs::path& entry, const PlaceOrigin& origin) {
    if (!HoldsUserReg(listed, entry) && !HoldsUserReg(listed, entry / "pfx")) return;
    Take(dir / entry, Probe(entry, listed), origin);
  }

  // Takes folder, found, as a prefix when it or its pfx/ holds a user.reg.
  // Looking a name up in a folder reads nothing of it; the owner is known
  // before anything in the prefix is.
  void Take(fs::path folder, Found found, const PlaceOrigin& origin) {
    if (!found.folder()) return;
    if (!HoldsUserReg(found, "")) {
      Found pfx = Probe("pfx", found);
      if (!pfx.folder() || !HoldsUserReg(pfx, "")) return;
      folder /= "pfx";
      found = std::move(pfx);
    }
    if (!seen_.insert({found.st.st_dev, found.st.st_ino}).second) return;
    if (!found.owned()) {
      out_.refused.push_back({std::move(folder).native(), origin, PathProblem::kNotOwnPrefix});
      return;
    }
    out_.usable.push_back({std::move(folder).native(), origin});
  }

  GamePlaces::Places Result() { return std::move(out_); }

 private:
  // Whether the folder at under folder holds a user.reg.
  static bool HoldsUserReg(const Found& folder, const fs::path& at) {
    struct stat st;
    return folder.handle && ::fstatat(folder.handle.get(), (at / "user.reg").c_str(), &st, 0) == 0 &&
           !S_ISDIR(st.st_mode);
  }

  const Environment& env_;
  Budget budget_;
  std::set<std::pair<dev_t, ino_t>> seen_;
  GamePlaces::Places out_;
};

// The names in dir that end in suffix, as paths, sorted.
std::vector<fs::path> FilesIn(const fs::path& dir, std::string_view suffix) {
  std::vector<fs::path> files;
  for (const std::string& name : ListFolder(Probe(dir), kMaxFolderNames)) {
    if (name.ends_with(suffix)) files.push_back(dir / name);
  }
  return files;
}

// Lutris (lutris/util/wine/prefix.py, is_prefix): a folder with drive_c
// and a user.reg.
bool IsLutrisPrefix(const Found& folder) {
  struct stat st;
  return folder.folder() && ::fstatat(folder.handle.get(), "drive_c", &st, 0) == 0 && S_ISDIR(st.st_mode) &&
         ::fstatat(folder.handle.get(), "user.reg", &st, 0) == 0;
}

// A Lutris game with no prefix of its own: as lutris/util/wine/prefix.py,
// find_prefix, the nearest folder above the game's exe that is a prefix,
// or holds one as prefix/ or pfx/, up to the root. The folders are gone
// through from the root down, each opened below the one before, so that a
// deep exe costs a few calls a folder; the last found is the nearest.
void OfferPrefixOfExe(Collector& out, std::string_view exe, const PlaceOrigin& origin) {
  const std::optional<fs::path> path = out.Expand(exe);
  if (!path) return;
  std::optional<fs::path> nearest;
  fs::path dir = path->root_path();
  Found level = Probe(dir);
  const fs::path folders = path->lexically_normal().relative_path().parent_path();
  for (auto next = folders.begin();; ++next) {
    for (const char* sub : {".", "prefix", "pfx"}) {
      if (IsLutrisPrefix(Probe(sub, level))) {
        nearest = sub[0] == '.' ? dir : dir / sub;
        break;
      }
    }
    if (next == folders.end() || next->empty()) break;
    level = Probe(*next, level);
    if (!level.folder()) break;
    dir /= *next;
  }
  if (nearest) out.Take(*nearest, Probe(*nearest), origin);
}

// Lutris (lutris/settings.py: GAME_CONFIG_DIR, the games/ folder of its
// config folder or, since it moved, of its data folder, and DB_PATH, pga.db
// in its data folder; the Flatpak's the same below ~/.var/app;
// lutris/runners/wine.py, prefix_path: the game's game: prefix:, else the
// prefix above its exe, game_exe: a relative exe taken from the game's
// folder, which lutris/runners/runner.py, game_path, has from the games
// table's directory, ~ expanded, the game being the one whose configpath
// names its file).
void Lutris(const Environment& env, Collector& out) {
  const fs::path flatpak = env.home / ".var/app/net.lutris.Lutris";
  struct Install {
    fs::path data, config;
  };
  for (const Install& lutris : {Install{env.data_home / "lutris", env.config_home / "lutris"},
                                Install{flatpak / "data/lutris", flatpak / "config/lutris"}}) {
    std::optional<std::map<std::string, std::string>> folders;
    for (const fs::path& dir : {lutris.data / "games", lutris.config / "games"}) {
      for (const fs::path& file : FilesIn(dir, ".yml")) {
        const std::optional<std::string> text = out.budget().Read(file, true);
        if (!text) continue;
        const std::optional<YAML::Node> game = LoadYaml(*text);
        if (!game) continue;
        const PlaceOrigin origin = NamedBy("Lutris", file);
        const auto exe = YamlScalar(*game, {"game", "exe"});
        if (const auto prefix = YamlScalar(*game, {"game", "prefix"}); prefix && !prefix->empty()) {
          out.Offer(*prefix, origin);
        } else if (exe && !exe->empty() && !exe->starts_with("/") && !exe->starts_with("~")) {
          // Read once, for the first game that needs it.
          if (!folders) {
            std::optional<std::string> db = out.budget().ReadDatabase(lutris.data / "pga.db");
            folders = db ? LutrisGameFolders(std::move(*db)) : std::map<std::string, std::string>();
          }
          const auto folder = folders->find(file.stem().string());
          if (folder != folders->end()) OfferPrefixOfExe(out, folder->second + "/" + *exe, origin);
        } else if (exe) {
          OfferPrefixOfExe(out, *exe, origin);
        }
      }
    }
  }
}

// umu-launcher run alone (umu/umu_run.py, check_env: with no WINEPREFIX,
// ~/Games/umu/ and the GAMEID, umu-default without one, or ~/Games/ and the
// STORE when one is set; setup_pfx makes pfx/ a link to the prefix itself).
// The stores are umu's database's (umu-database,
// tools/preflight-check.py: SUPPORTED_STORES); any other name in ~/Games is
// a game's folder, as Lutris' installers make them.
void Umu(const Environment& env, Collector& out) {
  const fs::path games = env.home / "Games";
  out.OfferEach(games / "umu", "umu");
  for (const char* store :
       {"amazon", "battlenet", "ea", "egs", "gog", "humble", "itchio", "none", "steam", "ubisoft", "zoomplatform"}) {
    out.OfferFolder(games / store, NamedBy("umu", games));
  }
}

// Bottles (bottles/backend/globals.py, Paths: bottles/ in its data folder;
// bottles/backend/managers/manager.py: custom_bottles_path in data.yml in
// place of that folder, and check_bottles: a bottle made in a folder of the
// player's choosing is a placeholder.yml whose Path: names it). Every
// bottle is a prefix.
void Bottles(const Environment& env, Collector& out) {
  const fs::path flatpak = env.home / ".var/app/com.usebottles.bottles/data/bottles";
  for (const fs::path& data : {env.data_home / "bottles", flatpak}) {
    std::vector<fs::path> folders{data / "bottles"};
    if (const std::optional<std::string> text = out.budget().Read(data / "data.yml", true)) {
      if (const std::optional<YAML::Node> settings = LoadYaml(*text)) {
        const auto custom = YamlScalar(*settings, {"custom_bottles_path"});
        if (custom && custom->starts_with("/")) folders.emplace_back(*custom);
      }
    }
    for (const fs::path& folder : folders) {
      const Found listed = Probe(folder);
      for (const std::string& name : ListFolder(listed, kMaxFolderNames)) {
        const fs::path placeholder = folder / name / "placeholder.yml";
        if (Probe(fs::path(name) / "placeholder.yml", listed).regular()) {
          const std::optional<std::string> text = out.budget().Read(placeholder, true);
          if (!text) continue;
          const std::optional<YAML::Node> bottle = LoadYaml(*text);
          if (const auto target = bottle ? YamlScalar(*bottle, {"Path"}) : std::nullopt) {
            out.Offer(*target, NamedBy("Bottles", placeholder));
          }
          continue;
        }
        out.OfferIn(listed, folder, name, NamedBy("Bottles", folder));
      }
    }
  }
}

// Heroic (src/backend/constants/paths.ts: GamesConfig/ and config.json in
// its config folder, prefixes by default in ~/Games/Heroic/Prefixes, its
// default/ and shared/ among them; src/backend/game_config.ts: each game's
// "winePrefix"; src/backend/config.ts: config.json's defaultSettings, with
// "winePrefix" and the folder of new prefixes, "defaultWinePrefixDir" or in
// older versions "defaultWinePrefix", where each game gets a folder).
void Heroic(const Environment& env, Collector& out) {
  const fs::path flatpak = env.home / ".var/app/com.heroicgameslauncher.hgl/config/heroic";
  std::vector<fs::path> prefix_folders{env.home / "Games/Heroic/Prefixes",
                                       env.home / "Games/Heroic/Prefixes/default"};
  for (const fs::path& heroic : {env.config_home / "heroic", flatpak}) {
    for (const fs::path& file : FilesIn(heroic / "GamesConfig", ".json")) {
      const std::optional<std::string> text = out.budget().Read(file, false);
      if (!text) continue;
      const std::optional<nlohmann::json> games = LoadJson(*text);
      if (!games || !games->is_object()) continue;
      for (const nlohmann::json& game : *games) {
        if (const auto prefix = JsonString(game, "winePrefix")) out.Offer(*prefix, NamedBy("Heroic", file));
      }
    }
    const fs::path config = heroic / "config.json";
    const std::optional<std::string> text = out.budget().Read(config, false);
    if (!text) continue;
    const std::optional<nlohmann::json> settings = LoadJson(*text);
    if (!settings || !settings->is_object() || !settings->contains("defaultSettings")) continue;
    const nlohmann::json& defaults = settings->at("defaultSettings");
    if (const auto prefix = JsonString(defaults, "winePrefix")) out.Offer(*prefix, NamedBy("Heroic", config));
    for (const char* key : {"defaultWinePrefixDir", "defaultWinePrefix"}) {
      const auto named = JsonString(defaults, key);
      if (const std::optional<fs::path> folder = named ? out.Expand(*named) : std::nullopt) {
        prefix_folders.push_back(*folder);
      }
    }
  }
  for (const fs::path& folder : prefix_folders) out.OfferEach(folder, "Heroic");
}

// The folder Steam means by a name whose letter case may differ from the
// disk's: Steam does not tell case apart in its folders
// (src/protontricks/steam.py, _get_steamapps_subdirs and
// get_steam_lib_paths), and of two that differ only in case the one a Wine
// lookup takes.
fs::path SteamFolder(const fs::path& path) { return FindIgnoringCase(path); }

// Steam (through src/protontricks/steam.py: COMMON_STEAM_DIRS, ~/.steam/root,
// the Flatpak's and SNAP_STEAM_DIRS, the Snap's home under ~/snap or, with
// its hidden-home option, ~/.snap/data; Debian's steam-installer links
// ~/.steam/steam to ~/.steam/debian-installation). Each install lists its
// libraries in steamapps/libraryfolders.vdf and, in newer versions, in
// config/libraryfolders.vdf; every library keeps a prefix per game (and
// per non-Steam game added to it) in steamapps/compatdata/N/pfx.
void Steam(const Environment& env, Collector& out) {
  const fs::path flatpak = env.home / ".var/app/com.valvesoftware.Steam/.local/share/Steam";
  std::vector<fs::path> libraries;
  std::set<std::pair<dev_t, ino_t>> seen;
  auto add = [&](const fs::path& folder) {
    const Found found = Probe(folder);
    if (found.folder() && libraries.size() < kMaxSteamLibraries &&
        seen.insert({found.st.st_dev, found.st.st_ino}).second) {
      libraries.push_back(folder);
    }
  };
  for (const fs::path& install :
       {env.home / ".steam/steam", env.home / ".steam/root", env.home / ".steam/debian-installation",
        env.data_home / "Steam", flatpak, env.home / "snap/steam/common/.local/share/Steam",
        env.home / ".snap/data/steam/common/.local/share/Steam"}) {
    if (!Probe(install).folder()) continue;
    add(install);
    for (const fs::path& vdf :
         {SteamFolder(install / "steamapps") / "libraryfolders.vdf", install / "config/libraryfolders.vdf"}) {
      const std::optional<std::string> text = out.budget().Read(vdf, false);
      if (!text) continue;
      const auto root = ParseKeyValues(*text);
      if (!root) continue;
      for (const std::string& path : SteamLibraryPaths(*root)) {
        const std::optional<fs::path> folder = out.Expand(path);
        if (!folder || !path.starts_with("/")) continue;
        // Inside the Flatpak's sandbox its own install is where the
        // system's would be (protontricks: resolve_library_folder).
        const bool own_install = install == flatpak && *folder == env.home / ".local/share/Steam";
        add(own_install ? flatpak : SteamFolder(*folder));
      }
    }
  }
  for (const fs::path& library : libraries) {
    out.OfferEach(SteamFolder(library / "steamapps") / "compatdata", "Steam", "pfx");
  }
}

// Faugus Launcher (faugus/path_manager.py: games.json in its data folder,
// in its config folder before it moved, and config.json in its config
// folder; faugus/config_manager.py: "default-prefix", by default ~/Faugus,
// where faugus/launcher.py makes each new game's prefix; faugus/runner.py,
// build_launch_command: each game's "prefix", ~ expanded). Its Flatpak keeps
// the files below ~/.var/app and its prefixes in the same home.
void Faugus(const Environment& env, Collector& out) {
  const fs::path flatpak = env.home / ".var/app/io.github.Faugus.faugus-launcher";
  std::vector<fs::path> prefix_folders{env.home / "Faugus"};
  for (const auto& [data, config] :
       {std::pair{env.data_home / "faugus-launcher", env.config_home / "faugus-launcher"},
        std::pair{flatpak / "data/faugus-launcher", flatpak / "config/faugus-launcher"}}) {
    for (const fs::path& file : {data / "games.json", config / "games.json"}) {
      const std::optional<std::string> text = out.budget().Read(file, false);
      const std::optional<nlohmann::json> games = text ? LoadJson(*text) : std::nullopt;
      if (!games || !games->is_array()) continue;
      for (const nlohmann::json& game : *games) {
        if (const auto prefix = JsonString(game, "prefix")) out.Offer(*prefix, NamedBy("Faugus", file));
      }
    }
    const std::optional<std::string> text = out.budget().Read(config / "config.json", false);
    const std::optional<nlohmann::json> settings = text ? LoadJson(*text) : std::nullopt;
    const auto named = settings ? JsonString(*settings, "default-prefix") : std::nullopt;
    if (const std::optional<fs::path> folder = named ? out.Expand(*named) : std::nullopt) {
      prefix_folders.push_back(*folder);
    }
  }
  for (const fs::path& folder : prefix_folders) out.OfferEach(folder, "Faugus");
}

// CrossOver (CodeWeavers' layout: each bottle a folder of ~/.cxoffice/ with
// its cxbottle.conf, a Wine prefix; the player's settings in
// ~/.cxoffice/cxoffice.conf, whose [CrossOver] "BottleDir" moves the
// bottles elsewhere).
void CrossOver(const Environment& env, Collector& out) {
  const fs::path cxoffice = env.home / ".cxoffice";
  std::vector<fs::path> folders{cxoffice};
  const fs::path settings = cxoffice / "cxoffice.conf";
  if (const std::optional<std::string> text = out.budget().Read(settings, false)) {
    for (const IniEntry& entry : ReadIni(*text, ";#")) {
      if (entry.section != "CrossOver" || entry.key != "BottleDir") continue;
      if (const std::optional<fs::path> folder = out.Expand(entry.value)) folders.push_back(*folder);
    }
  }
  for (const fs::path& folder : folders) {
    const Found listed = Probe(folder);
    for (const std::string& name : ListFolder(listed, kMaxFolderNames)) {
      if (Probe(fs::path(name) / "cxbottle.conf", listed).regular()) {
        out.OfferIn(listed, folder, name, NamedBy("CrossOver", folder));
      }
    }
  }
}

// legendary (legendary/lfs/lgndry.py: config.ini in legendary/ of the
// config folder; legendary/core.py, get_app_environment and the prefix it
// reads saves from: WINEPREFIX in [default.env] and in each game's
// [<app>.env], wine_prefix in [default] and [<app>], and a Proton prefix
// one level below an [<app>.env] STEAM_COMPAT_DATA_PATH). The values go to
// Wine as they are: only full paths name a prefix.
void Legendary(const Environment& env, Collector& out) {
  const fs::path file = env.config_home / "legendary/config.ini";
  const std::optional<std::string> text = out.budget().Read(file, false);
  if (!text) return;
  for (const IniEntry& entry : ReadIni(*text, "/")) {
    const bool environment = entry.section.ends_with(".env");
    const bool prefix = environment ? entry.key == "WINEPREFIX" || entry.key == "STEAM_COMPAT_DATA_PATH"
                                    : entry.key == "wine_prefix";
    if (prefix && entry.value.starts_with("/")) out.Offer(entry.value, NamedBy("legendary", file));
  }
}

// Minigalaxy (minigalaxy/paths.py: config.json in its config folder,
// DEFAULT_INSTALL_DIR ~/GOG Games; minigalaxy/config.py: "install_dir" in
// its place; minigalaxy/installer.py: each game's prefix/ in its folder
// there). The Flatpak's settings are below ~/.var/app.
void Minigalaxy(const Environment& env, Collector& out) {
  std::vector<fs::path> install_folders{env.home / "GOG Games"};
  for (const fs::path& file : {env.config_home / "minigalaxy/config.json",
                               env.home / ".var/app/io.github.sharkwouter.Minigalaxy/config/minigalaxy/config.json"}) {
    const std::optional<std::string> text = out.budget().Read(file, false);
    const std::optional<nlohmann::json> settings = text ? LoadJson(*text) : std::nullopt;
    const auto named = settings ? JsonString(*settings, "install_dir") : std::nullopt;
    if (const std::optional<fs::path> folder = named ? out.Expand(*named) : std::nullopt) {
      install_folders.push_back(*folder);
    }
  }
  for (const fs::path& folder : install_folders) out.OfferEach(folder, "Minigalaxy", "prefix");
}

// WineGUI (src/general_config_file.cc: prefixes/ in winegui/ of the data
// folder, or ~/.winegui/prefixes/ where older versions left bottles, and
// [General] DefaultFolder in winegui/config.ini of the config folder,
// read with GLib's key file).
void WineGui(const Environment& env, Collector& out) {
  std::vector<fs::path> folders{env.data_home / "winegui/prefixes", env.home / ".winegui/prefixes"};
  if (const std::optional<std::string> text = out.budget().Read(env.config_home / "winegui/config.ini", false)) {
    for (const IniEntry& entry : ReadIni(*text, "#")) {
      if (entry.section != "General" || entry.key != "DefaultFolder") continue;
      if (const std::optional<fs::path> folder = out.Expand(entry.value)) folders.push_back(*folder);
    }
  }
  for (const fs::path& folder : folders) out.OfferEach(folder, "WineGUI");
}

}  // namespace

GamePlaces::Places FindLauncherPrefixes(const Environment& env) {
  // Every launcher keeps its files under the home folder.
  if (env.home.empty() || !env.home.is_absolute()) return {};
  Collector out(env);
  Lutris(env, out);
  Umu(env, out);
  // Lutris' installers put games in ~/Games by default.
  out.OfferEach(env.home / "Games", "Lutris");
  Bottles(env, out);
  Heroic(env, out);
  Steam(env, out);
  Faugus(env, out);
  CrossOver(env, out);
  Legendary(env, out);
  Minigalaxy(env, out);
  WineGui(env, out);
  // Launchers that keep one folder of prefixes: Phoenicis
  // (phoenicis-configuration/src/main/resources/Linux.properties:
  // application.user.root ~/.Phoenicis, application.user.containers its
  // containers/, with the Wine prefixes in wineprefix/, WINE_PREFIX_DIR of
  // its scripts) and its Flatpak's home; PlayOnLinux
  // (python/lib/Variables.py: POL_USER_ROOT, ~/.PlayOnLinux/) and its
  // Flatpak's (flathub's com.playonlinux.PlayOnLinux4, xdg-dir.patch: the
  // data folder's PlayOnLinux/); Wine's Flatpak (org.winehq.Wine.yml:
  // WINEPREFIX=/var/data/wine, its data folder's wine/); winetricks
  // (W_PREFIXES_ROOT) and q4wine (src/q4wine-lib/q4wine-lib.cpp:
  // prefixDefaultPath), which share wineprefixes/ in the data folder.
  const fs::path flatpaks = env.home / ".var/app";
  out.OfferEach(env.home / ".Phoenicis/containers/wineprefix", "Phoenicis");
  out.OfferEach(flatpaks / "org.phoenicis.playonlinux/.Phoenicis/containers/wineprefix", "Phoenicis");
  out.OfferEach(env.home / ".PlayOnLinux/wineprefix", "PlayOnLinux");
  out.OfferEach(flatpaks / "com.playonlinux.PlayOnLinux4/data/PlayOnLinux/wineprefix", "PlayOnLinux");
  out.OfferFolder(flatpaks / "org.winehq.Wine/data/wine", NamedBy("Wine", flatpaks / "org.winehq.Wine"));
  out.OfferEach(env.data_home / "wineprefixes", "winetricks / q4wine");
  return out.Result();
}

}  // namespace cgdata::wine
