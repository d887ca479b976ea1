// The baseline: a bare Win32 window with a two-item menu bar, built with
// the same toolchain and flags as NepriEdit.exe.
#include <windows.h>

static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  // WM_CLOSE also ends up here: the default handling destroys the window, which brings the
  // WM_DESTROY above and so ends the loop in wWinMain.
  return DefWindowProcW(window, message, wparam, lparam);
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = Proc;
  window_class.hInstance = instance;
  // A system colour passed as a brush is its index plus one, so that index 0 does not read as a
  // null brush.
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  window_class.lpszClassName = L"Bare";
  RegisterClassW(&window_class);
  HMENU bar = CreateMenu();
  HMENU file = CreatePopupMenu();
  AppendMenuW(file, MF_STRING, 1, L"Exit");
  // With MF_POPUP the id parameter carries the submenu's handle; the bar then destroys it along
  // with itself.
  AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), L"File");
  AppendMenuW(bar, MF_STRING, 2, L"Go");
  HWND window = CreateWindowW(L"Bare", L"Bare", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU, 364, 194,
                              240, 140, nullptr, bar, instance, nullptr);
  ShowWindow(window, show);
  UpdateWindow(window);
  MSG message;
  // Zero is WM_QUIT and -1 an error; both end the loop.
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}
