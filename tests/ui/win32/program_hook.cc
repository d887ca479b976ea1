// Loaded by Wine into NepriEdit.exe when the test's WH_CALLWNDPROC hook
// first runs there; see program_hook.h.
#include "tests/ui/win32/program_hook.h"

namespace {

using namespace nepri::testing;

void Leave(HWND window, const wchar_t* name, int value) {
  SetPropW(window, name, reinterpret_cast<HANDLE>(static_cast<INT_PTR>(value)));
}

int IconWidth(HICON icon) {
  ICONINFO info{};
  if (!icon || !GetIconInfo(icon, &info)) return 0;
  BITMAP bitmap{};
  GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
  if (info.hbmColor) DeleteObject(info.hbmColor);
  if (info.hbmMask) DeleteObject(info.hbmMask);
  return bitmap.bmWidth;
}

// The icon the title bar shows: the window's own, else its class's.
HICON ShownIcon(HWND window, WPARAM which, int class_index) {
  if (auto icon = reinterpret_cast<HICON>(SendMessageW(window, WM_GETICON, which, 0))) return icon;
  return reinterpret_cast<HICON>(GetClassLongPtrW(window, class_index));
}

// As Windows does on a move to a monitor of another DPI: asks the window
// for its size there, else scales the whole window, and suggests that size
// at the window's place.
void ChangeDpi(HWND window, UINT dpi) {
  RECT rect;
  GetWindowRect(window, &rect);
  SIZE size{};
  const bool answered = SendMessageW(window, WM_GETDPISCALEDSIZE, dpi,
                                     reinterpret_cast<LPARAM>(&size)) != 0;
  if (!answered) {
    size = {MulDiv(rect.right - rect.left, dpi, 96), MulDiv(rect.bottom - rect.top, dpi, 96)};
  }
  Leave(window, kScaledAnswered, answered);
  Leave(window, kScaledWidth, size.cx);
  Leave(window, kScaledHeight, size.cy);
  RECT suggested = {rect.left, rect.top, rect.left + size.cx, rect.top + size.cy};
  SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
}

}  // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK ProgramHookProc(int code, WPARAM wparam,
                                                                  LPARAM lparam) {
  static const UINT request_message = RegisterWindowMessageW(kProgramHookMessage);
  const auto* call = reinterpret_cast<const CWPSTRUCT*>(lparam);
  if (code == HC_ACTION && call->message == request_message) {
    switch (LOWORD(call->wParam)) {
      case kSetSysColor: {
        const INT element = HIWORD(call->wParam);
        const COLORREF colour = static_cast<COLORREF>(call->lParam);
        SetSysColors(1, &element, &colour);
        break;
      }
      case kChangeDpi:
        ChangeDpi(call->hwnd, HIWORD(call->wParam));
        break;
      case kShowMinimizedByPlacement: {
        WINDOWPLACEMENT placement{};
        placement.length = sizeof placement;
        GetWindowPlacement(call->hwnd, &placement);
        placement.showCmd = SW_SHOWMINIMIZED;
        SetWindowPlacement(call->hwnd, &placement);
        break;
      }
      case kReadIcons:
        Leave(call->hwnd, kBigIconWidth, IconWidth(ShownIcon(call->hwnd, ICON_BIG, GCLP_HICON)));
        Leave(call->hwnd, kSmallIconWidth,
              IconWidth(ShownIcon(call->hwnd, ICON_SMALL, GCLP_HICONSM)));
        break;
    }
  }
  return CallNextHookEx(nullptr, code, wparam, lparam);
}
