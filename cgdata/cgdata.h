// The CG data file: where it is, the CG full image, and the write.
//
// The core never shows anything: it returns what happened, and throws only
// the registry errors that the window reports at start-up.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

namespace cgdata {

class Registry;
class FileAccess;
struct RegistryQuery;

// Why a path names no file the program can open.
enum class PathProblem {
  kNone,
  // What the registry gave (CgFilePath::problem()).
  kEmpty,           // start-up could not read the registry value
  kNotInCodePage,   // the folder has a character with no exact code page 932 form
  kTooLong,         // folder and file name exceed 255 bytes
  // What the file layer finds when it looks the name up.
  kNotCp932,        // the bytes do not read as code page 932
  kNul,             // a NUL inside the name
  kDevice,          // a device's name (\\.\ or \\?\)
  kNetwork,         // a name on the network (\\server\share)
  kNoDrive,         // rooted without a drive letter
  kNoSuchDrive,     // a drive letter the Wine prefix has no link for
  kInvalidName,     // a character Windows allows in no file name (* ? < > | " or a control)
  kForeignLink,     // a symbolic link on the way is another user's: subject names it
  kForeignFolder,   // a folder inside the prefix is another user's: subject names it
  // Why no Wine prefix can be named.
  kRelativeWinePrefix,  // WINEPREFIX is set to a relative path
  kNoHome,              // there is no home folder to find ~/.wine in
  kRelativeHome,        // HOME is set to a relative path
  kNotOwnPrefix,        // the prefix folder is another user's, as Wine refuses it
};

// What a name turned out to be, where that is what stopped the program.
enum class FoundKind {
  kNone,
  kFolder,
  kSymbolicLink,
  kReparsePoint,    // a Windows link or junction
  kNotRegularFile,  // a FIFO, a socket, a device...
  kTheDataFile,     // the CG data file itself under a second name (a hard link)
  // A regular file at the backup's name that cannot hold the file's old state:
  kOthersFile,      // another user's
  kOtherNames,      // with other names (hard links) besides this one
  kUnreadable,      // that its owner may not read
  kLargerThanFile,  // longer than the CG data file, which a CG full never shortens
};

// A failed system call: errno on Linux, GetLastError() on Windows, and the
// system's own description of it (UTF-8, in the user's language).
struct SystemError {
  int code = 0;  // 0: no call failed
  std::string text;
};

// The full name of the CG data file, as code page 932 bytes (at most 255,
// no NUL). A path that cannot be used keeps what the registry said, in
// UTF-8, for messages.
class CgFilePath {
 public:
  static constexpr std::size_t kMaxBytes = 255;

  CgFilePath() = default;
  // Takes the bytes as they are; over kMaxBytes or with a NUL the path is
  // unusable (kTooLong / kNotInCodePage).
  explicit CgFilePath(std::string cp932_bytes);
  static CgFilePath Unusable(PathProblem problem, std::string shown_utf8);

  const std::string& bytes() const noexcept { return bytes_; }
  bool empty() const noexcept { return bytes_.empty(); }
  PathProblem problem() const noexcept { return problem_; }
  bool usable() const noexcept { return problem_ == PathProblem::kNone; }
  // The path in UTF-8 for people: converted bytes, or what the registry
  // said when the path is unusable.
  std::string shown() const;

  friend bool operator==(const CgFilePath&, const CgFilePath&) = default;

 private:
  std::string bytes_;
  PathProblem problem_ = PathProblem::kEmpty;
  std::string shown_;
};

// A registry error at start-up, as the form library raises it; the window
// puts it into words.
class ERegistryException : public std::exception {
 public:
  enum class Error {
    kBadType,         // the value holds no string: name() is the value's
    kReadFailed,      // the value exists but its data could not be read: name()
    kFileUnreadable,  // the registry file, name(), could not be read: system_error() or found()
  };
  // A value's error; value_name is UTF-8, empty for the default value.
  ERegistryException(Error error, std::string value_name);
  // The registry file (UTF-8) could not be read, or is not a file.
  ERegistryException(std::string file, SystemError error);
  ERegistryException(std::string file, FoundKind found);

  Error error() const noexcept { return error_; }
  const std::string& name() const noexcept { return name_; }
  const SystemError& system_error() const noexcept { return system_error_; }
  FoundKind found() const noexcept { return found_; }
  const char* what() const noexcept override { return what_.c_str(); }

