// The file services the CG full write needs, one implementation per
// platform (POSIX on Linux, kernel32 on Windows).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "cgdata/cgdata.h"
#include "cgdata/platform.h"

namespace cgdata::platform {

struct FileOutcome {
  WriteStatus status = WriteStatus::kWritten;
  FailureCause cause;
  bool ok() const noexcept { return status == WriteStatus::kWritten; }
};

// An existing regular file opened for writing only, never created or
// truncated, with other readers and writers let in.
class TargetFile {
 public:
  // Names are looked up where files says; it must outlive the TargetFile.
  explicit TargetFile(const FileAccess& files);
  ~TargetFile();  // closes quietly if Close() was not called
  TargetFile(const TargetFile&) = delete;
  TargetFile& operator=(const TargetFile&) = delete;

  // Sets location() whether or not the open succeeds, when the path maps
  // to a name on this system.
  FileOutcome Open(const CgFilePath& path);
  const std::string& location() const noexcept { return location_; }

  // Keeps the file's whole content as NAME.bak beside it, unless that
  // exists already; a backup is either whole or absent. Sets backup
  // to its location either way.
  FileOutcome EnsureBackup(std::string& backup);
  // One system write at an offset; written may come back short.
  FileOutcome WriteAt(std::uint64_t offset, std::span<const std::uint8_t> data,
                      std::size_t& written);
  FileOutcome Flush();
  FileOutcome Close();

 private:
  struct Impl;
  const FileAccess& files_;
  std::unique_ptr<Impl> impl_;
  std::string location_;
};

}  // namespace cgdata::platform
