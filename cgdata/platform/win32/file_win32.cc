// The CG data file through kernel32: opened for writing only, never created
// or truncated, with other readers and writers let in, as the game expects.
#include <windows.h>

#include <string>

#include "cgdata/codepage.h"
#include "cgdata/platform/file.h"
#include "cgdata/platform/win32/wide_text.h"

namespace cgdata::platform {
namespace {

class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() { reset(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }
  void reset(HANDLE handle = INVALID_HANDLE_VALUE) {
    if (valid()) CloseHandle(handle_);
    handle_ = handle;
  }
  // Closes now and tells whether the system closed it cleanly.
  bool close() {
    const bool ok = !valid() || CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    return ok;
  }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

FileOutcome Found(WriteStatus status, WriteStep step, FoundKind found) {
  FileOutcome outcome{status, {}};
  outcome.cause.step = step;
  outcome.cause.found = found;
  return outcome;
}

// The system's own words for code, in the user's language.
FileOutcome Failure(WriteStatus status, WriteStep step, DWORD code) {
  FileOutcome outcome{status, {}};
  outcome.cause.step = step;
  outcome.cause.error = {static_cast<int>(code), win32::SystemErrorText(code)};
  return outcome;
}

WriteStatus OpenErrorStatus(DWORD code, const std::wstring& name) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
      return WriteStatus::kNotFound;
    case ERROR_ACCESS_DENIED: {
      // A folder cannot be opened as a file: Windows says access denied.
      const DWORD attributes = GetFileAttributesW(name.c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return WriteStatus::kNotRegularFile;
      }
      return WriteStatus::kAccessDenied;
    }
    default:
      // Sharing and lock violations, write protection and the rest: the file
      // is there but this program may not write it now.
      return WriteStatus::kAccessDenied;
  }
}

std::wstring FullPath(const std::wstring& name) {
  const DWORD needed = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return name;
  std::wstring full(needed, L'\0');
  const DWORD length = GetFullPathNameW(name.c_str(), needed, full.data(), nullptr);
  if (length == 0 || length >= needed) return name;
  full.resize(length);
  return full;
}

// The backup's name may pass MAX_PATH where the file's does not.
std::wstring ExtendedLength(const std::wstring& full) {
  if (full.rfind(L"\\\\?\\", 0) == 0 || full.rfind(L"\\\\.\\", 0) == 0) return full;
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

// Copies the whole of source into a new file; false with the error code
// and the step that failed set.
bool CopyContent(HANDLE source, HANDLE target, WriteStep& failed_step) {
  std::string buffer(64 * 1024, '\0');
  failed_step = WriteStep::kTempWrite;
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(source, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
      failed_step = WriteStep::kReadOriginal;
      return false;
    }
    if (got == 0) break;
    DWORD done = 0;
    while (done < got) {
      DWORD put = 0;
      if (!WriteFile(target, buffer.data() + done, got - done, &put, nullptr)) return false;
      if (put == 0) {
        SetLastError(ERROR_WRITE_FAULT);
        return false;
      }
      done += put;
    }
  }
  return FlushFileBuffers(target) != 0;
}

// What is at the backup's name before a run.
enum class BackupName {
  kFree,   // nothing: a backup is to be made
  kKept,   // an earlier backup, a regular file of its own, kept as it is
  kTaken,  // something that is no backup; nothing may be written
};

// Only a regular file that is not the data file under a second name holds
// an earlier state; a link, a folder or a device there would leave the old
// content with no copy at all.
BackupName InspectBackupName(const std::wstring& bak, const BY_HANDLE_FILE_INFORMATION& data,
                             FileOutcome& why) {
  // No access asked: the name itself, not what a link points to.
  Handle found(CreateFileW(bak.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!found.valid() || !GetFileInformationByHandle(found.get(), &info)) {
    const DWORD code = GetLastError();
    if (!found.valid() && (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)) {
      return BackupName::kFree;
    }
    why = Failure(WriteStatus::kBackupFailed, WriteStep::kBackupName, code);
    return BackupName::kTaken;
  }
  const bool same_file = info.dwVolumeSerialNumber == data.dwVolumeSerialNumber &&
                         info.nFileIndexHigh == data.nFileIndexHigh &&
                         info.nFileIndexLow == data.nFileIndexLow;
  FoundKind what;
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    what = FoundKind::kReparsePoint;
  } else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    what = FoundKind::kFolder;
  } else if (GetFileType(found.get()) != FILE_TYPE_DISK) {
    what = FoundKind::kNotRegularFile;
  } else if (same_file) {
    what = FoundKind::kTheDataFile;
  } else {
    return BackupName::kKept;
  }
  why = Found(WriteStatus::kBackupFailed, WriteStep::kBackupName, what);
  return BackupName::kTaken;
}

