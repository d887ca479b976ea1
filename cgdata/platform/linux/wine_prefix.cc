#include "cgdata/platform/linux/wine_prefix.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "cgdata/cgdata.h"
#include "cgdata/codepage.h"
#include "cgdata/platform/linux/search_files.h"
#include "cgdata/platform/linux/user_reg.h"
#include "cgdata/platform/linux/wine_path.h"

namespace cgdata {
namespace wine {
namespace {

namespace fs = std::filesystem;

std::string_view GameKey() {
  std::string_view key = kGameRegistryKey;
  if (key.starts_with('\\')) key.remove_prefix(1);
  return key;
}

// The XDG base directory variable when absolute (relative ones are to be
// ignored), else its default under home.
fs::path XdgDir(const char* variable, const fs::path& home, const char* fallback) {
  const char* value = std::getenv(variable);
  if (value && value[0] == '/') return value;
  return home.empty() ? fs::path() : home / fallback;
}

// The word of the game's key that every user.reg holding it spells out.
constexpr std::string_view kGameWord = "bramblyne";
static_assert(kGameRegistryKey.find("\\Bramblyne\\") != std::string_view::npos);

bool EqualsIgnoringAsciiCase(const char* text, std::string_view lower) {
  for (const char c : lower) {
    const auto b = static_cast<unsigned char>(*text++);
    if ((b >= 'A' && b <= 'Z' ? b | 0x20 : b) != static_cast<unsigned char>(c)) return false;
  }
  return true;
}

// The game's default value in a prefix's user.reg, or nothing when that
// file cannot be read. Among many prefixes, most without the game, a
// glance for the game's name first spares parsing theirs.
std::optional<RegistryQuery> GameValueIn(const fs::path& prefix, posix::PageBuffer* glance) {
  if (glance && !detail::MentionsGame(prefix / "user.reg", *glance)) return RegistryQuery{};
  try {
    return UserRegRegistry(prefix / "user.reg").QueryDefaultValue(GameKey());
  } catch (const ERegistryException&) {
    return std::nullopt;
  }
}

bool HoldsGameKey(const std::optional<RegistryQuery>& value) {
  return value && value->outcome != RegistryQuery::Outcome::kNoValue;
}

// Answers the game's key with a value already read.
class KnownValue final : public Registry {
 public:
  explicit KnownValue(const RegistryQuery& value) : value_(value) {}
  RegistryQuery QueryDefaultValue(std::string_view) override { return value_; }

