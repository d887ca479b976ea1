// A preload library that fails one chosen system call, the way a disk or a
// file system can fail it, so the tests can walk every call on the write
// path. Calls are counted only while a program has armed it.
//
//   FAULT_AT=N      fail the Nth counted call (0: never, only count)
//   FAULT_ERRNO=E   the error to fail it with (a number; EIO by default)
//   FAULT_SHORT=1   for a write, write half and report that instead
//   FAULT_REFUSE=1  answer as a file system without O_TMPFILE and without
//                   copy_file_range would (counted calls all the same)
//   FAULT_REFUSE=2  and as exFAT does, without hard links (EPERM) or rename
//                   without replace (EINVAL)
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace {

// Stands in front of the C library's file calls, so each one a program makes passes through here
// before the real function runs. A wrapper first asks Count for a verdict, and only on a pass, or
// for a shortened write, does it go on to the real call. The shared state is the switch, the
// counter and the log below. A program arms the library, does its work, disarms it and reads the
// log. A first run with FAULT_AT=0 gives the number of calls, and later runs can then fail each
// number in turn.
bool armed = false;
int counted = 0;
// A pointer made on first use, because a wrapper may be called before this library's own
// constructors would have run. It is not freed, so calls made during exit can still append to it.
std::string* call_log = nullptr;

// An empty value counts as unset. Text that is not a number becomes 0 through atoi, not the
// fallback.
int EnvInt(const char* name, int otherwise) {
  const char* value = getenv(name);
  return value && *value ? atoi(value) : otherwise;
}

template <typename F>
F Real(const char* name) {
  // RTLD_NEXT looks past this library to the next definition of the name. An ordinary lookup would
  // find the wrapper again and recurse without end.
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

enum class Verdict { kPass, kFail, kShort };

// Gives every armed call its number, starting at 1, and decides its fate. With FAULT_AT=2 and the
// calls open, write, fsync, the log reads "open write! fsync": the mark follows the failed call,
// and later calls pass because the counter has moved on.
Verdict Count(const char* call) {
  if (!armed) return Verdict::kPass;
  ++counted;
  if (!call_log) call_log = new std::string;
  if (!call_log->empty()) *call_log += ' ';
  *call_log += call;
  // The counter is at least 1 here, so FAULT_AT=0 never matches.
  if (counted != EnvInt("FAULT_AT", 0)) return Verdict::kPass;
  *call_log += '!';
  // Set for a short verdict too, since wrappers that cannot shorten anything treat kShort as a
  // failure and return with this errno.
  errno = EnvInt("FAULT_ERRNO", EIO);
  return EnvInt("FAULT_SHORT", 0) ? Verdict::kShort : Verdict::kFail;
}

bool Refusing() { return EnvInt("FAULT_REFUSE", 0) != 0; }
bool NoLinks() { return EnvInt("FAULT_REFUSE", 0) == 2; }
bool IsTmpfile(int flags) { return (flags & O_TMPFILE) == O_TMPFILE; }

// The caller passes a mode only when a file may be created, and reading a variadic argument that
// was not passed is undefined. In the other cases the real call gets 0, which it ignores.
mode_t ModeArgument(int flags, va_list args) {
  return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(args, mode_t) : 0;
}

}  // namespace

extern "C" {

// Starting again from zero makes FAULT_AT count from this point, whatever was counted in an
// earlier armed stretch.
void fault_arm() {
  armed = true;
  counted = 0;
  if (call_log) call_log->clear();
}
// Leaves the count and the log as they are, so the log can be read afterwards.
void fault_disarm() { armed = false; }
// The pointer is into the live string: the next counted call or fault_arm may change it or make it
// invalid.
const char* fault_log() { return call_log ? call_log->c_str() : ""; }

int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeArgument(flags, args);
  va_end(args);
  // Counting comes before the refusal, so a refused open still takes a number, and a fault chosen
  // for that number wins with its own errno.
  if (Count("open") != Verdict::kPass) return -1;
  if (IsTmpfile(flags) && Refusing()) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return Real<int (*)(const char*, int, ...)>("open")(path, flags, mode);
}
int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeArgument(flags, args);
  va_end(args);
  // Logged as "open" like its twin, so the numbering does not depend on which of the two names a
  // program was built to call.
  if (Count("open") != Verdict::kPass) return -1;
  if (IsTmpfile(flags) && Refusing()) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return Real<int (*)(const char*, int, ...)>("open64")(path, flags, mode);
}
int mkostemp(char* name, int flags) {
  // A failure here leaves the XXXXXX template in name unfilled, as the real function has not run.
  if (Count("mkostemp") != Verdict::kPass) return -1;
  return Real<int (*)(char*, int)>("mkostemp")(name, flags);
}
int mkostemp64(char* name, int flags) {
  if (Count("mkostemp") != Verdict::kPass) return -1;
  return Real<int (*)(char*, int)>("mkostemp64")(name, flags);
}
int fstat(int fd, struct stat* st) {
  if (Count("fstat") != Verdict::kPass) return -1;
  return Real<int (*)(int, struct stat*)>("fstat")(fd, st);
}
int fstat64(int fd, struct stat64* st) {
  if (Count("fstat") != Verdict::kPass) return -1;
  return Real<int (*)(int, struct stat64*)>("fstat64")(fd, st);
}
int fchmod(int fd, mode_t mode) {
  if (Count("fchmod") != Verdict::kPass) return -1;
  return Real<int (*)(int, mode_t)>("fchmod")(fd, mode);
}
ssize_t read(int fd, void* buffer, size_t size) {
  if (Count("read") != Verdict::kPass) return -1;
  return Real<ssize_t (*)(int, void*, size_t)>("read")(fd, buffer, size);
}
// For a write: false to fail it, else how much of it to let through.
bool WriteVerdict(const char* call, size_t& size) {
  switch (Count(call)) {
    case Verdict::kPass:
      return true;
    case Verdict::kFail:
      return false;
    case Verdict::kShort:
      // Rounds down: 5 bytes become 2, and 1 becomes 0. The real call then reports the smaller
      // count itself.
      size /= 2;
      return true;
  }
  return true;
}

