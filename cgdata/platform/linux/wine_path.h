// Windows path names mapped to Unix names the way Wine maps them.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "cgdata/cgdata.h"

namespace cgdata::wine {

struct MappedPath {
  enum class Status {
    kFound,     // every component exists (matched exactly or ignoring case)
    kMissing,   // a component, or the drive, does not exist
    kUnusable,  // a form the program never opens here (UNC, device, no drive root)
  };
  Status status = Status::kUnusable;
  // The Unix name: as far as it exists, the names found on disk; the rest
  // as written. Empty when unusable.
  std::filesystem::path unix_path;
  // Why, unless kFound; kNone for a missing component.
  PathProblem problem = PathProblem::kNone;
  char drive = 0;  // kNoSuchDrive: the drive letter, in capitals
};

// Maps a Windows path (UTF-8) inside a prefix: "X:" through
// prefix/dosdevices/x:, "\" and "/" both separators, "." and ".." followed
// as Windows does before the name reaches the file system, each component
// looked up exactly first and then ignoring case. A path without a drive is
// taken relative to cwd.
MappedPath MapWindowsPath(std::string_view windows_path, const std::filesystem::path& prefix,
                          const std::filesystem::path& cwd);

// An absolute Unix path as the disk spells it, each component looked up as
// MapWindowsPath does (exactly first, then ignoring case); from the first
// missing one on, as written. "." and ".." are taken as the system takes
// them.
std::filesystem::path FindIgnoringCase(const std::filesystem::path& unix_path);

// True when two names are equal ignoring case as Windows compares file
// names (simple case mapping). Bytes that are not UTF-8 (an overlong form,
// a surrogate, a stray byte) are no letters: they equal only themselves.
bool NamesEqualIgnoringCase(std::string_view a, std::string_view b);

}  // namespace cgdata::wine
