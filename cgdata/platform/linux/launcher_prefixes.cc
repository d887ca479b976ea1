// Where Linux game launchers keep their Wine prefixes, read from their own
// files: Lutris' and Bottles' YAML, Heroic's JSON, Steam's KeyValues.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <nlohmann/json.hpp>
#include <set>
#include <string_view>
#include <yaml-cpp/yaml.h>

#include "cgdata/platform/linux/key_values.h"
#include "cgdata/platform/linux/wine_prefix.h"

namespace cgdata::wine {
namespace {

namespace fs = std::filesystem;

// Launchers' files are a few kilobytes; a larger one is not theirs.
constexpr off_t kMaxLauncherFile = 4 * 1024 * 1024;

// The content of a regular file of at most kMaxLauncherFile bytes. Opened
// non-blocking, so that a FIFO in its place cannot hang the start-up.
std::optional<std::string> ReadLauncherFile(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> content;
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxLauncherFile) {
    content.emplace();
    char buffer[16 * 1024];
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 || content->size() + static_cast<std::size_t>(n) > kMaxLauncherFile) {
        content.reset();
        break;
      }
      if (n == 0) break;
      content->append(buffer, static_cast<std::size_t>(n));
    }
  }
  ::close(fd);
  return content;
}

// The names in dir, sorted so that the order does not depend on the file
// system's; those ending in suffix when one is given.
std::vector<fs::path> Entries(const fs::path& dir, std::string_view suffix = {}) {
  std::vector<fs::path> entries;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
      entries.push_back(it->path());
    }
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

// Collects prefixes in the order they are offered, each real folder once.
class Collector {
 public:
  explicit Collector(const Environment& env) : env_(env) {
    // ~/.wine has had its turn before the launchers.
    std::error_code ec;
    const fs::path wine = fs::canonical(env.home / ".wine", ec);
    if (!ec) seen_.insert(wine);
  }

  // A folder a launcher names in named_by: absolute, or under ~ as its
  // files may say. Proton keeps the prefix one level down, in pfx/.
  void Offer(std::string_view named, const char* launcher, const fs::path& named_by) {
    fs::path folder;
    if (named == "~" || named.starts_with("~/")) {
      if (env_.home.empty()) return;
      folder = env_.home / std::string(named.substr(named.size() > 1 ? 2 : 1));
    } else if (named.starts_with("/")) {
      folder = std::string(named);
    } else {
      return;
    }
    if (!HasUserReg(folder)) {
      if (!HasUserReg(folder / "pfx")) return;
      folder /= "pfx";
    }
    std::error_code ec;
    fs::path real = fs::canonical(folder, ec);
    if (ec || !seen_.insert(real).second) return;
    prefixes_.push_back({std::move(folder), launcher, named_by});
  }
  void OfferEach(const fs::path& dir, const char* launcher) {
    for (const fs::path& entry : Entries(dir)) Offer(entry.native(), launcher, dir);
  }

  std::vector<LauncherPrefix> Take() { return std::move(prefixes_); }

