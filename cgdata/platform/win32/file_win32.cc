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

FileOutcome Failure(WriteStatus status, DWORD code) {
  return {status, win32::SystemErrorText(code)};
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

// Copies the whole of source into a new file; false with the error code set.
bool CopyContent(HANDLE source, HANDLE target) {
  std::string buffer(64 * 1024, '\0');
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(source, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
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

}  // namespace

struct TargetFile::Impl {
  std::wstring name;  // as composed, for the open
  std::wstring full;  // absolute, for the backup beside it
  Handle file;
};

// Windows resolves names itself; files carries nothing for it.
TargetFile::TargetFile(const FileAccess& files) : files_(files), impl_(std::make_unique<Impl>()) {}
TargetFile::~TargetFile() = default;

FileOutcome TargetFile::Open(const CgFilePath& path) {
  const std::optional<std::u16string> name = Cp932ToUtf16(path.bytes());
  if (!name || name->empty()) {
    return {WriteStatus::kPathUnusable, "シフトJISとして読めないパスです"};
  }
  impl_->name.assign(name->begin(), name->end());
  impl_->full = FullPath(impl_->name);
  location_ = win32::WideToUtf8(impl_->full);

  impl_->file.reset(CreateFileW(impl_->name.c_str(), GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!impl_->file.valid()) {
    const DWORD code = GetLastError();
    return Failure(OpenErrorStatus(code, impl_->name), code);
  }

  // Named pipes and devices open too; only a file on a disk is the CG data.
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(impl_->file.get()) != FILE_TYPE_DISK ||
      !GetFileInformationByHandle(impl_->file.get(), &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    impl_->file.reset();
    return {WriteStatus::kNotRegularFile, "通常のファイルではありません"};
  }
  // Windows refuses such an open already; Wine run by root lets it through.
  if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) {
    impl_->file.reset();
    return Failure(WriteStatus::kAccessDenied, ERROR_ACCESS_DENIED);
  }
  return {};
}

FileOutcome TargetFile::EnsureBackup(std::string& backup) {
  const std::wstring bak_full = impl_->full + L".bak";
  backup = win32::WideToUtf8(bak_full);
  const std::wstring bak = ExtendedLength(bak_full);
  if (GetFileAttributesW(bak.c_str()) != INVALID_FILE_ATTRIBUTES) return {};
  const DWORD probe = GetLastError();
  if (probe != ERROR_FILE_NOT_FOUND && probe != ERROR_PATH_NOT_FOUND) {
    return Failure(WriteStatus::kBackupFailed, probe);
  }

  Handle source(CreateFileW(ExtendedLength(impl_->full).c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!source.valid()) return Failure(WriteStatus::kBackupFailed, GetLastError());

  // A fresh name each time, so that a temp file left by a crash never blocks.
  std::wstring temp;
  Handle target;
  for (unsigned attempt = 0; attempt < 100 && !target.valid(); ++attempt) {
    temp = bak + L"." + std::to_wstring(GetCurrentProcessId()) + L"-" +
           std::to_wstring(attempt) + L".tmp";
    target.reset(CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr));
    if (!target.valid() && GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (!target.valid()) return Failure(WriteStatus::kBackupFailed, GetLastError());

  const bool copied = CopyContent(source.get(), target.get());
  DWORD code = copied ? ERROR_SUCCESS : GetLastError();
  if (!target.close() && copied) code = GetLastError();
  source.close();
  if (code != ERROR_SUCCESS) {
    DeleteFileW(temp.c_str());
    return Failure(WriteStatus::kBackupFailed, code);
  }

  // Never over an existing backup: the first one holds the game's own data.
  if (!MoveFileExW(temp.c_str(), bak.c_str(), MOVEFILE_WRITE_THROUGH)) {
    code = GetLastError();
    DeleteFileW(temp.c_str());
    if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) return {};
    return Failure(WriteStatus::kBackupFailed, code);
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
    return Failure(WriteStatus::kWriteFailed, GetLastError());
  }
  written = put;
  return {};
}

FileOutcome TargetFile::Flush() {
  if (!FlushFileBuffers(impl_->file.get())) {
    return Failure(WriteStatus::kWriteFailed, GetLastError());
  }
  return {};
}

FileOutcome TargetFile::Close() {
  if (!impl_->file.close()) return Failure(WriteStatus::kWriteFailed, GetLastError());
  return {};
}

}  // namespace cgdata::platform
