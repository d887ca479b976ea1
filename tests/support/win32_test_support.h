// What the Windows tests share: the game's key set up through the real
// registry API, and a scratch folder on the real file system.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "cgdata/platform/win32/wide_text.h"
#include "tests/support/file_contents.h"
#include "tests/support/registry_cases.h"

namespace cgdata::testing {

using win32::Utf8ToWide;
using win32::WideToUtf8;

// Puts one registry case below HKEY_CURRENT_USER\root (root "" for the
// real place), after removing what an earlier case left there.
inline bool SetUpRegistryCase(const RegistryCase& c, const std::wstring& root = L"") {
  using Setup = RegistryCase::Setup;
  const std::wstring prefix = root.empty() ? L"" : root + L"\\";
  RegDeleteTreeW(HKEY_CURRENT_USER, (prefix + L"Software\\Bramblyne").c_str());
  RegDeleteKeyW(HKEY_CURRENT_USER, (prefix + L"Software\\Bramblyne").c_str());
  if (c.setup == Setup::kNoKey) return true;
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, (prefix + Utf8ToWide(c.key)).c_str(), 0, nullptr, 0,
                      KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS) {
    return false;
  }
  const std::wstring name(c.value_name.begin(), c.value_name.end());
  const LONG status = RegSetValueExW(key, name.c_str(), 0, c.type, c.data.data(),
                                     static_cast<DWORD>(c.data.size()));
  RegCloseKey(key);
  return status == ERROR_SUCCESS;
}

// The cases a real registry can be put into: a read that fails after the
// size query succeeded cannot be staged through the API.
inline std::vector<RegistryCase> StageableRegistryCases() {
  std::vector<RegistryCase> cases;
  for (auto& c : RegistryCases()) {
    if (c.setup != RegistryCase::Setup::kReadFailure) cases.push_back(std::move(c));
  }
  return cases;
}

inline RegistryCase NoKeyCase() {
  RegistryCase c;
  c.setup = RegistryCase::Setup::kNoKey;
  return c;
}

inline RegistryCase FolderCase(std::u16string_view folder, std::uint32_t type = kRegSz) {
  RegistryCase c;
  c.key = std::string(kGameKey);
  c.type = type;
  c.data = Utf16Le(folder);
  return c;
}

inline std::string ReadWholeFile(const std::wstring& name) {
  std::string content;
  HANDLE file = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return content;
  char buffer[4096];
  DWORD got = 0;
  while (::ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) content.append(buffer, got);
  CloseHandle(file);
  return content;
}

inline bool WriteWholeFile(const std::wstring& name, std::string_view content) {
  HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD put = 0;
  const BOOL ok = content.empty() ||
                  ::WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &put, nullptr);
  CloseHandle(file);
  return ok && put == content.size();
}

inline bool Exists(const std::wstring& name) {
  return GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Names of the entries in a folder, to see what a run left behind.
inline std::vector<std::wstring> Entries(const std::wstring& folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(name);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return names;
}

inline void RemoveTree(const std::wstring& folder) {
  for (const std::wstring& name : Entries(folder)) {
    const std::wstring path = folder + L"\\" + name;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
      RemoveTree(path);
    } else {
      SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileW(path.c_str());
    }
  }
  RemoveDirectoryW(folder.c_str());
}

// A fresh folder with a Japanese name under the user's temp folder, gone
// afterwards.
class ScratchFolder {
 public:
  ScratchFolder() {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    for (unsigned n = 0; path_.empty(); ++n) {
      std::wstring candidate = std::wstring(temp) + L"ゲーム試験" +
                               std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(n);
      if (CreateDirectoryW(candidate.c_str(), nullptr)) path_ = candidate;
      if (n > 100) break;
    }
  }
  ~ScratchFolder() {
    if (!path_.empty()) RemoveTree(path_);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::wstring& path() const { return path_; }
  // The folder as the game's registry value holds it, with the final backslash.
  std::u16string folder_value() const { return std::u16string(path_.begin(), path_.end()) + u"\\"; }
  std::wstring cg_file() const { return path_ + L"\\ネプリコCG.QRX"; }

 private:
  std::wstring path_;
};

}  // namespace cgdata::testing