 private:
  static bool HasUserReg(const fs::path& folder) {
    struct stat st;
    return ::stat((folder / "user.reg").c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
  }

  const Environment& env_;
  std::set<fs::path> seen_;
  std::vector<LauncherPrefix> prefixes_;
};

std::optional<YAML::Node> ReadYaml(const fs::path& file) {
  const std::optional<std::string> text = ReadLauncherFile(file);
  if (!text) return std::nullopt;
  try {
    return YAML::Load(*text);
  } catch (const std::exception&) {
    return std::nullopt;  // malformed, or nested past the library's limit
  }
}

// The scalar at node[keys...], if each level is a map that has the key.
std::optional<std::string> ScalarAt(const YAML::Node& node, std::initializer_list<const char*> keys) {
  try {
    // reset() rebinds; assigning one node to another would write into the
    // document.
    YAML::Node current;
    current.reset(node);
    for (const char* key : keys) {
      if (!current.IsMap()) return std::nullopt;
      const YAML::Node next = static_cast<const YAML::Node&>(current)[key];
      if (!next) return std::nullopt;
      current.reset(next);
    }
    if (!current.IsScalar()) return std::nullopt;
    return current.Scalar();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Lutris: each game's YAML says game: prefix:. Its own installs default to
// folders under ~/Games.
void Lutris(const Environment& env, Collector& out) {
  const fs::path flatpak = env.home / ".var/app/net.lutris.Lutris";
  for (const fs::path& dir : {env.data_home / "lutris/games", env.config_home / "lutris/games",
                              flatpak / "data/lutris/games", flatpak / "config/lutris/games"}) {
    for (const fs::path& file : Entries(dir, ".yml")) {
      if (const std::optional<YAML::Node> game = ReadYaml(file)) {
        if (const auto prefix = ScalarAt(*game, {"game", "prefix"})) out.Offer(*prefix, "Lutris", file);
      }
    }
  }
  out.OfferEach(env.home / "Games", "Lutris");
}

// Bottles: every bottle is a prefix, under its data folder or the custom
// path its data.yml names.
void Bottles(const Environment& env, Collector& out) {
  const fs::path flatpak = env.home / ".var/app/com.usebottles.bottles/data/bottles";
  for (const fs::path& data : {env.data_home / "bottles", flatpak}) {
    out.OfferEach(data / "bottles", "Bottles");
    if (const std::optional<YAML::Node> settings = ReadYaml(data / "data.yml")) {
      if (const auto custom = ScalarAt(*settings, {"custom_bottles_path"})) {
        if (custom->starts_with("/")) out.OfferEach(fs::path(*custom), "Bottles");
      }
    }
  }
}

// Heroic: "winePrefix" in each game's settings; its defaults under
// ~/Games/Heroic/Prefixes (newer versions one level down, in default/).
void Heroic(const Environment& env, Collector& out) {
  const fs::path flatpak = env.home / ".var/app/com.heroicgameslauncher.hgl/config/heroic";
  for (const fs::path& dir : {env.config_home / "heroic/GamesConfig", flatpak / "GamesConfig"}) {
    for (const fs::path& file : Entries(dir, ".json")) {
      const std::optional<std::string> text = ReadLauncherFile(file);
      if (!text) continue;
      const nlohmann::json settings = nlohmann::json::parse(*text, nullptr, false);
      if (!settings.is_object()) continue;  // malformed too
      for (const auto& [app, game] : settings.items()) {
        if (!game.is_object()) continue;
        const auto prefix = game.find("winePrefix");
        if (prefix != game.end() && prefix->is_string()) {
          out.Offer(prefix->get_ref<const std::string&>(), "Heroic", file);
        }
      }
    }
  }
  out.OfferEach(env.home / "Games/Heroic/Prefixes", "Heroic");
  out.OfferEach(env.home / "Games/Heroic/Prefixes/default", "Heroic");
}

// Steam: a prefix per game (and per non-Steam game added to it) in
// compatdata of every library: the installs' own and those their
// libraryfolders.vdf lists.
void Steam(const Environment& env, Collector& out) {
  std::vector<fs::path> libraries;
  std::set<fs::path> seen;
  auto add = [&](const fs::path& library) {
    std::error_code ec;
    const fs::path real = fs::canonical(library, ec);
    if (!ec && seen.insert(real).second) libraries.push_back(library);
  };
  for (const fs::path& install :
       {env.home / ".steam/steam", env.data_home / "Steam",
        env.home / ".var/app/com.valvesoftware.Steam/.local/share/Steam"}) {
    add(install);
    const std::optional<std::string> text = ReadLauncherFile(install / "steamapps/libraryfolders.vdf");
    if (!text) continue;
    if (const auto root = ParseKeyValues(*text)) {
      for (const std::string& path : SteamLibraryPaths(*root)) {
        if (path.starts_with("/")) add(path);
      }
    }
  }
  for (const fs::path& library : libraries) {
    const fs::path compatdata = library / "steamapps/compatdata";
    for (const fs::path& game : Entries(compatdata)) out.Offer((game / "pfx").native(), "Steam", compatdata);
  }
}

}  // namespace

std::vector<LauncherPrefix> LauncherPrefixes(const Environment& env) {
  // Every launcher keeps its files under the home folder.
  if (env.home.empty()) return {};
  Collector out(env);
  Lutris(env, out);
  Bottles(env, out);
  Heroic(env, out);
  Steam(env, out);
  out.OfferEach(env.home / ".PlayOnLinux/wineprefix", "PlayOnLinux");
  out.OfferEach(env.data_home / "wineprefixes", "winetricks");
  return out.Take();
}

}  // namespace cgdata::wine
