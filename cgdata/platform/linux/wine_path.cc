#include "cgdata/platform/linux/wine_path.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "cgdata/platform/linux/probe.h"
#include "cgdata/unicode.h"
#include "wine_case_table.h"

namespace cgdata::wine {
namespace {

namespace fs = std::filesystem;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Upper case as Wine folds file names: each UTF-16 unit through the
// Unicode data's simple mapping, built into the program so that the
// locale it runs in makes no difference.
char32_t FoldCase(char32_t c) {
  if (c > 0xFFFF) return c;
  const unsigned page = case_table::kPageOf[c >> 8];
  return page == 0 ? c : case_table::kUpper[page - 1][c & 0xFF];
}

// A name's components after the root as Wine's ntdll leaves them
// (dlls/ntdll/path.c, collapse_path; tried with Wine 8.0): "/" and "\"
// alike and runs of them one; "." dropped; ".." takes the one before off,
// never climbing above the start; a component with a separator after it
// loses its one last dot ("Game.\" is "Game\", "Game..\" is "Game.\");
// and the name's end loses all its trailing dots and spaces. Spaces before
// a separator stay: "Game \" names "Game ". Wine's lookup then refuses a
// ".." that was left (from "...\") and the characters no Windows file name
// has (dlls/ntdll/unix/file.c, lookup_unix_name): false for those.
bool Collapse(std::vector<std::string>& names, std::string_view rest) {
  std::size_t i = 0;
  bool ends_with_separator = false;
  while (i < rest.size()) {
    while (i < rest.size() && IsSeparator(rest[i])) ++i;
    std::size_t end = i;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    std::string name(rest.substr(i, end - i));
    const bool separator_follows = end < rest.size();
    i = end;
    if (name.empty()) continue;
    ends_with_separator = separator_follows;
    if (name == ".") continue;
    if (name == "..") {
      if (!names.empty()) names.pop_back();
      continue;
    }
    if (separator_follows && name.back() == '.') name.pop_back();
    names.push_back(std::move(name));
  }
  if (!ends_with_separator && !names.empty()) {
    std::string& last = names.back();
    while (!last.empty() && (last.back() == '.' || last.back() == ' ')) last.pop_back();
    if (last.empty()) names.pop_back();
  }
  for (const std::string& name : names) {
    if (name == "..") return false;
    for (const char c : name) {
      const bool control = static_cast<unsigned char>(c) < 0x20;
      if (control || std::string_view("*?<>|\"").find(c) != std::string_view::npos) return false;
    }
  }
  return true;
}

bool Exists(const fs::path& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0;
}

// The entry of the listing whose name equals name ignoring case, if any;
// the smallest such name when several do, so the choice does not depend on
// the order the directory lists them in.
std::optional<std::string> MatchIgnoringCase(const Listing& listing, const std::string& name) {
  if (!listing) return std::nullopt;
  std::optional<std::string> best;
  while (const dirent* entry = ::readdir(listing.get())) {
    const std::string_view candidate = entry->d_name;
    if (candidate == "." || candidate == "..") continue;
    if (NamesEqualIgnoringCase(candidate, name) && (!best || candidate < *best)) {
      best = std::string(candidate);
    }
  }
  return best;
}

// The same in the folder dir, found out before it is opened, as anything
// the program reads.
std::optional<std::string> MatchIgnoringCase(const fs::path& dir, const std::string& name) {
  return MatchIgnoringCase(OpenListing(Probe(dir)), name);
}

// Each of names below root, exactly first and then ignoring case; once
// one is missing, the rest as written.
fs::path LookUp(fs::path current, const std::vector<std::string>& names, bool& found) {
  found = true;
  for (const std::string& name : names) {
    if (found) {
      if (Exists(current / name)) {
        current /= name;
        continue;
      }
      if (const auto match = MatchIgnoringCase(current, name)) {
        current /= *match;
        continue;
      }
      found = false;
    }
    current /= name;
  }
  return current;
}

MappedPath Unusable(PathProblem problem) {
  MappedPath mapped;
  mapped.status = MappedPath::Status::kUnusable;
  mapped.problem = problem;
  return mapped;
}

// What a lookup has reached: a name held (O_PATH), what it is, its name for
// people, and how deep below the prefix it lies (-1: outside the prefix,
// where a folder's owner is not asked).
struct Spot {
  Descriptor fd;
  struct stat st {};
  fs::path shown;
  int depth = -1;
};

Descriptor Dup(const Descriptor& fd) { return Descriptor(::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0)); }

// The player's own, or root's: the only owners whose links are followed and
// whose folders inside the prefix are entered.
bool Trusted(const struct stat& st) { return st.st_uid == ::geteuid() || st.st_uid == 0; }

std::optional<Spot> Hold(Descriptor fd, fs::path shown, int depth) {
  Spot spot;
  if (!fd || ::fstat(fd.get(), &spot.st) != 0) return std::nullopt;
  spot.fd = std::move(fd);
  spot.shown = std::move(shown);
  spot.depth = depth;
  return spot;
}

Listing ListingOf(const Descriptor& folder) {
  Listing listing(nullptr, ::closedir);
  const int fd = ::openat(folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return listing;
  listing.reset(::fdopendir(fd));
  if (!listing) ::close(fd);
  return listing;
}

// Names looked up one at a time from a held folder, never through a path
// that could be swapped: each is opened without following (O_PATH |
// O_NOFOLLOW), and a link is read and followed here, so that its owner is
// known first. The rule is the kernel's protected_symlinks one
// (fs/namei.c, may_follow_link) made stricter for shared disks: there a
// link is followed when its owner is the follower, or the owner of a
// folder that is not sticky and writable by all; here, in every folder,
// only when it is the player's or root's, since the disk's folders are
// writable by all without the sticky bit and may be the other user's.
class Walk {
 public:
  explicit Walk(MappedPath& out) : out_(out) {}

  // What name in at names, links followed; nothing when the walk stops,
  // with out_ saying why. A folder inside the prefix must be trusted; one
  // is needed unless this is the last name.
  std::optional<Spot> Enter(const Spot& at, const std::string& name, bool need_folder) {
    if (name == "..") {
      return Found(Hold(Descriptor(::openat(at.fd.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC)),
                        at.shown.has_relative_path() ? at.shown.parent_path() : at.shown,
                        at.depth <= 0 ? -1 : at.depth - 1));
    }
    std::optional<Spot> spot =
        Found(Hold(Descriptor(::openat(at.fd.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC)),
                   at.shown / name, at.depth < 0 ? -1 : at.depth + 1));
    if (!spot) return std::nullopt;
    if (S_ISLNK(spot->st.st_mode)) return Follow(at, std::move(*spot), need_folder);
    if (S_ISDIR(spot->st.st_mode)) {
      if (spot->depth >= 1 && !Trusted(spot->st)) return Refuse(PathProblem::kForeignFolder, spot->shown);
    } else if (need_folder) {
      return Fail(ENOTDIR);
    }
    return spot;
  }

 private:
  std::optional<Spot> Found(std::optional<Spot> spot) {
    if (!spot) return Fail(errno);
    return spot;
  }

  // What the link in dir names. A target that is absolute starts from the
  // system's root, outside the prefix.
  std::optional<Spot> Follow(const Spot& dir, Spot link, bool need_folder) {
    if (!Trusted(link.st)) return Refuse(PathProblem::kForeignLink, link.shown);
    if (++links_ > kMaxLinks) return Fail(ELOOP);
    char target[PATH_MAX];
    const ssize_t size = ::readlinkat(link.fd.get(), "", target, sizeof target);
    if (size < 0) return Fail(errno);
    if (size == 0) return Fail(ENOENT);
    if (static_cast<std::size_t>(size) == sizeof target) return Fail(ENAMETOOLONG);
    const std::string_view text(target, static_cast<std::size_t>(size));
    std::optional<Spot> at = text.front() == '/'
                                 ? Hold(Descriptor(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC)), "/", -1)
                                 : Hold(Dup(dir.fd), dir.shown, dir.depth);
    if (!at) return Fail(errno);
    std::vector<std::string> names;
    for (std::size_t i = 0; i < text.size();) {
      std::size_t end = text.find('/', i);
      if (end == std::string_view::npos) end = text.size();
      if (end > i && text.substr(i, end - i) != ".") names.emplace_back(text.substr(i, end - i));
      i = end + 1;
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
      at = Enter(*at, names[i], need_folder || i + 1 < names.size());
      if (!at) return std::nullopt;
    }
    if (names.empty() && need_folder && !S_ISDIR(at->st.st_mode)) return Fail(ENOTDIR);
    return at;
  }

  std::optional<Spot> Fail(int error) {
    const bool missing = error == ENOENT || error == ENOTDIR;
    out_.status = missing ? MappedPath::Status::kMissing : MappedPath::Status::kFailed;
    out_.error = error;
    return std::nullopt;
  }

  std::optional<Spot> Refuse(PathProblem problem, const fs::path& what) {
    out_.status = MappedPath::Status::kRefused;
    out_.problem = problem;
    out_.subject = what.native();
    return std::nullopt;
  }

  MappedPath& out_;
  int links_ = 0;
};

}  // namespace

