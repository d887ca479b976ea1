// The CG data file on Linux: a Windows path inside the Wine prefix, opened
// as Wine would open it, written with POSIX calls. The backup's policy is
// the core's (backup.cc); this file only asks the system.
//
// The file's rooms:
//   Outcomes      errno put into the write's statuses and steps.
//   Names         what is at a name, and publishing a copy without
//                 replacing anything (link, else rename without replace,
//                 else a rename into a name found free).
//   Leftovers     a killed run's temporary copies beside the file.
//   Copy          the backup while it is written (TempCopy), and copying
//                 the content so that holes stay holes and clones share.
//   The file      PosixTargetFile: the open file's primitives.
//   The prefix    WineFiles: names looked up in a Wine prefix, or refused.
#include "cgdata/platform/linux/wine_files.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cgdata/platform/codepage.h"
#include "cgdata/platform/file.h"
#include "cgdata/platform/linux/descriptor.h"
#include "cgdata/platform/linux/system_error.h"
#include "cgdata/platform/linux/wine_path.h"

namespace cgdata::wine {
namespace {

namespace fs = std::filesystem;
using platform::FileOutcome;
using platform::FoundName;
using platform::OpenedFile;
using platform::TargetFile;

FileOutcome Failure(WriteStatus status, WriteStep step, FoundKind found = FoundKind::kNone) {
  FileOutcome outcome{status, {}};
  outcome.cause.step = step;
  outcome.cause.found = found;
  return outcome;
}

FileOutcome Unusable(PathProblem problem, std::string subject = {}) {
  FileOutcome outcome = Failure(WriteStatus::kPathUnusable, WriteStep::kName);
  outcome.cause.path_problem = problem;
  outcome.cause.subject = std::move(subject);
  return outcome;
}

// The error decides the status where it tells one; otherwise decides the rest.
FileOutcome FromErrno(int err, WriteStep step, WriteStatus otherwise) {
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
  FileOutcome outcome = Failure(status, step);
  outcome.cause.error = {err, SystemErrorText(err)};
  return outcome;
}

std::string ProcFdPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

FoundName::Kind KindOf(mode_t mode) {
  if (S_ISREG(mode)) return FoundName::Kind::kRegularFile;
  if (S_ISDIR(mode)) return FoundName::Kind::kFolder;
  if (S_ISLNK(mode)) return FoundName::Kind::kSymbolicLink;
  return FoundName::Kind::kOther;
}

// Moves from into place as to unless to exists; never replaces it.
int LinkNoReplace(const fs::path& from, const fs::path& to) {
  if (::link(from.c_str(), to.c_str()) == 0) return 0;
  if (errno != EPERM && errno != EOPNOTSUPP && errno != EXDEV && errno != EMLINK) return -1;
  // Some file systems (FAT and NTFS mounts among them) have no hard links.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return -1;
  // Nor a rename that refuses to replace (exFAT through Debian 12's
  // exfat-fuse): the whole, flushed copy is renamed into the name found
  // free a moment before, so that a kill leaves the copy under its
  // temporary name or the whole backup, never a part of one. What could
  // appear there in that moment is anyone's who may write such a disk,
  // which keeps no owners; another run of this program would have put
  // there a whole copy made before either run wrote.
  struct stat there;
  if (::lstat(to.c_str(), &there) == 0) {
    errno = EEXIST;
    return -1;
  }
  if (errno != ENOENT) return -1;
  return ::rename(from.c_str(), to.c_str());
}

void SyncDirectory(const fs::path& dir) {
  Descriptor fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() >= 0) ::fsync(fd.get());
}

// What is at name, not following a link; same_file against data, the
// file open as fd.
FoundName Inspect(const fs::path& name, const struct stat& data, int fd) {
  FoundName found;
  struct stat st;
  if (::lstat(name.c_str(), &st) != 0) {
    if (errno == ENOENT) return found;
    found.kind = FoundName::Kind::kUnknown;
    found.failure = FromErrno(errno, WriteStep::kBackupName, WriteStatus::kBackupFailed);
    return found;
  }
  found.kind = KindOf(st.st_mode);
  found.same_file = S_ISREG(st.st_mode) && SameFile(st, data);
  found.others = st.st_uid != ::geteuid();
  // The owner's bit, not access(): root reads anything, the player not.
  found.unreadable = (st.st_mode & S_IRUSR) == 0;
  found.names = static_cast<std::uint32_t>(st.st_nlink);
  found.size = static_cast<std::uint64_t>(st.st_size);
  struct stat now;
  found.file_size = static_cast<std::uint64_t>(::fstat(fd, &now) == 0 ? now.st_size : data.st_size);
  return found;
}

// The characters mkostemp puts in place of the X's.
bool IsTempSuffix(std::string_view suffix) {
  if (suffix.size() != 6) return false;
  for (const char c : suffix) {
    if (!(c >= 'a' && c <= 'z') && !(c >= 'A' && c <= 'Z') && !(c >= '0' && c <= '9')) return false;
  }
  return true;
}

// A run killed while it copied under a temporary name leaves that file
// behind, named stem + six mkostemp characters. Of those, what is_own
// takes for a run's copy goes, unless a running copy holds it locked.
void RemoveLeftoverCopies(const fs::path& dir, const std::string& stem,
                          bool (*is_own)(const FoundName&)) {
  DIR* listing = ::opendir(dir.c_str());
  if (!listing) return;
  const int dir_fd = ::dirfd(listing);
  while (const struct dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name.size() != stem.size() + 6 || name.substr(0, stem.size()) != stem ||
        !IsTempSuffix(name.substr(stem.size()))) {
      continue;
    }
    struct stat before;
    if (::fstatat(dir_fd, entry->d_name, &before, AT_SYMLINK_NOFOLLOW) != 0) continue;
    FoundName found;
    found.kind = KindOf(before.st_mode);
    found.others = before.st_uid != ::geteuid();
    if (!is_own(found)) continue;
    Descriptor copy(
        ::openat(dir_fd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat opened;
    if (copy.get() < 0 || ::fstat(copy.get(), &opened) != 0 || !SameFile(opened, before) ||
        ::flock(copy.get(), LOCK_EX | LOCK_NB) != 0) {
      continue;
    }
    struct stat still;
    if (::fstatat(dir_fd, entry->d_name, &still, AT_SYMLINK_NOFOLLOW) == 0 &&
        SameFile(still, before)) {
      ::unlinkat(dir_fd, entry->d_name, 0);
    }
  }
  ::closedir(listing);
}

// The backup while it is written: nameless where the file system allows it,
// so that a kill leaves nothing; else a hidden name beside the file, locked
// while it is in use so that another run's clean-up passes it by.
class TempCopy {
 public:
  TempCopy() = default;
  ~TempCopy() {
    if (!name_.empty()) ::unlink(name_.c_str());
  }
  TempCopy(const TempCopy&) = delete;
  TempCopy& operator=(const TempCopy&) = delete;

  // False with errno set.
  bool Create(const fs::path& dir, const std::string& stem) {
    fd_.reset(::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    if (fd_.get() >= 0) return true;
    // EISDIR: a kernel without O_TMPFILE; EOPNOTSUPP: a file system without.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return false;
    std::string name = (dir / (stem + "XXXXXX")).string();
    fd_.reset(::mkostemp(name.data(), O_CLOEXEC));
    if (fd_.get() < 0) return false;
    name_ = std::move(name);
    // Without locks the copy is still made; only its clean-up after a kill
    // is lost.
    ::flock(fd_.get(), LOCK_EX | LOCK_NB);
    return true;
  }
  int fd() const { return fd_.get(); }

  // Gives the copy the name to, unless something is there (EEXIST).
  bool Publish(const fs::path& to) {
    if (name_.empty()) {
      if (::linkat(AT_FDCWD, ProcFdPath(fd_.get()).c_str(), AT_FDCWD, to.c_str(),
                   AT_SYMLINK_FOLLOW) == 0) {
        return true;
      }
      // Without /proc only the descriptor itself can be linked.
      if (errno != ENOENT) return false;
      return ::linkat(fd_.get(), "", AT_FDCWD, to.c_str(), AT_EMPTY_PATH) == 0;
    }
    if (LinkNoReplace(name_, to) != 0) return false;
    ::unlink(name_.c_str());
    name_.clear();
    return true;
  }

 private:
  Descriptor fd_;
  std::string name_;  // empty while nameless, and once published
};

// Copies [from, to) between the same offsets; returns where it stopped,
// short of to when the source ended there, or -1 with errno set.
off_t CopyRange(int source, int target, off_t from, off_t to, bool& kernel_copy,
                WriteStep& failed_step) {
  off_t at = from;
  while (kernel_copy && at < to) {
    loff_t in = at;
    loff_t out = at;
    const ssize_t n = ::copy_file_range(source, &in, target, &out, static_cast<size_t>(to - at), 0);
    if (n > 0) {
      at += n;
    } else if (n == 0) {
      break;  // the source ended early, or a file system that copies nothing: let read tell
    } else if (errno == EXDEV || errno == EOPNOTSUPP || errno == ENOSYS || errno == EINVAL) {
      kernel_copy = false;
    } else if (errno != EINTR) {
      failed_step = WriteStep::kCopy;
      return -1;
    }
  }
  std::vector<char> buffer;
  while (at < to) {
    if (buffer.empty()) buffer.resize(256 * 1024);
    const size_t want =
        static_cast<size_t>(std::min<off_t>(to - at, static_cast<off_t>(buffer.size())));
    const ssize_t n = ::pread(source, buffer.data(), want, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      failed_step = WriteStep::kReadOriginal;
      return -1;
    }
    if (n == 0) break;
    for (ssize_t done = 0; done < n;) {
      const ssize_t put =
          ::pwrite(target, buffer.data() + done, static_cast<size_t>(n - done), at + done);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) {
        if (put == 0) errno = EIO;
        failed_step = WriteStep::kTempWrite;
        return -1;
      }
      done += put;
    }
    at += n;
  }
  return at;
}

// Copies size bytes of source into the empty target so that holes stay
// holes and a copy-on-write file system shares the blocks: a clone where
// the file system offers one, else the data extents one by one, in the
// kernel where it can. False with errno set and the step that failed.
bool CopyContent(int source, int target, off_t size, WriteStep& failed_step) {
  if (::ioctl(target, FICLONE, source) == 0) return true;
  bool kernel_copy = true;
  off_t length = size;
  for (off_t at = 0; at < size;) {
    off_t data = ::lseek(source, at, SEEK_DATA);
    off_t end = size;
    if (data < 0) {
      if (errno == ENXIO) break;  // holes to the end
      data = at;                  // no map of the extents: copy it all
    } else {
      const off_t hole = ::lseek(source, data, SEEK_HOLE);
      if (hole >= 0 && hole < size) end = hole;
    }
    if (data >= size) break;
    const off_t reached = CopyRange(source, target, data, end, kernel_copy, failed_step);
    if (reached < 0) return false;
    if (reached < end) {
      length = reached;  // the file shrank while it was copied: the copy ends where it did
      break;
    }
    at = end;
  }
  // The length last, for a hole at the end: a copy cut short by a kill is
  // then shorter than the file, not as long with zeros.
  if (::ftruncate(target, length) != 0) {
    failed_step = WriteStep::kTempWrite;
    return false;
  }
  return true;
}

// A name in the held folder for the calls that take a path: the folder
// through /proc, which is that very folder whatever has been renamed since;
// without /proc, its name as shown.
fs::path InHeldFolder(const Descriptor& folder, const fs::path& shown) {
  const fs::path proc = ProcFdPath(folder.get());
  struct stat held, through;
  if (::fstat(folder.get(), &held) == 0 && ::stat(proc.c_str(), &through) == 0 && SameFile(held, through)) {
    return proc;
  }
  return shown;
}

class PosixTargetFile final : public TargetFile {
 public:
  // folder: the folder the file's name is in, held since the name was
  // looked up, so that the backup lands beside the file that is written.
  PosixTargetFile(int fd, fs::path unix_path, const struct stat& st, Descriptor folder)
      : fd_(fd), unix_path_(std::move(unix_path)), st_(st), folder_(std::move(folder)),
        bak_(InHeldFolder(folder_, unix_path_.parent_path()) / (unix_path_.filename().string() + ".bak")),
        dir_(bak_.parent_path()), shown_bak_(unix_path_.string() + ".bak"),
        temp_stem_("." + unix_path_.filename().string() + ".bak.") {}
  ~PosixTargetFile() override {
    if (fd_ >= 0) ::close(fd_);
  }

  std::string BackupLocation() const override { return shown_bak_; }
  FoundName InspectBackupName() override { return Inspect(bak_, st_, fd_); }
  void RemoveLeftoverCopies(bool (*is_own)(const FoundName&)) override {
    wine::RemoveLeftoverCopies(dir_, temp_stem_, is_own);
  }

  FileOutcome MakeTempCopy() override {
    Descriptor source(ReopenRegularFile(fd_, AT_FDCWD, unix_path_, st_, O_RDONLY));
    if (source.get() < 0) {
      return FromErrno(errno, WriteStep::kReadOriginal, WriteStatus::kBackupFailed);
    }
    struct stat now;
    if (::fstat(source.get(), &now) != 0) {
      return FromErrno(errno, WriteStep::kReadOriginal, WriteStatus::kBackupFailed);
    }
    auto temp = std::make_unique<TempCopy>();
    if (!temp->Create(dir_, temp_stem_)) {
      return FromErrno(errno, WriteStep::kTempFile, WriteStatus::kBackupFailed);
    }
    WriteStep failed_step = WriteStep::kNone;
    if (!CopyContent(source.get(), temp->fd(), now.st_size, failed_step)) {
      return FromErrno(errno, failed_step, WriteStatus::kBackupFailed);
    }
    // The times and permission bits the file had before this run touched it,
    // less the others' write: the backup is the player's alone even where
    // the file is shared (a hard link of another user's 0666 file).
    const mode_t permissions = st_.st_mode & (S_IRWXU | S_IRWXG | S_IRWXO) & ~(S_IWGRP | S_IWOTH);
    if (::fchmod(temp->fd(), permissions) != 0 && errno != EPERM && errno != EOPNOTSUPP) {
      return FromErrno(errno, WriteStep::kTempWrite, WriteStatus::kBackupFailed);
    }
    const struct timespec times[2] = {st_.st_atim, st_.st_mtim};
    if (::futimens(temp->fd(), times) != 0) {
      return FromErrno(errno, WriteStep::kTempWrite, WriteStatus::kBackupFailed);
    }
    if (::fsync(temp->fd()) != 0) {
      return FromErrno(errno, WriteStep::kTempWrite, WriteStatus::kBackupFailed);
    }
    temp_ = std::move(temp);
    return {};
  }

  FileOutcome PublishTempCopy(bool& name_taken) override {
    const std::unique_ptr<TempCopy> temp = std::move(temp_);
    name_taken = false;
    if (temp->Publish(bak_)) return {};
    name_taken = errno == EEXIST;
    return FromErrno(errno, WriteStep::kLink, WriteStatus::kBackupFailed);
  }

  void SyncBackupName() override { SyncDirectory(dir_); }

  FileOutcome WriteAt(std::uint64_t offset, std::span<const std::uint8_t> data,
                      std::size_t& written) override {
    written = 0;
    for (;;) {
      const ssize_t n = ::pwrite(fd_, data.data(), data.size(), static_cast<off_t>(offset));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return FromErrno(errno, WriteStep::kWrite, WriteStatus::kWriteFailed);
      written = static_cast<std::size_t>(n);
      return {};
    }
  }

  FileOutcome Flush() override {
    if (::fsync(fd_) != 0) return FromErrno(errno, WriteStep::kFlush, WriteStatus::kWriteFailed);
    return {};
  }

  FileOutcome Close() override {
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) return FromErrno(errno, WriteStep::kClose, WriteStatus::kWriteFailed);
    return {};
  }

 private:
  int fd_;
  const fs::path unix_path_;
  const struct stat st_;  // as opened, before any write
  const Descriptor folder_;
  const fs::path bak_;
  const fs::path dir_;
  const std::string shown_bak_;
  const std::string temp_stem_;
  std::unique_ptr<TempCopy> temp_;
};

// Names looked up in a Wine prefix held since start-up, and in the folder
// the program was started from; or, with no prefix to name, refused.
class WineFiles final : public FileAccess {
 public:
  WineFiles(HeldFolder prefix, PathProblem refusal, std::string subject)
      : prefix_(std::move(prefix)), cwd_(HoldCurrentFolder()), refusal_(refusal), subject_(std::move(subject)) {}