 private:
  const RegistryQuery& value_;
};

// When the CG data file that value names in prefix was last modified, if
// it is there.
std::optional<timespec> CgFileTime(const fs::path& prefix, const RegistryQuery& value,
                                   const fs::path& cwd) {
  CgFilePath path;
  try {
    KnownValue registry(value);
    path = ResolveCgFilePath(registry);
  } catch (const ERegistryException&) {
    return std::nullopt;
  }
  if (!path.usable()) return std::nullopt;
  const std::optional<std::string> name = Cp932ToUtf8(path.bytes());
  if (!name) return std::nullopt;
  const MappedPath mapped = MapWindowsPath(*name, prefix, cwd);
  struct stat st;
  if (mapped.status != MappedPath::Status::kFound || ::stat(mapped.unix_path.c_str(), &st) != 0 ||
      !S_ISREG(st.st_mode)) {
    return std::nullopt;
  }
  return st.st_mtim;
}

bool Later(const timespec& a, const timespec& b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

// The chosen prefix's user.reg, with the game's value as the search read it.
class PrefixRegistry final : public Registry {
 public:
  explicit PrefixRegistry(GamePrefix found)
      : file_(found.prefix / "user.reg"), refused_(found.prefix.empty()),
        game_value_(std::move(found.game_value)) {}

  RegistryQuery QueryDefaultValue(std::string_view key_path) override {
    if (refused_) return {};
    if (game_value_ && key_path == GameKey()) return *game_value_;
    return file_.QueryDefaultValue(key_path);
  }

 private:
  UserRegRegistry file_;
  bool refused_;
  std::optional<RegistryQuery> game_value_;
};

class WinePlatform final : public Platform {
 public:
  explicit WinePlatform(Environment env) : env_(std::move(env)) {}

  Registry& registry() override {
    Locate();
    return *registry_;
  }
  const FileAccess& files() override {
    Locate();
    return files_;
  }

 private:
  void Locate() {
    if (registry_) return;
    GamePrefix found = FindGamePrefix(env_);
    files_.wine_prefix = found.prefix;
    files_.refusal = found.refusal;
    files_.refused_prefix = found.refused_prefix;
    registry_ = std::make_unique<PrefixRegistry>(std::move(found));
  }

  Environment env_;
  std::unique_ptr<Registry> registry_;
  FileAccess files_;
};

}  // namespace

// Wine writes the ASCII letters of key names as they are, so a user.reg
// without the word holds no key of the game's; looking for one letter with
// memchr keeps this near the speed of the read itself, where parsing every
// line of every launcher's prefix would not be. Each read lands at
// kGlanceReadAt, the bytes kept from the one before just ahead of it.
// Only a regular file is opened.
bool detail::MentionsGame(const fs::path& user_reg, posix::PageBuffer& buffer) {
  const int fd = OpenToRead(Probe(user_reg), user_reg);
  if (fd < 0) return false;
  constexpr std::size_t kKeep = kGameWord.size() - 1;  // a word split between two reads
  static_assert(kKeep <= kGlanceReadAt);
  constexpr std::size_t kRare = kGameWord.find('y');
  if (buffer.size() < kMinGlanceBuffer) buffer = posix::PageBuffer(kMinGlanceBuffer);
  char* const read_at = buffer.data() + kGlanceReadAt;
  std::size_t kept = 0;
  bool found = false;
  while (!found) {
    const ssize_t n = ::read(fd, read_at, buffer.size() - kGlanceReadAt);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    const char* const begin = read_at - kept;
    const std::size_t size = kept + static_cast<std::size_t>(n);
    for (const char rare : {'y', 'Y'}) {
      for (const char* at = begin + kRare; at < begin + size && !found; ++at) {
        at = static_cast<const char*>(std::memchr(at, rare, static_cast<std::size_t>(begin + size - at)));
        if (!at) break;
        const char* start = at - kRare;
        found = start + kGameWord.size() <= begin + size && EqualsIgnoringAsciiCase(start, kGameWord);
      }
    }
    kept = std::min(kKeep, size);
    std::memmove(read_at - kept, begin + size - kept, kept);
  }
  ::close(fd);
  return found;
}

Environment Environment::ForHome(fs::path home) {
  Environment env;
  env.home = std::move(home);
  if (!env.home.empty()) {
    env.data_home = env.home / ".local/share";
    env.config_home = env.home / ".config";
  }
  return env;
}

Environment Environment::FromProcess() {
  Environment env;
  if (const char* prefix = std::getenv("WINEPREFIX"); prefix && *prefix) {
    env.wineprefix = prefix;
    return env;
  }
  const char* home = std::getenv("HOME");
  if (!home || !*home) {
    const passwd* entry = getpwuid(getuid());
    home = entry ? entry->pw_dir : nullptr;
  }
  if (home) env.home = home;
  env.data_home = XdgDir("XDG_DATA_HOME", env.home, ".local/share");
  env.config_home = XdgDir("XDG_CONFIG_HOME", env.home, ".config");
  return env;
}

GamePrefix FindGamePrefix(const Environment& env) {
  GamePrefix found;
  // As Wine (dlls/ntdll/unix/loader.c, set_config_dir; server.c,
  // setup_config_dir): that prefix and no other, never one relative to
  // wherever the program happens to start, and never another user's. A
  // prefix not made yet is Wine's to make.
  if (env.wineprefix) {
    if (!env.wineprefix->starts_with('/')) {
      found.refusal = PathProblem::kRelativeWinePrefix;
      found.refused_prefix = *env.wineprefix;
      return found;
    }
    if (const Found folder = Probe(*env.wineprefix); folder.folder() && !folder.owned()) {
      found.refusal = PathProblem::kNotOwnPrefix;
      found.refused_prefix = *env.wineprefix;
      return found;
    }
    found.prefix = *env.wineprefix;
    return found;
  }
  if (env.home.empty()) {
    found.refusal = PathProblem::kNoHome;
    return found;
  }
  if (!env.home.is_absolute()) {
    found.refusal = PathProblem::kRelativeHome;
    found.refused_prefix = env.home.string();
    return found;
  }

  const fs::path default_prefix = env.home / ".wine";
  const Found default_folder = Probe(default_prefix);
  const bool default_refused = default_folder.folder() && !default_folder.owned();
  if (default_refused) {
    found.refused.push_back({default_prefix, {}, PathProblem::kNotOwnPrefix});
  } else if (std::optional<RegistryQuery> value = GameValueIn(default_prefix, nullptr); HoldsGameKey(value)) {
    found.prefix = default_prefix;
    found.game_value = std::move(value);
    return found;
  }

  std::error_code ec;
  const fs::path cwd = fs::current_path(ec);
  std::optional<GamePrefix> first;
  std::optional<timespec> newest;
  posix::PageBuffer glance(detail::kGlanceReadAt + 128 * 1024);
  LauncherSearch launchers = FindLauncherPrefixes(env);
  for (RefusedPrefix& refused : launchers.refused) found.refused.push_back(std::move(refused));
  for (const LauncherPrefix& launcher : launchers.prefixes) {
    const fs::path& prefix = launcher.prefix;
    std::optional<RegistryQuery> value = GameValueIn(prefix, &glance);
    if (!HoldsGameKey(value)) continue;
    const std::optional<timespec> time = CgFileTime(prefix, *value, cwd);
    GamePrefix candidate;
    candidate.prefix = prefix;
    candidate.game_value = std::move(value);
    if (time && (!newest || Later(*time, *newest))) {
      newest = time;
      found.prefix = candidate.prefix;
      found.game_value = candidate.game_value;
    }
    if (!first) first = std::move(candidate);
  }
  if (newest) return found;
  if (first) {
    found.prefix = std::move(first->prefix);
    found.game_value = std::move(first->game_value);
    return found;
  }
  // The game is nowhere: Wine's default prefix, where its bare name is
  // taken relative to the current folder, unless it is another user's.
  if (default_refused) {
    found.refusal = PathProblem::kNotOwnPrefix;
    found.refused_prefix = default_prefix.string();
    return found;
  }
  found.prefix = default_prefix;
  return found;
}

std::unique_ptr<Platform> OpenWinePlatform(Environment env) {
  return std::make_unique<WinePlatform>(std::move(env));
}

}  // namespace wine

std::unique_ptr<Platform> OpenSystemPlatform() {
  return wine::OpenWinePlatform(wine::Environment::FromProcess());
}

}  // namespace cgdata