// The temporary copy's name: NAME.bak.PID-N.tmp, N counting up from 0.
std::wstring TempName(const std::wstring& bak, unsigned attempt) {
  return bak + L"." + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(attempt) +
         L".tmp";
}

bool IsTempName(std::wstring_view name, std::wstring_view bak_name) {
  if (name.size() <= bak_name.size() + 1 || name.substr(0, bak_name.size()) != bak_name ||
      name[bak_name.size()] != L'.') {
    return false;
  }
  name.remove_prefix(bak_name.size() + 1);
  constexpr std::wstring_view kTail = L".tmp";
  if (name.size() <= kTail.size() || name.substr(name.size() - kTail.size()) != kTail) return false;
  name.remove_suffix(kTail.size());
  const std::size_t dash = name.find(L'-');
  if (dash == 0 || dash == std::wstring_view::npos || dash + 1 == name.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (i != dash && (name[i] < L'0' || name[i] > L'9')) return false;
  }
  return true;
}

// A run killed while it copied leaves its temporary copy behind. Only what
// is unmistakably one goes: a plain file of exactly that name pattern
// beside the file. A copy that a running program is still writing is held
// without sharing, so the delete is refused and it stays.
void RemoveLeftoverCopies(const std::wstring& bak) {
  const std::size_t slash = bak.find_last_of(L'\\');
  const std::wstring folder = bak.substr(0, slash + 1);
  const std::wstring bak_name = bak.substr(slash + 1);
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((bak + L".*.tmp").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if (!IsTempName(found.cFileName, bak_name) ||
        (found.dwFileAttributes &
         (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_READONLY))) {
      continue;
    }
    DeleteFileW((folder + found.cFileName).c_str());
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

}  // namespace

struct TargetFile::Impl {
  std::wstring name;  // as composed, for the open
  std::wstring full;  // absolute, for the backup beside it
  Handle file;
  BY_HANDLE_FILE_INFORMATION info{};  // as opened, before any write
};

// Windows resolves names itself; files carries nothing for it.
TargetFile::TargetFile(const FileAccess& files) : files_(files), impl_(std::make_unique<Impl>()) {}
TargetFile::~TargetFile() = default;

FileOutcome TargetFile::Open(const CgFilePath& path) {
  const std::optional<std::u16string> name = Cp932ToUtf16(path.bytes());
  if (!name || name->empty()) {
    FileOutcome unusable{WriteStatus::kPathUnusable, {}};
    unusable.cause.step = WriteStep::kName;
    unusable.cause.path_problem = PathProblem::kNotCp932;
    return unusable;
  }
  impl_->name.assign(name->begin(), name->end());
  impl_->full = FullPath(impl_->name);
  location_ = win32::WideToUtf8(impl_->full);

  // Wine stamps the access time when it opens the file: the backup is to
  // keep the one from before.
  WIN32_FILE_ATTRIBUTE_DATA before{};
  const bool known_before =
      GetFileAttributesExW(impl_->name.c_str(), GetFileExInfoStandard, &before) != 0;
  impl_->file.reset(CreateFileW(impl_->name.c_str(), GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!impl_->file.valid()) {
    const DWORD code = GetLastError();
    const WriteStatus status = OpenErrorStatus(code, impl_->name);
    // Windows says access denied for a folder, as for a read-only file.
    if (status == WriteStatus::kNotRegularFile) {
      return Found(status, WriteStep::kOpen, FoundKind::kFolder);
    }
    return Failure(status, WriteStep::kOpen, code);
  }

  // Named pipes and devices open too; only a file on a disk is the CG data.
  BY_HANDLE_FILE_INFORMATION& info = impl_->info;
  if (GetFileType(impl_->file.get()) != FILE_TYPE_DISK ||
      !GetFileInformationByHandle(impl_->file.get(), &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    impl_->file.reset();
    return Found(WriteStatus::kNotRegularFile, WriteStep::kOpen, FoundKind::kNotRegularFile);
  }
  if (known_before && CompareFileTime(&before.ftLastWriteTime, &info.ftLastWriteTime) == 0 &&
      CompareFileTime(&before.ftCreationTime, &info.ftCreationTime) == 0) {
    info.ftLastAccessTime = before.ftLastAccessTime;
  }
  // Windows refuses such an open already; Wine run by root lets it through.
  if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) {
    impl_->file.reset();
    return Failure(WriteStatus::kAccessDenied, WriteStep::kOpen, ERROR_ACCESS_DENIED);
  }
  return {};
}

FileOutcome TargetFile::EnsureBackup(std::string& backup) {
  const std::wstring bak_full = impl_->full + L".bak";
  backup = win32::WideToUtf8(bak_full);
  const std::wstring bak = ExtendedLength(bak_full);
  RemoveLeftoverCopies(bak);
  FileOutcome taken;
  switch (InspectBackupName(bak, impl_->info, taken)) {
    case BackupName::kFree:
      break;
    case BackupName::kKept:
      return {};  // the oldest state stays
    case BackupName::kTaken:
      return taken;
  }

  Handle source(CreateFileW(ExtendedLength(impl_->full).c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!source.valid()) {
    return Failure(WriteStatus::kBackupFailed, WriteStep::kReadOriginal, GetLastError());
  }

  // A fresh name each time, so that a temp file left by a crash never blocks.
  std::wstring temp;
  Handle target;
  for (unsigned attempt = 0; attempt < 100 && !target.valid(); ++attempt) {
    temp = TempName(bak, attempt);
    target.reset(CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr));
    if (!target.valid() && GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (!target.valid()) {
    return Failure(WriteStatus::kBackupFailed, WriteStep::kTempFile, GetLastError());
  }

  // The times and attributes the file had before this run, so that the
  // backup tells which state it holds.
  WriteStep failed_step = WriteStep::kTempWrite;
  const bool copied = CopyContent(source.get(), target.get(), failed_step) &&
                      SetFileTime(target.get(), nullptr, &impl_->info.ftLastAccessTime,
                                  &impl_->info.ftLastWriteTime);
  DWORD code = copied ? ERROR_SUCCESS : GetLastError();
  if (!target.close() && copied) code = GetLastError();
  source.close();
  constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN |
                                    FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  const DWORD attributes = impl_->info.dwFileAttributes & kKeptAttributes;
  if (code == ERROR_SUCCESS &&
      !SetFileAttributesW(temp.c_str(), attributes ? attributes : FILE_ATTRIBUTE_NORMAL)) {
    code = GetLastError();
  }
  if (code != ERROR_SUCCESS) {
    DeleteFileW(temp.c_str());
    return Failure(WriteStatus::kBackupFailed, failed_step, code);
  }

  // Never over an existing backup: the first one holds the game's own data.
  if (!MoveFileExW(temp.c_str(), bak.c_str(), MOVEFILE_WRITE_THROUGH)) {
    code = GetLastError();
    DeleteFileW(temp.c_str());
    if (code != ERROR_ALREADY_EXISTS && code != ERROR_FILE_EXISTS) {
      return Failure(WriteStatus::kBackupFailed, WriteStep::kLink, code);
    }
    // Another run got there first: what it put there decides, as above.
    if (InspectBackupName(bak, impl_->info, taken) != BackupName::kKept) {
      return taken.ok() ? Failure(WriteStatus::kBackupFailed, WriteStep::kLink, code) : taken;
    }
  }
  return {};
}

FileOutcome TargetFile::WriteAt(std::uint64_t offset, std::span<const std::uint8_t> data,
                                std::size_t& written) {
  written = 0;
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD put = 0;
  if (!WriteFile(impl_->file.get(), data.data(), static_cast<DWORD>(data.size()), &put, &at)) {
    return Failure(WriteStatus::kWriteFailed, WriteStep::kWrite, GetLastError());
  }
  written = put;
  return {};
}

FileOutcome TargetFile::Flush() {
  if (!FlushFileBuffers(impl_->file.get())) {
    return Failure(WriteStatus::kWriteFailed, WriteStep::kFlush, GetLastError());
  }
  return {};
}

FileOutcome TargetFile::Close() {
  if (!impl_->file.close()) {
    return Failure(WriteStatus::kWriteFailed, WriteStep::kClose, GetLastError());
  }
  return {};
}

}  // namespace cgdata::platform
