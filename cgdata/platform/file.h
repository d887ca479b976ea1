// The file layer: the few system services the CG full write and its backup
// need, one implementation per platform (POSIX on Linux, kernel32 on
// Windows). What is done with them, and in which order, is the core's
// (writer.cc, backup.cc).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "cgdata/cgdata.h"

namespace cgdata {
namespace platform {

struct FileOutcome {
  WriteStatus status = WriteStatus::kWritten;
  FailureCause cause;
  bool ok() const noexcept { return status == WriteStatus::kWritten; }
};

// What is at a name, looked at without following a link.
struct FoundName {
  enum class Kind {
    kNothing,
    kRegularFile,
    kFolder,
    kSymbolicLink,
    kReparsePoint,  // a Windows link or junction
    kOther,         // a FIFO, a socket, a device...
    kUnknown,       // the system could not tell: failure says why
  };
  Kind kind = Kind::kNothing;
  bool same_file = false;  // a regular file that is the open file itself
  bool others = false;     // owned by another user
  bool read_only = false;
  bool unreadable = false;      // its owner may not read it
  std::uint32_t names = 1;      // how many names (hard links) the file has
  std::uint64_t size = 0;       // a regular file's length
  std::uint64_t file_size = 0;  // the open file's length now, beside it
  FileOutcome failure;
};

// An existing regular file opened for writing.
class TargetFile {
 public:
  virtual ~TargetFile() = default;  // closes quietly if Close() was not called

  // The backup's name beside the file, as the user would find it (UTF-8).
  virtual std::string BackupLocation() const = 0;
  // What is at the backup's name now.
  virtual FoundName InspectBackupName() = 0;
  // Removes the temporary copies a killed run left beside the file, of
  // the names this platform gives them, where is_own says the copy is a
  // run's own; one that a running copy still uses is passed by.
  virtual void RemoveLeftoverCopies(bool (*is_own)(const FoundName&)) = 0;
  // The file's whole content, with the times and permission bits it had
  // when it was opened, flushed, under no name a reader could take for the
  // backup. Nothing is left of it on failure.
  virtual FileOutcome MakeTempCopy() = 0;
  // Gives the copy the backup's name, never replacing anything there:
  // name_taken is set when something was. The copy is gone either way.
  virtual FileOutcome PublishTempCopy(bool& name_taken) = 0;
  // Makes the backup's name last through a crash.
  virtual void SyncBackupName() = 0;

  // One system write at an offset; written may come back short.
  virtual FileOutcome WriteAt(std::uint64_t offset, std::span<const std::uint8_t> data,
                              std::size_t& written) = 0;
  virtual FileOutcome Flush() = 0;
  virtual FileOutcome Close() = 0;
};

struct OpenedFile {
  FileOutcome outcome;
  // Set whether or not the open succeeds, when the path maps to a name on
  // this system.
  std::string location;
  std::unique_ptr<TargetFile> file;  // when outcome is ok
};

}  // namespace platform

// One platform's file layer, for one place: opaque to the core but for this.
class FileAccess {
 public:
  virtual ~FileAccess() = default;
  // Opens the existing regular file path names for writing only, never
  // creating or truncating it, with other readers and writers let in.
  virtual platform::OpenedFile Open(const CgFilePath& path) const = 0;
};

}  // namespace cgdata