bool NamesEqualIgnoringCase(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (FoldCase(NextCodePoint(a, i)) != FoldCase(NextCodePoint(b, j))) return false;
  }
  return i == a.size() && j == b.size();
}

HeldFolder HoldFolder(const fs::path& path) {
  return {Descriptor(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)), path};
}

HeldFolder HoldCurrentFolder() {
  std::error_code ec;
  fs::path shown = fs::current_path(ec);
  return {Descriptor(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC)), ec ? fs::path(".") : std::move(shown)};
}

HeldFolder HoldPrefix(const fs::path& prefix, bool& others) {
  Found found = Probe(prefix);
  others = found.handle && !found.owned();
  if (!found.folder() || others) return {Descriptor(), prefix};
  return {std::move(found.handle), prefix};
}

MappedPath MapWindowsPath(std::string_view windows_path, const HeldFolder& prefix, const HeldFolder& cwd) {
  // A Windows name ends at its first NUL; the file system would see only
  // the part before one, so a name with NUL inside names no file.
  if (windows_path.find('\0') != std::string_view::npos) {
    return Unusable(PathProblem::kNul);
  }
  if (windows_path.size() >= 2 && IsSeparator(windows_path[0]) && IsSeparator(windows_path[1])) {
    if (windows_path.size() >= 3 && (windows_path[2] == '.' || windows_path[2] == '?')) {
      return Unusable(PathProblem::kDevice);
    }
    return Unusable(PathProblem::kNetwork);
  }

  std::string_view rest = windows_path;
  const bool has_drive = rest.size() >= 2 && rest[1] == ':' &&
                         ((rest[0] >= 'A' && rest[0] <= 'Z') || (rest[0] >= 'a' && rest[0] <= 'z'));
  const char letter = has_drive ? static_cast<char>(rest[0] | 0x20) : 0;
  // "C:name" is relative to the drive's current folder, which for a
  // program that has not changed it is the drive's root.
  if (has_drive) rest.remove_prefix(2);
  if (!has_drive && !rest.empty() && IsSeparator(rest[0])) return Unusable(PathProblem::kNoDrive);
  std::vector<std::string> names;
  if (!Collapse(names, rest)) return Unusable(PathProblem::kInvalidName);

  MappedPath mapped;
  Walk walk(mapped);
  std::optional<Spot> at;
  if (has_drive) {
    const std::string drive{letter, ':'};
    if (std::optional<Spot> held = Hold(prefix.fd ? Dup(prefix.fd) : Descriptor(), prefix.shown, 0)) {
      if (std::optional<Spot> devices = walk.Enter(*held, "dosdevices", true)) {
        at = walk.Enter(*devices, drive, true);
      }
    }
    if (!at && mapped.status != MappedPath::Status::kRefused && mapped.status != MappedPath::Status::kFailed) {
      mapped.status = MappedPath::Status::kMissing;
      mapped.unix_path = prefix.shown / "dosdevices" / drive;
      mapped.problem = PathProblem::kNoSuchDrive;
      mapped.drive = static_cast<char>(letter - 0x20);
      return mapped;
    }
  } else {
    at = Hold(cwd.fd ? Dup(cwd.fd) : Descriptor(), cwd.shown, -1);
  }
  // Where the walk stops, the name as it would go on, for people.
  if (!at) {
    if (mapped.status == MappedPath::Status::kUnusable) mapped.status = MappedPath::Status::kMissing;
    mapped.unix_path = has_drive ? prefix.shown / "dosdevices" / std::string{letter, ':'} : cwd.shown;
    for (const std::string& name : names) mapped.unix_path /= name;
    return mapped;
  }

  for (std::size_t i = 0; i < names.size(); ++i) {
    std::string name = names[i];
    // Exactly first, links followed, as Wine tries a name before it lists
    // the folder (dlls/ntdll/unix/file.c, find_file_in_dir).
    struct stat st;
    if (::fstatat(at->fd.get(), name.c_str(), &st, 0) != 0) {
      if (std::optional<std::string> match = MatchIgnoringCase(ListingOf(at->fd), name)) {
        name = std::move(*match);
      }
    }
    const bool last = i + 1 == names.size();
    if (last) {
      mapped.folder = Dup(at->fd);
      mapped.name = name;
    }
    const fs::path shown = at->shown / name;
    at = walk.Enter(*at, name, !last);
    if (!at) {
      mapped.unix_path = shown;
      for (std::size_t j = i + 1; j < names.size(); ++j) mapped.unix_path /= names[j];
      mapped.folder = Descriptor();
      return mapped;
    }
    mapped.unix_path = last ? shown : at->shown;
  }
  if (names.empty()) {
    mapped.folder = Dup(at->fd);
    mapped.name.assign(1, '.');
    mapped.unix_path = at->shown;
  }
  mapped.status = MappedPath::Status::kFound;
  mapped.target = std::move(at->fd);
  mapped.st = at->st;
  return mapped;
}

fs::path FindIgnoringCase(const fs::path& unix_path) {
  if (!unix_path.is_absolute()) return unix_path;
  std::vector<std::string> names;
  for (const fs::path& part : unix_path.relative_path()) {
    if (!part.empty()) names.push_back(part.string());
  }
  bool found = false;
  return LookUp(unix_path.root_path(), names, found);
}

}  // namespace cgdata::wine
