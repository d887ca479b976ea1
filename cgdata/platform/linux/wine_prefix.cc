#include "cgdata/platform/linux/wine_prefix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "cgdata/cgdata.h"
#include "cgdata/platform/codepage.h"
#include "cgdata/platform/linux/launcher_prefixes.h"
#include "cgdata/platform/linux/probe.h"
#include "cgdata/platform/linux/user_reg.h"
#include "cgdata/platform/linux/wine_files.h"
#include "cgdata/platform/linux/wine_path.h"

namespace cgdata {
namespace wine {
namespace {

namespace fs = std::filesystem;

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

// A launcher's prefix's user.reg: among many prefixes, most without the
// game, a glance for the game's name first spares parsing theirs.
class GlancingUserReg final : public Registry {
 public:
  explicit GlancingUserReg(fs::path user_reg) : file_(user_reg), user_reg_(std::move(user_reg)) {}

  RegistryQuery QueryDefaultValue(std::string_view key_path) override {
    if (key_path == kGameRegistryKeyPath && !detail::MentionsGame(user_reg_)) return {};
    return file_.QueryDefaultValue(key_path);
  }

 private:
  UserRegRegistry file_;
  fs::path user_reg_;
};

// A folder that is there and belongs to another user.
bool IsAnotherUsers(const fs::path& folder) {
  const Found found = Probe(folder);
  return found.folder() && !found.owned();
}

class WinePlaces final : public GamePlaces {
 public:
  explicit WinePlaces(Environment env) : env_(std::move(env)) {}

  Places List(Stage stage) override {
    Places places;
    switch (stage) {
      case Stage::kNamed:
        // As Wine: never a prefix relative to wherever the program starts.
        // One not made yet is Wine's to make.
        if (env_.wineprefix) {
          const PlaceOrigin origin{PlaceSource::kWinePrefix, "", ""};
          if (!env_.wineprefix->starts_with('/')) {
            places.refused.push_back({*env_.wineprefix, origin, PathProblem::kRelativeWinePrefix});
          } else if (IsAnotherUsers(*env_.wineprefix)) {
            places.refused.push_back({*env_.wineprefix, origin, PathProblem::kNotOwnPrefix});
          } else {
            places.usable.push_back({*env_.wineprefix, origin});
          }
        }
        break;
      case Stage::kDefault: {
        const PlaceOrigin origin{PlaceSource::kDefaultPrefix, "", ""};
        const fs::path prefix = env_.home / ".wine";
        if (env_.home.empty()) {
          places.refused.push_back({"", origin, PathProblem::kNoHome});
        } else if (!env_.home.is_absolute()) {
          places.refused.push_back({env_.home.native(), origin, PathProblem::kRelativeHome});
        } else if (IsAnotherUsers(prefix)) {
          places.refused.push_back({prefix.native(), origin, PathProblem::kNotOwnPrefix});
        } else {
          places.usable.push_back({prefix.native(), origin});
        }
        break;
      }
      case Stage::kLaunchers: {
        places = FindLauncherPrefixes(env_);
        break;
      }
    }
    return places;
  }

  std::unique_ptr<Registry> OpenRegistry(const GamePlace& place) override {
    const fs::path user_reg = fs::path(place.prefix) / "user.reg";
    if (place.origin.source != PlaceSource::kLauncher) return std::make_unique<UserRegRegistry>(user_reg);
    return std::make_unique<GlancingUserReg>(user_reg);
  }

  // Looked up as the write looks it up (wine_files.cc), from the prefix
  // held now: a file the write would refuse has no time here.
  std::optional<FileTime> ModificationTime(const GamePlace& place, const CgFilePath& path) override {
    const std::optional<std::string> name = Cp932ToUtf8(path.bytes());
    if (!name) return std::nullopt;
    bool others = false;
    const HeldFolder prefix = HoldPrefix(place.prefix, others);
    const MappedPath mapped = MapWindowsPath(*name, prefix, HoldCurrentFolder());
    if (others || mapped.status != MappedPath::Status::kFound || !S_ISREG(mapped.st.st_mode)) {
      return std::nullopt;
    }
    return FileTime{mapped.st.st_mtim.tv_sec, mapped.st.st_mtim.tv_nsec};
  }

  std::unique_ptr<FileAccess> OpenFiles(const GamePlace& place) override {
    return OpenPrefixFiles(place.prefix);
  }
  std::unique_ptr<FileAccess> OpenFiles(const RefusedPlace& refused) override {
    return RefusingFiles(refused.reason, refused.prefix);
  }

 private:
  Environment env_;
};

}  // namespace

// Wine writes the ASCII letters of key names as they are, so a user.reg
// without the word holds no key of the game's; looking for one letter with
// memchr keeps this near the speed of the read itself, where parsing every
// line of every launcher's prefix would not be. The bytes kept from one
// read stand just ahead of the next, for a word split between the two.
// The file is opened as the reader opens it; one it refuses is passed over.
bool detail::MentionsGame(const fs::path& user_reg, std::size_t read_size) {
  Descriptor fd;
  try {
    fd = OpenUserReg(user_reg);
  } catch (const ERegistryException&) {
    return false;
  }
  if (!fd) return false;
  constexpr std::size_t kKeep = kGameWord.size() - 1;
  constexpr std::size_t kRare = kGameWord.find('y');
  std::vector<char> buffer(kKeep + std::max<std::size_t>(read_size, 1));
  char* const read_at = buffer.data() + kKeep;
  std::size_t kept = 0;
  bool found = false;
  while (!found) {
    const ssize_t n = ::read(fd.get(), read_at, buffer.size() - kKeep);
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
  return found;
}

std::unique_ptr<GamePlaces> OpenWinePlaces(Environment env) {
  return std::make_unique<WinePlaces>(std::move(env));
}

}  // namespace wine

std::unique_ptr<GamePlaces> OpenSystemPlaces() {
  return wine::OpenWinePlaces(wine::Environment::FromProcess());
}

}  // namespace cgdata