  OpenedFile Open(const CgFilePath& path) const override {
    OpenedFile opened;
    opened.outcome = OpenIn(path, opened);
    return opened;
  }

 private:
  FileOutcome OpenIn(const CgFilePath& path, OpenedFile& opened) const {
    const std::optional<std::string> name = Cp932ToUtf8(path.bytes());
    if (!path.usable() || !name) return Unusable(PathProblem::kNotCp932);
    if (refusal_ != PathProblem::kNone) return Unusable(refusal_, subject_);
    MappedPath mapped = MapWindowsPath(*name, prefix_, cwd_);
    opened.location = mapped.unix_path.empty() ? *name : mapped.unix_path.string();
    switch (mapped.status) {
      case MappedPath::Status::kUnusable:
        return Unusable(mapped.problem);
      case MappedPath::Status::kMissing: {
        if (mapped.problem == PathProblem::kNone) {
          return FromErrno(ENOENT, WriteStep::kProbe, WriteStatus::kNotFound);
        }
        FileOutcome missing = Unusable(mapped.problem, std::string(1, mapped.drive));
        missing.status = WriteStatus::kNotFound;
        return missing;
      }
      case MappedPath::Status::kRefused: {
        FileOutcome refused = Unusable(mapped.problem, mapped.subject);
        refused.status = WriteStatus::kAccessDenied;
        return refused;
      }
      case MappedPath::Status::kFailed:
        return FromErrno(mapped.error, WriteStep::kProbe, WriteStatus::kAccessDenied);
      case MappedPath::Status::kFound:
        break;
    }

    const struct stat& st = mapped.st;
    if (!S_ISREG(st.st_mode)) {
      return Failure(WriteStatus::kNotRegularFile, WriteStep::kProbe,
                     S_ISDIR(st.st_mode) ? FoundKind::kFolder : FoundKind::kNotRegularFile);
    }
    const int fd = ReopenRegularFile(mapped.target.get(), mapped.folder.get(), mapped.name, st, O_WRONLY);
    if (fd < 0) return FromErrno(errno, WriteStep::kOpen, WriteStatus::kAccessDenied);
    opened.file = std::make_unique<PosixTargetFile>(fd, mapped.unix_path, st, std::move(mapped.folder));
    return {};
  }

  HeldFolder prefix_;
  HeldFolder cwd_;
  PathProblem refusal_;
  std::string subject_;
};

}  // namespace

std::unique_ptr<FileAccess> OpenPrefixFiles(const fs::path& prefix) {
  bool others = false;
  HeldFolder held = HoldPrefix(prefix, others);
  if (others) return RefusingFiles(PathProblem::kNotOwnPrefix, prefix.native());
  return std::make_unique<WineFiles>(std::move(held), PathProblem::kNone, "");
}

std::unique_ptr<FileAccess> RefusingFiles(PathProblem reason, std::string subject) {
  return std::make_unique<WineFiles>(HeldFolder{Descriptor(), {}}, reason, std::move(subject));
}

}  // namespace cgdata::wine
