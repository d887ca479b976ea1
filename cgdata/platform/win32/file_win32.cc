// The CG data file through kernel32: opened for writing only, never created
// or truncated, with other readers and writers let in, as the game expects.
// The backup's policy is the core's (backup.cc); this file only asks the
// system.
//
// The file's rooms:
//   Outcomes      GetLastError() put into the write's statuses and steps.
//   Names         full and extended-length names.
//   Copy          the whole content into a new file.
//   The backup    what is at a name, the temporary copy's name, and a
//                 killed run's NAME.bak.PID-N.tmp copies.
//   The file      Win32TargetFile: the open file's primitives.
//   The system    Win32Files: Windows resolves names itself.
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "cgdata/platform/codepage.h"
#include "cgdata/platform/file.h"
#include "cgdata/platform/win32/file_win32.h"
#include "cgdata/platform/win32/system_error.h"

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
  // Gives the handle up without closing it.
  HANDLE release() { return std::exchange(handle_, INVALID_HANDLE_VALUE); }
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

// What is at name, not following a link; same_file against data, the file
// open as file.
FoundName Inspect(const std::wstring& name, const BY_HANDLE_FILE_INFORMATION& data, HANDLE file) {
  // No access asked: the name itself, not what a link points to.
  Handle opened(CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  BY_HANDLE_FILE_INFORMATION info{};
  FoundName found;
  if (!opened.valid() || !GetFileInformationByHandle(opened.get(), &info)) {
    const DWORD code = GetLastError();
    if (!opened.valid() && (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)) {
      return found;
    }
    found.kind = FoundName::Kind::kUnknown;
    found.failure = Failure(WriteStatus::kBackupFailed, WriteStep::kBackupName, code);
    return found;
  }
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    found.kind = FoundName::Kind::kReparsePoint;
  } else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    found.kind = FoundName::Kind::kFolder;
  } else if (GetFileType(opened.get()) != FILE_TYPE_DISK) {
    found.kind = FoundName::Kind::kOther;
  } else {
    found.kind = FoundName::Kind::kRegularFile;
    found.same_file = info.dwVolumeSerialNumber == data.dwVolumeSerialNumber &&
                      info.nFileIndexHigh == data.nFileIndexHigh &&
                      info.nFileIndexLow == data.nFileIndexLow;
    found.names = info.nNumberOfLinks;
    found.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    LARGE_INTEGER now{};
    found.file_size = GetFileSizeEx(file, &now)
                          ? static_cast<std::uint64_t>(now.QuadPart)
                          : (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  }
  found.read_only = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  return found;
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

// A run killed while it copied leaves its temporary copy behind, of
// exactly that name pattern beside the file. Of those, what is_own takes
// for a run's copy goes; one that a running program is still writing is
// held without sharing, so the delete is refused and it stays.
void RemoveLeftoverCopies(const std::wstring& bak, bool (*is_own)(const FoundName&)) {
  const std::size_t slash = bak.find_last_of(L'\\');
  const std::wstring folder = bak.substr(0, slash + 1);
  const std::wstring bak_name = bak.substr(slash + 1);
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((bak + L".*.tmp").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if (!IsTempName(found.cFileName, bak_name)) continue;
    FoundName what;
    what.kind = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? FoundName::Kind::kReparsePoint
                : (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)   ? FoundName::Kind::kFolder
                                                                        : FoundName::Kind::kRegularFile;
    what.read_only = (found.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    if (is_own(what)) DeleteFileW((folder + found.cFileName).c_str());
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

class Win32TargetFile final : public TargetFile {
 public:
  Win32TargetFile(std::wstring full, HANDLE file, const BY_HANDLE_FILE_INFORMATION& info)
      : full_(std::move(full)), bak_full_(full_ + L".bak"), bak_(ExtendedLength(bak_full_)),
        file_(file), info_(info) {}

  std::string BackupLocation() const override { return win32::WideToUtf8(bak_full_); }
  FoundName InspectBackupName() override { return Inspect(bak_, info_, file_.get()); }
  void RemoveLeftoverCopies(bool (*is_own)(const FoundName&)) override {
    platform::RemoveLeftoverCopies(bak_, is_own);
  }

  FileOutcome MakeTempCopy() override {
    Handle source(CreateFileW(ExtendedLength(full_).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!source.valid()) {
      return Failure(WriteStatus::kBackupFailed, WriteStep::kReadOriginal, GetLastError());
    }

    // A fresh name each time, so that a temp file left by a crash never blocks.
    std::wstring temp;
    Handle target;
    for (unsigned attempt = 0; attempt < 100 && !target.valid(); ++attempt) {
      temp = TempName(bak_, attempt);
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
                        SetFileTime(target.get(), nullptr, &info_.ftLastAccessTime,
                                    &info_.ftLastWriteTime);
    DWORD code = copied ? ERROR_SUCCESS : GetLastError();
    if (!target.close() && copied) code = GetLastError();
    source.close();
    constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN |
                                      FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    const DWORD attributes = info_.dwFileAttributes & kKeptAttributes;
    if (code == ERROR_SUCCESS &&
        !SetFileAttributesW(temp.c_str(), attributes ? attributes : FILE_ATTRIBUTE_NORMAL)) {
      code = GetLastError();
    }
    if (code != ERROR_SUCCESS) {
      DeleteFileW(temp.c_str());
      return Failure(WriteStatus::kBackupFailed, failed_step, code);
    }
    temp_ = std::move(temp);
    return {};
  }

  // MoveFileExW without MOVEFILE_REPLACE_EXISTING never replaces a file.
  FileOutcome PublishTempCopy(bool& name_taken) override {
    const std::wstring temp = std::move(temp_);
    temp_.clear();
    name_taken = false;
    if (MoveFileExW(temp.c_str(), bak_.c_str(), MOVEFILE_WRITE_THROUGH)) return {};
    const DWORD code = GetLastError();
    DeleteFileW(temp.c_str());
    name_taken = code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS;
    return Failure(WriteStatus::kBackupFailed, WriteStep::kLink, code);
  }

  // MOVEFILE_WRITE_THROUGH has already made the name last.
  void SyncBackupName() override {}

  FileOutcome WriteAt(std::uint64_t offset, std::span<const std::uint8_t> data,
                      std::size_t& written) override {
    written = 0;
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD put = 0;
    if (!WriteFile(file_.get(), data.data(), static_cast<DWORD>(data.size()), &put, &at)) {
      return Failure(WriteStatus::kWriteFailed, WriteStep::kWrite, GetLastError());
    }
    written = put;
    return {};
  }

  FileOutcome Flush() override {
    if (!FlushFileBuffers(file_.get())) {
      return Failure(WriteStatus::kWriteFailed, WriteStep::kFlush, GetLastError());
    }
    return {};
  }

  FileOutcome Close() override {
    if (!file_.close()) return Failure(WriteStatus::kWriteFailed, WriteStep::kClose, GetLastError());
    return {};
  }

 private:
  const std::wstring full_;      // absolute, for the backup beside it
  const std::wstring bak_full_;  // as the user would find it
  const std::wstring bak_;       // as it is opened
  Handle file_;
  const BY_HANDLE_FILE_INFORMATION info_;  // as opened, before any write
  std::wstring temp_;                      // the copy's name until it is published
};

// Windows resolves names itself: nothing to carry.
class Win32Files final : public FileAccess {
 public:
  OpenedFile Open(const CgFilePath& path) const override {
    OpenedFile opened;
    const std::optional<std::u16string> name = Cp932ToUtf16(path.bytes());
    if (!name || name->empty()) {
      opened.outcome.status = WriteStatus::kPathUnusable;
      opened.outcome.cause.step = WriteStep::kName;
      opened.outcome.cause.path_problem = PathProblem::kNotCp932;
      return opened;
    }
    const std::wstring wide(name->begin(), name->end());
    std::wstring full = FullPath(wide);
    opened.location = win32::WideToUtf8(full);

    // Wine stamps the access time when it opens the file: the backup is to
    // keep the one from before.
    WIN32_FILE_ATTRIBUTE_DATA before{};
    const bool known_before =
        GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &before) != 0;
    Handle file(CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
      const DWORD code = GetLastError();
      const WriteStatus status = OpenErrorStatus(code, wide);
      // Windows says access denied for a folder, as for a read-only file.
      if (status == WriteStatus::kNotRegularFile) {
        opened.outcome = Found(status, WriteStep::kOpen, FoundKind::kFolder);
      } else {
        opened.outcome = Failure(status, WriteStep::kOpen, code);
      }
      return opened;
    }

    // Named pipes and devices open too; only a file on a disk is the CG data.
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(file.get()) != FILE_TYPE_DISK || !GetFileInformationByHandle(file.get(), &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      opened.outcome = Found(WriteStatus::kNotRegularFile, WriteStep::kOpen, FoundKind::kNotRegularFile);
      return opened;
    }
    if (known_before && CompareFileTime(&before.ftLastWriteTime, &info.ftLastWriteTime) == 0 &&
        CompareFileTime(&before.ftCreationTime, &info.ftCreationTime) == 0) {
      info.ftLastAccessTime = before.ftLastAccessTime;
    }
    // Windows refuses such an open already; Wine run by root lets it through.
    if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) {
      opened.outcome = Failure(WriteStatus::kAccessDenied, WriteStep::kOpen, ERROR_ACCESS_DENIED);
      return opened;
    }
    opened.file = std::make_unique<Win32TargetFile>(std::move(full), file.release(), info);
    return opened;
  }
};

}  // namespace
}  // namespace cgdata::platform

namespace cgdata::win32 {

std::unique_ptr<FileAccess> OpenSystemFiles() { return std::make_unique<platform::Win32Files>(); }

std::optional<FileTime> ModificationTime(const CgFilePath& path) {
  const std::optional<std::u16string> name = Cp932ToUtf16(path.bytes());
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!name || name->empty() ||
      !GetFileAttributesExW(std::wstring(name->begin(), name->end()).c_str(), GetFileExInfoStandard,
                            &data) ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return std::nullopt;
  }
  // 100-nanosecond ticks since 1601.
  const std::uint64_t ticks =
      (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
      data.ftLastWriteTime.dwLowDateTime;
  return FileTime{static_cast<std::int64_t>(ticks / 10000000),
                  static_cast<std::int64_t>(ticks % 10000000) * 100};
}

}  // namespace cgdata::win32
