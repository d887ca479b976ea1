// A file descriptor owned by one object, and the one way the Linux layer
// opens a name it has first found out through an O_PATH descriptor: the
// file search and the write both look before they open, so that a FIFO, a
// device or a file swapped in between is never opened.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace cgdata::wine {

class Descriptor {
 public:
  explicit Descriptor(int fd = -1) noexcept : fd_(fd) {}
  ~Descriptor() { reset(); }
  Descriptor(Descriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      reset(other.fd_);
      other.fd_ = -1;
    }
    return *this;
  }
  int get() const noexcept { return fd_; }
  explicit operator bool() const noexcept { return fd_ >= 0; }
  void reset(int fd = -1) noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

// Opens the regular file that probe (an O_PATH descriptor, fstat'ed as
// expected) names, with flags. Going through /proc reopens that very inode,
// so nothing can be swapped in between the look and the open; without
// /proc, name (relative to the folder at, or to the current one with
// AT_FDCWD) is opened again non-blocking and must turn out to be the same
// regular file. -1 with errno when it cannot be opened.
int ReopenRegularFile(int probe, int at, const std::filesystem::path& name, const struct stat& expected,
                      int flags);

}  // namespace cgdata::wine
