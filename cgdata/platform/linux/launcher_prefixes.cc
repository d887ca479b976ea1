// Where Linux game launchers keep their Wine prefixes, read from their own
// files: Lutris' and Bottles' YAML, Heroic's JSON, Steam's KeyValues. Each
// rule names the launcher's source it follows.
//
// The file's rooms, in the order the search goes through them:
//   Limits      what all the launchers' files together may cost (Budget).
//   Formats     YAML and JSON read as trees, each file within its limit;
//               KeyValues are key_values.cc's.
//   Collector   every real folder offered once, in order, with the launcher
//               and the file that named it; the refused ones with why.
//   Launchers   Lutris, Bottles, Heroic and Steam, one function each; then
//               PlayOnLinux's and winetricks' folders of prefixes.
#include "cgdata/platform/linux/launcher_prefixes.h"

#include <limits.h>
#include <sys/stat.h>

#include <algorithm>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string_view>
#include <utility>
#include <yaml-cpp/yaml.h>

#include "cgdata/platform/linux/key_values.h"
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
// deep exe costs a few calls a folder; the last found is the nearest. A
// relative exe is taken from the game's folder, which Lutris keeps in its
// database, not in the game's file: it is passed over.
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
// config folder or, since it moved, of its data folder; the Flatpak's the
// same below ~/.var/app; lutris/runners/wine.py, prefix_path: the game's
// game: prefix:, else the prefix above its exe). Its installers put games
// under ~/Games by default.
void Lutris(const Environment& env, Collector& out) {
  const fs::path flatpak = env.home / ".var/app/net.lutris.Lutris";
  for (const fs::path& dir : {env.data_home / "lutris/games", env.config_home / "lutris/games",
                              flatpak / "data/lutris/games", flatpak / "config/lutris/games"}) {
    for (const fs::path& file : FilesIn(dir, ".yml")) {
      const std::optional<std::string> text = out.budget().Read(file, true);
      if (!text) continue;
      const std::optional<YAML::Node> game = LoadYaml(*text);
      if (!game) continue;
      const PlaceOrigin origin = NamedBy("Lutris", file);
      if (const auto prefix = YamlScalar(*game, {"game", "prefix"}); prefix && !prefix->empty()) {
        out.Offer(*prefix, origin);
      } else if (const auto exe = YamlScalar(*game, {"game", "exe"})) {
        OfferPrefixOfExe(out, *exe, origin);
      }
    }
  }
  out.OfferEach(env.home / "Games", "Lutris");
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

}  // namespace

GamePlaces::Places FindLauncherPrefixes(const Environment& env) {
  // Every launcher keeps its files under the home folder.
  if (env.home.empty() || !env.home.is_absolute()) return {};
  Collector out(env);
  Lutris(env, out);
  Bottles(env, out);
  Heroic(env, out);
  Steam(env, out);
  // PlayOnLinux and winetricks keep one folder of prefixes each.
  out.OfferEach(env.home / ".PlayOnLinux/wineprefix", "PlayOnLinux");
  out.OfferEach(env.data_home / "wineprefixes", "winetricks");
  return out.Result();
}

}  // namespace cgdata::wine
