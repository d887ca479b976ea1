#include "cgdata/platform/linux/descriptor.h"

#include <fcntl.h>

#include <cerrno>
#include <string>

namespace cgdata::wine {

int ReopenRegularFile(int probe, int at, const std::filesystem::path& name, const struct stat& expected,
                      int flags) {
  const std::string proc = "/proc/self/fd/" + std::to_string(probe);
  int fd = ::open(proc.c_str(), flags | O_CLOEXEC | O_NOCTTY);
  if (fd >= 0 || errno != ENOENT) return fd;
  fd = ::openat(at, name.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_dev != expected.st_dev ||
      st.st_ino != expected.st_ino) {
    ::close(fd);
    errno = ENXIO;
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

}  // namespace cgdata::wine
