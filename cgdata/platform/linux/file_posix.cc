// The CG data file on Linux: a Windows path inside the Wine prefix, opened
// as Wine would open it, written with POSIX calls.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <utility>
#include <string>

#include "cgdata/codepage.h"
#include "cgdata/platform/file.h"
#include "cgdata/platform/linux/wine_path.h"

namespace cgdata::platform {
namespace {

namespace fs = std::filesystem;

FileOutcome Failure(WriteStatus status, std::string reason) { return {status, std::move(reason)}; }

FileOutcome FromErrno(int err, WriteStatus otherwise, std::string_view what = {}) {
  WriteStatus status = otherwise;
  switch (err) {
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
      status = WriteStatus::kNotFound;
      break;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
      status = WriteStatus::kAccessDenied;
      break;
    case EISDIR:
    case ENXIO:
    case ENODEV:
      status = WriteStatus::kNotRegularFile;
      break;
    default:
      break;
  }
  std::string reason(what);
  if (!reason.empty()) reason += ": ";
  reason += strerror(err);
  return Failure(status, std::move(reason));
}

std::string ProcFdPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Opens the file that probe (an O_PATH descriptor) names, with flags. Going
// through /proc reopens that very inode, so nothing can be swapped in
// between the check and the open; without /proc the name is opened again
// non-blocking and must turn out to be the same regular file.
int Reopen(int probe, const fs::path& name, const struct stat& expected, int flags) {
  int fd = ::open(ProcFdPath(probe).c_str(), flags | O_CLOEXEC | O_NOCTTY);
  if (fd >= 0 || errno != ENOENT) return fd;
  fd = ::open(name.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !SameFile(st, expected)) {
    ::close(fd);
    errno = ENXIO;
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Moves from into place as to unless to exists; never replaces it.
int LinkNoReplace(const fs::path& from, const fs::path& to) {
  if (::link(from.c_str(), to.c_str()) == 0) return 0;
  if (errno != EPERM && errno != EOPNOTSUPP && errno != EXDEV && errno != EMLINK) return -1;
  // Some file systems (FAT and NTFS mounts among them) have no hard links.
  return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
}

void SyncDirectory(const fs::path& dir) {
  Descriptor fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() >= 0) ::fsync(fd.get());
}

}  // namespace

struct TargetFile::Impl {
  int fd = -1;
  fs::path unix_path;
  struct stat st {};
};

TargetFile::TargetFile(const FileAccess& files) : files_(files), impl_(std::make_unique<Impl>()) {}

TargetFile::~TargetFile() {
  if (impl_->fd >= 0) ::close(impl_->fd);
}

FileOutcome TargetFile::Open(const CgFilePath& path) {
  const std::optional<std::string> name = Cp932ToUtf8(path.bytes());
  if (!path.usable() || !name) {
    return Failure(WriteStatus::kPathUnusable, "シフトJISとして読めないパスです");
  }
  if (!files_.refusal.empty()) return Failure(WriteStatus::kPathUnusable, files_.refusal);
  std::error_code ec;
  fs::path cwd = fs::current_path(ec);
  const wine::MappedPath mapped = wine::MapWindowsPath(*name, files_.wine_prefix, cwd);
  location_ = mapped.unix_path.empty() ? *name : mapped.unix_path.string();
  switch (mapped.status) {
    case wine::MappedPath::Status::kUnusable:
      return Failure(WriteStatus::kPathUnusable, mapped.reason);
    case wine::MappedPath::Status::kMissing:
      return Failure(WriteStatus::kNotFound, mapped.reason.empty() ? strerror(ENOENT) : mapped.reason);
    case wine::MappedPath::Status::kFound:
      break;
  }

  Descriptor probe(::open(mapped.unix_path.c_str(), O_PATH | O_CLOEXEC));
  if (probe.get() < 0) return FromErrno(errno, WriteStatus::kAccessDenied);
  struct stat st;
  if (::fstat(probe.get(), &st) != 0) return FromErrno(errno, WriteStatus::kAccessDenied);
  if (S_ISDIR(st.st_mode)) return Failure(WriteStatus::kNotRegularFile, "フォルダです");
  if (!S_ISREG(st.st_mode)) return Failure(WriteStatus::kNotRegularFile, "通常のファイルではありません");

  const int fd = Reopen(probe.get(), mapped.unix_path, st, O_WRONLY);
  if (fd < 0) return FromErrno(errno, WriteStatus::kAccessDenied);
  impl_->fd = fd;
  impl_->unix_path = mapped.unix_path;
  impl_->st = st;
  return {};
}

FileOutcome TargetFile::EnsureBackup(std::string& backup) {
  const fs::path bak = impl_->unix_path.string() + ".bak";
  backup = bak.string();
  struct stat existing;
  if (::lstat(bak.c_str(), &existing) == 0) return {};  // the oldest state stays
  if (errno != ENOENT) return FromErrno(errno, WriteStatus::kBackupFailed, backup + " を確かめられません");

  Descriptor source(Reopen(impl_->fd, impl_->unix_path, impl_->st, O_RDONLY));
  if (source.get() < 0) return FromErrno(errno, WriteStatus::kBackupFailed, "元のファイルを読めません");

  const fs::path dir = impl_->unix_path.parent_path();
  // Hidden, beside the file, and unique: mkostemp fills in the X's.
  fs::path temp_path = dir / ".";
  temp_path += impl_->unix_path.filename();
  temp_path += ".bak.XXXXXX";
  std::string temp_name = temp_path.string();
  Descriptor temp(::mkostemp(temp_name.data(), O_CLOEXEC));
  if (temp.get() < 0) return FromErrno(errno, WriteStatus::kBackupFailed, "一時ファイルを作れません");

  auto fail = [&](std::string_view what) {
    const int err = errno;
    ::unlink(temp_name.c_str());
    return FromErrno(err, WriteStatus::kBackupFailed, what);
  };
  ::fchmod(temp.get(), impl_->st.st_mode & 0666);

  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(source.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail("元のファイルを読めません");
    if (n == 0) break;
    if (!WriteAll(temp.get(), buffer, static_cast<std::size_t>(n))) return fail("一時ファイルに書き込めません");
  }
  if (::fsync(temp.get()) != 0) return fail("一時ファイルに書き込めません");
  if (::close(temp.release()) != 0) return fail("一時ファイルに書き込めません");
  if (LinkNoReplace(temp_name, bak) != 0 && errno != EEXIST) return fail(backup + " を置けません");
  ::unlink(temp_name.c_str());
  SyncDirectory(dir);
  return {};
}

FileOutcome TargetFile::WriteAt(std::uint64_t offset, std::span<const std::uint8_t> data,
                                std::size_t& written) {
  written = 0;
  for (;;) {
    const ssize_t n = ::pwrite(impl_->fd, data.data(), data.size(), static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return FromErrno(errno, WriteStatus::kWriteFailed);
    written = static_cast<std::size_t>(n);
    return {};
  }
}

FileOutcome TargetFile::Flush() {
  if (::fsync(impl_->fd) != 0) return FromErrno(errno, WriteStatus::kWriteFailed);
  return {};
}

FileOutcome TargetFile::Close() {
  const int fd = std::exchange(impl_->fd, -1);
  if (::close(fd) != 0) return FromErrno(errno, WriteStatus::kWriteFailed);
  return {};
}

}  // namespace cgdata::platform
