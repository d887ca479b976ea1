// UTF-8 and the system's UTF-16, at the edge of every Windows call, for the
// core's Windows layer and the Windows window alike. Windows builds only.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace cgdata::win32 {

// Invalid UTF-8 becomes U+FFFD; the texts passed here are the program's own.
inline std::wstring Utf8ToWide(std::string_view text) {
  if (text.empty()) return {};
  const int length = static_cast<int>(text.size());
  const int units = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
  std::wstring out(static_cast<std::size_t>(units > 0 ? units : 0), L'\0');
  if (units > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), length, out.data(), units);
  return out;
}

inline std::string WideToUtf8(std::wstring_view text) {
  if (text.empty()) return {};
  const int units = static_cast<int>(text.size());
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), units, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  if (size > 0) WideCharToMultiByte(CP_UTF8, 0, text.data(), units, out.data(), size, nullptr, nullptr);
  return out;
}

}  // namespace cgdata::win32
