// The face the window's text is drawn in, for the window and its tests.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "cgdata/platform/win32/wide_text.h"
#include "ui/layout.h"

namespace ui::win32 {

inline int CALLBACK NoteFontFamily(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  return 0;  // one is enough
}

// The layout's font where the system has it, else the first family of the
// same kind that it has (Wine on Linux often has IPAPGothic), else the
// layout's name for the system to substitute.
inline std::wstring WindowFaceName() {
  HDC screen = GetDC(nullptr);
  std::wstring chosen = cgdata::win32::Utf8ToWide(kFontName);
  for (const std::string_view family : kFontFamilies) {
    LOGFONTW wanted{};
    wanted.lfCharSet = DEFAULT_CHARSET;
    const std::wstring name = cgdata::win32::Utf8ToWide(family);
    if (name.size() >= LF_FACESIZE) continue;
    name.copy(wanted.lfFaceName, name.size());
    bool found = false;
    EnumFontFamiliesExW(screen, &wanted, NoteFontFamily, reinterpret_cast<LPARAM>(&found), 0);
    if (found) {
      chosen = name;
      break;
    }
  }
  ReleaseDC(nullptr, screen);
  return chosen;
}

}  // namespace ui::win32
