#include "cgdata/platform/linux/probe.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace cgdata::wine {

namespace fs = std::filesystem;

bool Found::owned() const { return handle && st.st_uid == ::getuid(); }

Found Probe(const fs::path& name, int at) {
  Found found;
  found.handle = Descriptor(::openat(at < 0 ? AT_FDCWD : at, name.c_str(), O_PATH | O_CLOEXEC));
  if (!found.handle || ::fstat(found.handle.get(), &found.st) != 0) {
    found.error = errno;
    found.handle = Descriptor();
  }
  return found;
}

Found Probe(const fs::path& name, const Found& at) {
  if (!at.handle) {
    Found none;
    none.error = at.error;
    return none;
  }
  return Probe(name, at.handle.get());
}

int OpenToRead(const Found& found, const fs::path& name, int at) {
  if (!found.regular()) {
    errno = found.handle ? ENXIO : found.error;
    return -1;
  }
  return ReopenRegularFile(found.handle.get(), at < 0 ? AT_FDCWD : at, name, found.st, O_RDONLY);
}

std::optional<std::string> ReadWhole(const Found& found, const fs::path& name, std::size_t max_bytes,
                                     int at) {
  if (!found.regular() || static_cast<std::uintmax_t>(found.st.st_size) > max_bytes) return std::nullopt;
  const Descriptor fd(OpenToRead(found, name, at));
  if (!fd) return std::nullopt;
  // The size found may have changed since: read one byte past the limit to
  // see a file that has grown beyond it.
  std::string content(max_bytes + 1, '\0');
  std::size_t size = 0;
  while (size < content.size()) {
    const ssize_t n = ::read(fd.get(), content.data() + size, content.size() - size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    size += static_cast<std::size_t>(n);
  }
  if (size > max_bytes) return std::nullopt;
  content.resize(size);
  return content;
}

Listing OpenListing(const Found& folder) {
  Listing listing(nullptr, ::closedir);
  if (!folder.folder()) return listing;
  // An O_PATH descriptor cannot be listed; "." below it is that folder.
  const int fd = ::openat(folder.handle.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return listing;
  listing.reset(::fdopendir(fd));
  if (!listing) ::close(fd);
  return listing;
}

std::vector<std::string> ListFolder(const Found& folder, std::size_t max_names) {
  std::vector<std::string> names;
  const Listing listing = OpenListing(folder);
  if (!listing) return names;
  while (names.size() < max_names) {
    const dirent* entry = ::readdir(listing.get());
    if (!entry) break;
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace cgdata::wine