ssize_t write(int fd, const void* buffer, size_t size) {
  if (!WriteVerdict("write", size)) return -1;
  return Real<ssize_t (*)(int, const void*, size_t)>("write")(fd, buffer, size);
}
ssize_t pwrite(int fd, const void* buffer, size_t size, off_t offset) {
  if (!WriteVerdict("pwrite", size)) return -1;
  return Real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite")(fd, buffer, size, offset);
}
ssize_t pwrite64(int fd, const void* buffer, size_t size, off_t offset) {
  return pwrite(fd, buffer, size, offset);
}
int fsync(int fd) {
  if (Count("fsync") != Verdict::kPass) return -1;
  return Real<int (*)(int)>("fsync")(fd);
}
int close(int fd) {
  if (Count("close") != Verdict::kPass) {
    // As on Linux, the descriptor is gone even when close reports an error.
    const int err = errno;
    Real<int (*)(int)>("close")(fd);
    errno = err;
    return -1;
  }
  return Real<int (*)(int)>("close")(fd);
}
int link(const char* from, const char* to) {
  if (Count("link") != Verdict::kPass) return -1;
  if (NoLinks()) {
    errno = EPERM;
    return -1;
  }
  return Real<int (*)(const char*, const char*)>("link")(from, to);
}
int rename(const char* from, const char* to) {
  if (Count("rename") != Verdict::kPass) return -1;
  return Real<int (*)(const char*, const char*)>("rename")(from, to);
}
int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned flags) {
  if (Count("renameat2") != Verdict::kPass) return -1;
  if (NoLinks() && flags != 0) {
    errno = EINVAL;
    return -1;
  }
  return Real<int (*)(int, const char*, int, const char*, unsigned)>("renameat2")(from_dir, from,
                                                                               to_dir, to, flags);
}
int openat(int dir, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeArgument(flags, args);
  va_end(args);
  if (Count("openat") != Verdict::kPass) return -1;
  return Real<int (*)(int, const char*, int, ...)>("openat")(dir, path, flags, mode);
}
int openat64(int dir, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeArgument(flags, args);
  va_end(args);
  if (Count("openat") != Verdict::kPass) return -1;
  return Real<int (*)(int, const char*, int, ...)>("openat64")(dir, path, flags, mode);
}
int lstat(const char* path, struct stat* st) {
  if (Count("lstat") != Verdict::kPass) return -1;
  return Real<int (*)(const char*, struct stat*)>("lstat")(path, st);
}
int lstat64(const char* path, struct stat64* st) {
  if (Count("lstat") != Verdict::kPass) return -1;
  return Real<int (*)(const char*, struct stat64*)>("lstat64")(path, st);
}
int fstatat(int dir, const char* path, struct stat* st, int flags) {
  if (Count("fstatat") != Verdict::kPass) return -1;
  return Real<int (*)(int, const char*, struct stat*, int)>("fstatat")(dir, path, st, flags);
}
int fstatat64(int dir, const char* path, struct stat64* st, int flags) {
  if (Count("fstatat") != Verdict::kPass) return -1;
  return Real<int (*)(int, const char*, struct stat64*, int)>("fstatat64")(dir, path, st, flags);
}
DIR* opendir(const char* path) {
  if (Count("opendir") != Verdict::kPass) return nullptr;
  return Real<DIR* (*)(const char*)>("opendir")(path);
}
struct dirent* readdir(DIR* dir) {
  if (Count("readdir") != Verdict::kPass) return nullptr;
  return Real<struct dirent* (*)(DIR*)>("readdir")(dir);
}
struct dirent64* readdir64(DIR* dir) {
  if (Count("readdir") != Verdict::kPass) return nullptr;
  return Real<struct dirent64* (*)(DIR*)>("readdir64")(dir);
}
int flock(int fd, int operation) {
  if (Count("flock") != Verdict::kPass) return -1;
  return Real<int (*)(int, int)>("flock")(fd, operation);
}
int ioctl(int fd, unsigned long request, ...) {
  va_list args;
  va_start(args, request);
  void* argument = va_arg(args, void*);
  va_end(args);
  if (Count("ioctl") != Verdict::kPass) return -1;
  return Real<int (*)(int, unsigned long, ...)>("ioctl")(fd, request, argument);
}
off_t lseek(int fd, off_t offset, int whence) {
  if (Count(whence == SEEK_DATA   ? "lseek(SEEK_DATA)"
            : whence == SEEK_HOLE ? "lseek(SEEK_HOLE)"
                                  : "lseek") != Verdict::kPass) {
    return -1;
  }
  return Real<off_t (*)(int, off_t, int)>("lseek")(fd, offset, whence);
}
off64_t lseek64(int fd, off64_t offset, int whence) {
  return lseek(fd, static_cast<off_t>(offset), whence);
}
int ftruncate(int fd, off_t length) {
  if (Count("ftruncate") != Verdict::kPass) return -1;
  return Real<int (*)(int, off_t)>("ftruncate")(fd, length);
}
int ftruncate64(int fd, off64_t length) { return ftruncate(fd, static_cast<off_t>(length)); }
ssize_t pread(int fd, void* buffer, size_t size, off_t offset) {
  if (Count("pread") != Verdict::kPass) return -1;
  return Real<ssize_t (*)(int, void*, size_t, off_t)>("pread")(fd, buffer, size, offset);
}
ssize_t pread64(int fd, void* buffer, size_t size, off_t offset) {
  return pread(fd, buffer, size, offset);
}
ssize_t copy_file_range(int in, loff_t* in_offset, int out, loff_t* out_offset, size_t size,
                        unsigned flags) {
  if (!WriteVerdict("copy_file_range", size)) return -1;
  if (Refusing()) {
    errno = EXDEV;
    return -1;
  }
  return Real<ssize_t (*)(int, loff_t*, int, loff_t*, size_t, unsigned)>("copy_file_range")(
      in, in_offset, out, out_offset, size, flags);
}
int futimens(int fd, const struct timespec times[2]) {
  if (Count("futimens") != Verdict::kPass) return -1;
  return Real<int (*)(int, const struct timespec*)>("futimens")(fd, times);
}
int linkat(int from_dir, const char* from, int to_dir, const char* to, int flags) {
  if (Count("linkat") != Verdict::kPass) return -1;
  return Real<int (*)(int, const char*, int, const char*, int)>("linkat")(from_dir, from, to_dir,
                                                                          to, flags);
}
int unlinkat(int dir, const char* path, int flags) {
  if (Count("unlinkat") != Verdict::kPass) return -1;
  return Real<int (*)(int, const char*, int)>("unlinkat")(dir, path, flags);
}
int unlink(const char* path) {
  if (Count("unlink") != Verdict::kPass) return -1;
  return Real<int (*)(const char*)>("unlink")(path);
}

}  // extern "C"
