// What the window tests ask of NepriEdit.exe from inside its own process,
// where Wine keeps what they change or read, or does only for a window of the
// calling process: the system colours, the icons a window holds, a DPI
// change as Windows would send it, a window placement. program_hook.dll,
// hooked into the program's thread, takes the request sent to the main
// window as kProgramHookMessage and leaves what it read as window properties.
#pragma once

#include <windows.h>

namespace nepri::testing {

inline constexpr wchar_t kProgramHookMessage[] = L"NepriEdit.TestHook";
inline constexpr char kProgramHookProc[] = "ProgramHookProc";

// Requests, in LOWORD(wparam).
enum ProgramHookRequest : WORD {
  kSetSysColor = 1,  // HIWORD(wparam) the element, lparam its COLORREF
  kChangeDpi = 2,    // HIWORD(wparam) the new DPI; leaves kScaledWidth/Height
  kReadIcons = 3,    // leaves kBigIconWidth, kSmallIconWidth
  // SetWindowPlacement with SW_SHOWMINIMIZED, which Wine does only for a
  // window of the calling process.
  kShowMinimizedByPlacement = 4,
};

// Properties the answers are left in, as integers.
inline constexpr wchar_t kScaledAnswered[] = L"NepriEdit.TestHook.ScaledAnswered";
inline constexpr wchar_t kScaledWidth[] = L"NepriEdit.TestHook.ScaledWidth";
inline constexpr wchar_t kScaledHeight[] = L"NepriEdit.TestHook.ScaledHeight";
inline constexpr wchar_t kBigIconWidth[] = L"NepriEdit.TestHook.BigIconWidth";
inline constexpr wchar_t kSmallIconWidth[] = L"NepriEdit.TestHook.SmallIconWidth";

}  // namespace nepri::testing