 private:
  Error error_;
  std::string name_;
  SystemError system_error_;
  FoundKind found_ = FoundKind::kNone;
  std::string what_;
};

// The key under HKEY_CURRENT_USER where the game keeps its install folder,
// in UTF-8. The leading backslash makes it absolute; it is dropped on open.
inline constexpr std::string_view kGameRegistryKey = "\\Software\\Bramblyne\\ネプリコ";
// The same as the registry is asked for it, relative to its root.
inline constexpr std::string_view kGameRegistryKeyPath = kGameRegistryKey.substr(1);
// The CG data file's name, in UTF-8 and in code page 932.
inline constexpr std::string_view kCgFileName = "ネプリコCG.QRX";
inline constexpr std::string_view kCgFileNameCp932 = "\x83\x6c\x83\x76\x83\x8a\x83\x52" "CG.QRX";

// Reads the game's install folder from the registry (on Linux, the user.reg
// of the chosen Wine prefix) and appends the file name. Throws
// ERegistryException when the value has a wrong type or cannot be read.
CgFilePath ResolveCgFilePath(Registry& registry);
// The same from the game's default value already read; throws alike.
CgFilePath CgFilePathFromValue(const RegistryQuery& value);

// Joins a folder (code page 932 bytes) and the file name: a backslash goes
// between them unless the folder is empty or already ends with one.
CgFilePath ComposeCgFilePath(std::string_view folder_cp932);

// The CG full image: 113 little-endian 16-bit words.
inline constexpr std::size_t kCgFullImageWords = 113;
inline constexpr std::size_t kCgFullImageSize = kCgFullImageWords * 2;
extern const std::array<std::uint16_t, kCgFullImageWords> CgFullImage;
// The image as the bytes that land in the file.
const std::array<std::uint8_t, kCgFullImageSize>& CgFullImageBytes();

enum class WriteStatus {
  kWritten,         // the whole image is in place and flushed
  kPathUnusable,    // empty path, or one the program cannot name
  kNotFound,        // no such file (or folder on the way)
  kNotRegularFile,  // a folder, a device, a FIFO...
  kAccessDenied,    // read-only, immutable, no permission, held by another
  kBackupFailed,    // the backup could not be made; the file is untouched
  kWriteFailed,     // a write, the flush or the close failed
};

// The step of a write that failed.
enum class WriteStep {
  kNone,
  kName,          // the path names no file here: FailureCause::path_problem says why
  kProbe,         // finding what the name is
  kOpen,          // opening the file for writing
  kBackupName,    // finding what is at the backup's name
  kReadOriginal,  // reading the file for its copy
  kTempFile,      // making the temporary copy
  kCopy,          // the system copying into it
  kTempWrite,     // writing the temporary copy: its bytes, times, permissions, flush
  kLink,          // giving the copy the backup's name
  kWrite,         // writing the image
  kNoProgress,    // a write of the image that wrote nothing
  kFlush,
  kClose,
};

// Why a write did not happen, as data: the window puts it into words.
struct FailureCause {
  WriteStep step = WriteStep::kNone;
  PathProblem path_problem = PathProblem::kNone;  // kName
  FoundKind found = FoundKind::kNone;             // kProbe, kOpen, kBackupName
  SystemError error;
  // What the problem names when it is not the file: the drive letter of
  // kNoSuchDrive, WINEPREFIX or HOME as set for kRelativeWinePrefix and
  // kRelativeHome, the prefix for kNotOwnPrefix, the link or folder for
  // kForeignLink and kForeignFolder (UTF-8).
  std::string subject;
};

struct WriteResult {
  WriteStatus status = WriteStatus::kWritten;
  // Where the file is, as the user would find it (UTF-8): the Unix path
  // under the Wine prefix on Linux, the Windows path on Windows.
  std::string location;
  // Which step failed and why; empty (kNone) after a write.
  FailureCause cause;
  // How much of the image reached the file before a failure.
  std::size_t bytes_written = 0;
  // The backup beside the file (UTF-8), once one exists.
  std::string backup;

  bool ok() const noexcept { return status == WriteStatus::kWritten; }
};

// Overwrites the first 226 bytes of an existing regular file with the image,
// after keeping the file's content as NAME.bak where no backup exists yet.
// Never creates or truncates the CG data file. files is the platform's file
// layer for the place the registry came from (FoundGame::files()).
[[nodiscard]] WriteResult WriteCgFullImage(const CgFilePath& path, const FileAccess& files);

}  // namespace cgdata
