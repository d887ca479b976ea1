// A preload library that fails one chosen system call, the way a disk or a
// file system can fail it, so the tests can walk every call on the write
// path. Calls are counted only while a program has armed it.
//
//   FAULT_AT=N      fail the Nth counted call (0: never, only count)
//   FAULT_ERRNO=E   the error to fail it with (a number; EIO by default)
//   FAULT_SHORT=1   for a write, write half and report that instead
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace {

bool armed = false;
int counted = 0;
std::string* call_log = nullptr;

int EnvInt(const char* name, int otherwise) {
  const char* value = getenv(name);
  return value && *value ? atoi(value) : otherwise;
}

template <typename F>
F Real(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

enum class Verdict { kPass, kFail, kShort };

Verdict Count(const char* call) {
  if (!armed) return Verdict::kPass;
  ++counted;
  if (!call_log) call_log = new std::string;
  if (!call_log->empty()) *call_log += ' ';
  *call_log += call;
  if (counted != EnvInt("FAULT_AT", 0)) return Verdict::kPass;
  *call_log += '!';
  errno = EnvInt("FAULT_ERRNO", EIO);
  return EnvInt("FAULT_SHORT", 0) ? Verdict::kShort : Verdict::kFail;
}

mode_t ModeArgument(int flags, va_list args) {
  return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(args, mode_t) : 0;
}

}  // namespace

extern "C" {

void fault_arm() {
  armed = true;
  counted = 0;
  if (call_log) call_log->clear();
}
void fault_disarm() { armed = false; }
const char* fault_log() { return call_log ? call_log->c_str() : ""; }

int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeArgument(flags, args);
  va_end(args);
  if (Count("open") != Verdict::kPass) return -1;
  return Real<int (*)(const char*, int, ...)>("open")(path, flags, mode);
}
int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeArgument(flags, args);
  va_end(args);
  if (Count("open") != Verdict::kPass) return -1;
  return Real<int (*)(const char*, int, ...)>("open64")(path, flags, mode);
}
int mkostemp(char* name, int flags) {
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
  return Real<int (*)(const char*, const char*)>("link")(from, to);
}
int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned flags) {
  if (Count("renameat2") != Verdict::kPass) return -1;
  return Real<int (*)(int, const char*, int, const char*, unsigned)>("renameat2")(from_dir, from,
                                                                               to_dir, to, flags);
}
int unlink(const char* path) {
  if (Count("unlink") != Verdict::kPass) return -1;
  return Real<int (*)(const char*)>("unlink")(path);
}

}  // extern "C"
