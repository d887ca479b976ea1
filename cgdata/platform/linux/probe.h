// How the prefix search looks at the disk. Any name it reads may be a FIFO,
// a device or a link to one, or belong to another user: each is first found
// out through an O_PATH descriptor, which opens nothing, and only a regular
// file or a folder is then opened, through that same descriptor.
#pragma once

#include <dirent.h>
#include <sys/stat.h>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cgdata/platform/linux/descriptor.h"

namespace cgdata::wine {

// What a name is, links followed as an open would follow them.
struct Found {
  Descriptor handle;  // O_PATH; invalid when the name could not be found
  struct stat st {};
  int error = 0;  // errno, when handle is invalid

  bool folder() const { return handle && S_ISDIR(st.st_mode); }
  bool regular() const { return handle && S_ISREG(st.st_mode); }
  // As Wine takes a prefix (dlls/ntdll/unix/server.c, setup_config_dir:
  // "'%s' is not owned by you"): the folder's owner must be this user.
  bool owned() const;
};

// name relative to the folder at, or to the current folder with at < 0
// (absolute names need no at).
Found Probe(const std::filesystem::path& name, int at = -1);
Found Probe(const std::filesystem::path& name, const Found& at);

// A descriptor for reading the regular file found (-1 and errno when it is
// not one, or cannot be read). Reopened through /proc, so it is that very
// file; without /proc, the name is opened again non-blocking and must turn
// out to be the same file.
int OpenToRead(const Found& found, const std::filesystem::path& name, int at = -1);

// The whole content of found, a regular file, when it holds at most
// max_bytes.
std::optional<std::string> ReadWhole(const Found& found, const std::filesystem::path& name,
                                     std::size_t max_bytes, int at = -1);

using Listing = std::unique_ptr<DIR, int (*)(DIR*)>;
// The folder found, opened to be listed; empty when it is not a folder.
Listing OpenListing(const Found& folder);

// The names in the folder found, "." and ".." left out, at most max_names
// of them in the order the file system lists them; sorted. Reading stops
// at max_names, so that a folder's size never costs more than that.
std::vector<std::string> ListFolder(const Found& folder, std::size_t max_names);

}  // namespace cgdata::wine
