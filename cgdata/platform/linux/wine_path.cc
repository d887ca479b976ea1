#include "cgdata/platform/linux/wine_path.h"

#include <dirent.h>
#include <sys/stat.h>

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

// Splits at separators, dropping empty and "." components and applying
// ".." without climbing above the start.
void Append(std::vector<std::string>& names, std::string_view rest) {
  std::size_t i = 0;
  while (i < rest.size()) {
    while (i < rest.size() && IsSeparator(rest[i])) ++i;
    std::size_t end = i;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    const std::string_view name = rest.substr(i, end - i);
    i = end;
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      if (!names.empty()) names.pop_back();
      continue;
    }
    names.emplace_back(name);
  }
}

bool Exists(const fs::path& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0;
}

// The entry of dir whose name equals name ignoring case, if any; the
// smallest such name when several do, so the choice does not depend on
// the order the directory lists them in. The folder is found out before it
// is opened, as anything the program reads.
std::optional<std::string> MatchIgnoringCase(const fs::path& dir, const std::string& name) {
  const Listing handle = OpenListing(Probe(dir));
  if (!handle) return std::nullopt;
  std::optional<std::string> best;
  while (const dirent* entry = ::readdir(handle.get())) {
    const std::string_view candidate = entry->d_name;
    if (candidate == "." || candidate == "..") continue;
    if (NamesEqualIgnoringCase(candidate, name) && (!best || candidate < *best)) {
      best = std::string(candidate);
    }
  }
  return best;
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

}  // namespace

bool NamesEqualIgnoringCase(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (FoldCase(NextCodePoint(a, i)) != FoldCase(NextCodePoint(b, j))) return false;
  }
  return i == a.size() && j == b.size();
}

MappedPath MapWindowsPath(std::string_view windows_path, const fs::path& prefix,
                          const fs::path& cwd) {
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

  fs::path root;
  std::vector<std::string> names;
  std::string_view rest = windows_path;
  const bool has_drive = rest.size() >= 2 && rest[1] == ':' &&
                         ((rest[0] >= 'A' && rest[0] <= 'Z') || (rest[0] >= 'a' && rest[0] <= 'z'));
  if (has_drive) {
    const char letter = static_cast<char>(rest[0] | 0x20);
    const fs::path link = prefix / "dosdevices" / std::string{letter, ':'};
    MappedPath mapped;
    if (!Exists(link)) {
      mapped.status = MappedPath::Status::kMissing;
      mapped.unix_path = link;
      mapped.problem = PathProblem::kNoSuchDrive;
      mapped.drive = static_cast<char>(letter - 0x20);
      return mapped;
    }
    std::error_code ec;
    root = fs::canonical(link, ec);
    if (ec) root = link;
    // "C:name" is relative to the drive's current folder, which for a
    // program that has not changed it is the drive's root.
    rest.remove_prefix(2);
  } else if (!rest.empty() && IsSeparator(rest[0])) {
    return Unusable(PathProblem::kNoDrive);
  } else {
    root = cwd;
  }
  Append(names, rest);

  MappedPath mapped;
  bool found = false;
  mapped.unix_path = LookUp(root, names, found);
  mapped.status = found ? MappedPath::Status::kFound : MappedPath::Status::kMissing;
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
