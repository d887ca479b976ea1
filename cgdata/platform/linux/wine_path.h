// Windows path names mapped to Unix names the way Wine maps them.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "cgdata/cgdata.h"
#include "cgdata/platform/linux/descriptor.h"

namespace cgdata::wine {

// A folder held open (O_PATH) from the moment it was checked, so that a
// name looked up later starts from that very folder, whatever is renamed
// or swapped above it since; with its name for people.
struct HeldFolder {
  Descriptor fd;  // invalid when there was no folder to hold
  std::filesystem::path shown;
};

// The folder path names (links followed), held; fd is invalid when it is none.
HeldFolder HoldFolder(const std::filesystem::path& path);
// The folder the program runs in.
HeldFolder HoldCurrentFolder();
// A prefix's folder, held only when it is the player's own, as Wine takes a
// prefix (probe.h, Found::owned); others is set when it is another user's.
HeldFolder HoldPrefix(const std::filesystem::path& prefix, bool& others);

// The most links one lookup follows, as the kernel counts them (ELOOP).
inline constexpr int kMaxLinks = 40;

struct MappedPath {
  enum class Status {
    kFound,     // every component exists (matched exactly or ignoring case)
    kMissing,   // a component, or the drive, does not exist
    kUnusable,  // a form the program never opens here (UNC, device, no drive root)
    kRefused,   // another user's link or folder on the way: problem and subject say which
    kFailed,    // the system refused a lookup: error
  };
  Status status = Status::kUnusable;
  // The Unix name for people: as far as it exists, the names found on disk
  // with the links on the way followed; the rest as written. Empty when
  // unusable.
  std::filesystem::path unix_path;
  // Why, unless kFound; kNone for a missing component.
  PathProblem problem = PathProblem::kNone;
  char drive = 0;       // kNoSuchDrive: the drive letter, in capitals
  std::string subject;  // kRefused: the link or folder, as unix_path names it
  int error = 0;        // kFailed: errno

  // kFound: the folder the last name is in, held; that name as it is on
  // disk; and what it names, links followed, held without being opened.
  Descriptor folder;
  std::string name;
  Descriptor target;
  struct stat st {};
};

// Maps a Windows path (UTF-8) inside a prefix as Wine does: "X:" through
// prefix/dosdevices/x:, "\" and "/" both separators, "." and ".." and the
// trailing dots and spaces taken off as Wine's ntdll takes them before the
// name reaches the file system, each component looked up exactly first and
// then ignoring case. A path without a drive is taken relative to cwd.
//
// Every name is looked up from the held folders, one component at a time,
// so nothing renamed above them since they were held redirects it. A link
// on the way is followed only when it is the player's or root's; a folder
// inside the prefix that is another user's is refused as their link is.
MappedPath MapWindowsPath(std::string_view windows_path, const HeldFolder& prefix, const HeldFolder& cwd);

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
