// The Windows window: the application object and the main form, on user32.
//
// The file's rooms:
//   DPI          the per-monitor calls where the system has them, and the
//                designed sizes scaled to a DPI.
//   Minimising   the hook through which every way of minimising the main
//                window minimises the application instead.
//   TApplication the hidden application window that owns the taskbar button
//                and the boxes: activation, minimising, the modal box.
//   TForm1       the main window: creation, icons and DPI, the labels as
//                STATIC controls and their colours, painting the rule, the
//                menu's commands.
//   wWinMain     start-up.
#include "ui/win32/main.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "cgdata/platform/win32/wide_text.h"
#include "ui/layout.h"
#include "ui/win32/resource.h"
#include "ui/win32/window_font.h"

namespace ui::win32 {
namespace {

using cgdata::win32::Utf8ToWide;
using cgdata::win32::WideToUtf8;

constexpr wchar_t kFormClass[] = L"TForm1";
constexpr wchar_t kApplicationClass[] = L"TApplication";
constexpr DWORD kFormStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr DWORD kFormExStyle = 0;

// Label1 and Label2: their texts and where they start.
struct LabelLayout {
  std::string_view text;
  Place at;
};
constexpr LabelLayout kLabels[] = {{kLabel1Text, kLabel1At}, {kLabel2Text, kLabel2At}};

// Per-monitor DPI calls exist from Windows 10 1607 on; older systems get
// the system DPI and the plain calls.
struct DpiApi {
  UINT(WINAPI* get_dpi_for_window)(HWND) = nullptr;
  BOOL(WINAPI* adjust_window_rect_ex_for_dpi)(LPRECT, DWORD, BOOL, DWORD, UINT) = nullptr;
  int(WINAPI* get_system_metrics_for_dpi)(int, UINT) = nullptr;

  DpiApi() {
    if (HMODULE user32 = GetModuleHandleW(L"user32.dll")) {
      get_dpi_for_window =
          reinterpret_cast<decltype(get_dpi_for_window)>(
              reinterpret_cast<void*>(GetProcAddress(user32, "GetDpiForWindow")));
      adjust_window_rect_ex_for_dpi =
          reinterpret_cast<decltype(adjust_window_rect_ex_for_dpi)>(
              reinterpret_cast<void*>(GetProcAddress(user32, "AdjustWindowRectExForDpi")));
      get_system_metrics_for_dpi =
          reinterpret_cast<decltype(get_system_metrics_for_dpi)>(
              reinterpret_cast<void*>(GetProcAddress(user32, "GetSystemMetricsForDpi")));
    }
  }
};

const DpiApi& Dpi() {
  static const DpiApi api;
  return api;
}

const std::wstring& FaceName() {
  static const std::wstring face = WindowFaceName();
  return face;
}

UINT SystemDpi() {
  HDC screen = GetDC(nullptr);
  const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : USER_DEFAULT_SCREEN_DPI;
  if (screen) ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<UINT>(dpi) : USER_DEFAULT_SCREEN_DPI;
}

UINT WindowDpi(HWND window) {
  if (Dpi().get_dpi_for_window) {
    if (const UINT dpi = Dpi().get_dpi_for_window(window)) return dpi;
  }
  return SystemDpi();
}

int SystemMetricFor(int index, UINT dpi) {
  if (Dpi().get_system_metrics_for_dpi) return Dpi().get_system_metrics_for_dpi(index, dpi);
  return MulDiv(GetSystemMetrics(index), static_cast<int>(dpi), static_cast<int>(SystemDpi()));
}

// The outer size that gives the designed client area at a DPI.
SIZE WindowSizeAt(UINT dpi) {
  RECT rect = {0, 0, MulDiv(kClientWidth, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI),
               MulDiv(kClientHeight, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI)};
  if (Dpi().adjust_window_rect_ex_for_dpi) {
    Dpi().adjust_window_rect_ex_for_dpi(&rect, kFormStyle, TRUE, kFormExStyle, dpi);
  } else {
    AdjustWindowRectEx(&rect, kFormStyle, TRUE, kFormExStyle);
  }
  return {rect.right - rect.left, rect.bottom - rect.top};
}

// A window class with the application icon in the sizes the system asks
// for, large and small.
bool RegisterWindowClass(HINSTANCE instance, WNDPROC procedure, const wchar_t* name,
                         HBRUSH background) {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = procedure;
  window_class.hInstance = instance;
  window_class.hIcon = static_cast<HICON>(LoadImageW(instance, L"MAINICON", IMAGE_ICON,
                                                     GetSystemMetrics(SM_CXICON),
                                                     GetSystemMetrics(SM_CYICON), 0));
  window_class.hIconSm = static_cast<HICON>(LoadImageW(instance, L"MAINICON", IMAGE_ICON,
                                                       GetSystemMetrics(SM_CXSMICON),
                                                       GetSystemMetrics(SM_CYSMICON), 0));
  window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  window_class.hbrBackground = background;
  window_class.lpszClassName = name;
  return RegisterClassExW(&window_class) != 0;
}

// Posted to the application window when it was activated: the window to
// bring forward is decided once the activation is over.
constexpr UINT kActivateLastPopup = WM_APP + 1;
// Posted to the application window in place of the main window's own
// minimising, which the system finishes first.
constexpr UINT kMinimizeApplication = WM_APP + 2;

bool IsMinimizeCommand(UINT show_command) {
  return show_command == SW_MINIMIZE || show_command == SW_SHOWMINIMIZED ||
         show_command == SW_SHOWMINNOACTIVE || show_command == SW_FORCEMINIMIZE;
}

// Every way of minimising a window passes here first: the title bar's
// button, ShowWindow, SetWindowPlacement, Win+Down, a window manager's
// command. The main window is kept from becoming a minimised stub of its
// own, away from the taskbar button; the application minimises instead and
// takes it, and the box if one is up, along.
thread_local HWND hooked_main_window = nullptr;
thread_local HWND hooked_application_window = nullptr;

LRESULT CALLBACK MinimizeWithTheApplication(int code, WPARAM wparam, LPARAM lparam) {
  if (code == HCBT_MINMAX && reinterpret_cast<HWND>(wparam) == hooked_main_window &&
      IsMinimizeCommand(LOWORD(lparam))) {
    PostMessageW(hooked_application_window, kMinimizeApplication, 0, 0);
    return TRUE;
  }
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

struct PopupSearch {
  HWND owner;
  HWND found;
};

BOOL CALLBACK FindEnabledPopup(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<PopupSearch*>(data);
  if (GetWindow(window, GW_OWNER) == search->owner && IsWindowVisible(window) &&
      IsWindowEnabled(window)) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

// The window of the application's that takes input: the last active one
// unless activating the owner itself made that the owner, else the one
// enabled (a box disables the others).
HWND ActivePopup(HWND owner) {
  HWND popup = GetLastActivePopup(owner);
  if (popup && popup != owner && IsWindowVisible(popup) && IsWindowEnabled(popup)) return popup;
  PopupSearch search{owner, nullptr};
  EnumThreadWindows(GetCurrentThreadId(), FindEnabledPopup, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

}  // namespace

TApplication::TApplication(HINSTANCE instance, std::string title) : title_(std::move(title)) {
  RegisterWindowClass(instance, WindowProc, kApplicationClass, nullptr);
  // No size, so nothing of it shows but its taskbar button; a captioned
  // popup with no owner and no tool-window style gets one.
  window_ = CreateWindowExW(0, kApplicationClass, Utf8ToWide(title_).c_str(),
                            WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX,
                            GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2,
                            0, 0, nullptr, nullptr, instance, this);
}

TApplication::~TApplication() {
  if (minimize_hook_) UnhookWindowsHookEx(minimize_hook_);
  hooked_main_window = nullptr;
  if (window_) DestroyWindow(window_);
}

void TApplication::SetMainWindow(HWND main) noexcept {
  main_window_ = main;
  hooked_main_window = main;
  hooked_application_window = window_;
  if (!minimize_hook_) {
    minimize_hook_ = SetWindowsHookExW(WH_CBT, MinimizeWithTheApplication, nullptr,
                                       GetCurrentThreadId());
  }
}

void TApplication::ShowTaskbarButton() {
  if (window_ && !IsWindowVisible(window_)) {
    SetWindowPos(window_, nullptr, 0, 0, 0, 0,
                 SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  }
}

void TApplication::Minimize() {
  if (window_ && !IsIconic(window_)) ShowWindow(window_, SW_MINIMIZE);
}

LRESULT CALLBACK TApplication::WindowProc(HWND window, UINT message, WPARAM wparam,
                                          LPARAM lparam) {
  if (message == WM_NCCREATE) {
    SetWindowLongPtrW(window, GWLP_USERDATA,
                      reinterpret_cast<LONG_PTR>(
                          reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams));
  }
  auto* application = reinterpret_cast<TApplication*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!application || !application->window_) return DefWindowProcW(window, message, wparam, lparam);
  return application->HandleMessage(message, wparam, lparam);
}

LRESULT TApplication::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_ACTIVATE:
      // The taskbar button activates this window; what the user sees is the
      // main window, or the box in front of it.
      if (LOWORD(wparam) != WA_INACTIVE && !HIWORD(wparam)) {
        PostMessageW(window_, kActivateLastPopup, 0, 0);
      }
      break;
    case kMinimizeApplication:
      Minimize();
      return 0;
    case kActivateLastPopup:
      if (!IsIconic(window_) && GetActiveWindow() == window_) {
        if (HWND popup = ActivePopup(window_)) SetForegroundWindow(popup);
      }
      return 0;
    case WM_SIZE:
      // Not every system hides and shows owned windows with their owner.
      if (wparam == SIZE_MINIMIZED) ShowOwnedPopups(window_, FALSE);
      if (wparam == SIZE_RESTORED) ShowOwnedPopups(window_, TRUE);
      break;
    case WM_SYSCOMMAND:
      // Here, not in the system's handling, which ignores a disabled window
      // (this one, while a box is up).
      switch (wparam & 0xFFF0) {
        case SC_MINIMIZE:
          Minimize();
          return 0;
        case SC_RESTORE:
          ShowWindow(window_, SW_RESTORE);
          PostMessageW(window_, kActivateLastPopup, 0, 0);
          return 0;
        case SC_CLOSE:
          // Closes the main window, as "終了" does; not while a box is up,
          // since that one must be answered first.
          if (main_window_ && IsWindowEnabled(main_window_)) {
            PostMessageW(main_window_, WM_CLOSE, 0, 0);
          }
          return 0;
      }
      break;
    case WM_CLOSE:
      return 0;  // ends only with the main window
  }
  return DefWindowProcW(window_, message, wparam, lparam);
}

namespace {

struct Disabling {
  HWND owner;  // the box's, which MessageBox disables and enables itself
  std::vector<HWND> disabled;
};

// Enabling the owner before the box goes is what lets the system hand the
// activation back to the program rather than to another one.
BOOL CALLBACK DisableThreadWindow(HWND window, LPARAM data) {
  auto* disabling = reinterpret_cast<Disabling*>(data);
  if (window != disabling->owner && IsWindowVisible(window) && IsWindowEnabled(window)) {
    EnableWindow(window, FALSE);
    disabling->disabled.push_back(window);
  }
  return TRUE;
}

// MessageBox centres its box on the screen; the form library's boxes stand
// over the main window, inside its monitor's work area. The box is moved as
// it is first activated, after it has laid itself out.
thread_local HHOOK centring_hook = nullptr;
thread_local HWND centre_over = nullptr;

LRESULT CALLBACK CentreBox(int code, WPARAM wparam, LPARAM lparam) {
  const HHOOK hook = centring_hook;
  if (code == HCBT_ACTIVATE) {
    HWND box = reinterpret_cast<HWND>(wparam);
    wchar_t name[8] = {};
    GetClassNameW(box, name, static_cast<int>(std::size(name)));
    if (std::wstring_view(name) == L"#32770") {
      centring_hook = nullptr;
      UnhookWindowsHookEx(hook);
      RECT over, rect;
      MONITORINFO monitor{};
      monitor.cbSize = sizeof monitor;
      if (GetWindowRect(centre_over, &over) && GetWindowRect(box, &rect) &&
          GetMonitorInfoW(MonitorFromWindow(centre_over, MONITOR_DEFAULTTONEAREST), &monitor)) {
        const RECT& work = monitor.rcWork;
        const LONG width = rect.right - rect.left;
        const LONG height = rect.bottom - rect.top;
        LONG x = over.left + (over.right - over.left - width) / 2;
        LONG y = over.top + (over.bottom - over.top - height) / 2;
        x = std::max(work.left, std::min(x, work.right - width));
        y = std::max(work.top, std::min(y, work.bottom - height));
        SetWindowPos(box, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      }
    }
  }
  return CallNextHookEx(hook, code, wparam, lparam);
}

}  // namespace

int TApplication::ModalBox(std::string_view text, std::string_view caption, UINT type) {
  ShowTaskbarButton();
  // The box is laid out at the DPI of its owner's monitor: this window goes
  // over the main window first, so that the box is made on the monitor it
  // then stands on.
  RECT over;
  if (main_window_ && GetWindowRect(main_window_, &over)) {
    SetWindowPos(window_, nullptr, over.left + (over.right - over.left) / 2,
                 over.top + (over.bottom - over.top) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  HWND active = GetActiveWindow();
  Disabling disabling{window_, {}};
  EnumThreadWindows(GetCurrentThreadId(), DisableThreadWindow,
                    reinterpret_cast<LPARAM>(&disabling));
  if (main_window_) {
    centre_over = main_window_;
    centring_hook = SetWindowsHookExW(WH_CBT, CentreBox, nullptr, GetCurrentThreadId());
  }
  const int answer = MessageBoxW(window_, Utf8ToWide(text).c_str(), Utf8ToWide(caption).c_str(),
                                 type | MB_SETFOREGROUND);
  if (centring_hook) {
    UnhookWindowsHookEx(centring_hook);
    centring_hook = nullptr;
  }
  for (HWND window : disabling.disabled) EnableWindow(window, TRUE);
  if (active) SetActiveWindow(active);
  return answer;
}

int TApplication::Run() {
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return static_cast<int>(message.wParam);
}

TForm1::TForm1(HINSTANCE instance, TApplication& application)
    : instance_(instance),
      application_(application),
      logic_(*this, application.title(), *places_) {}

TForm1::~TForm1() {
  if (window_) DestroyWindow(window_);
  if (font_) DeleteObject(font_);
  for (HICON icon : icons_) {
    if (icon) DestroyIcon(icon);
  }
}

bool TForm1::Create() {
  if (!RegisterWindowClass(instance_, WindowProc, kFormClass,
                           reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1))) {
    return false;
  }

  dpi_ = SystemDpi();
  const SIZE size = WindowSizeAt(dpi_);
  HMENU menu = LoadMenuW(instance_, MAKEINTRESOURCEW(IDR_MAINMENU1));
  // Owned by the application window, which has the taskbar button instead.
  window_ = CreateWindowExW(kFormExStyle, kFormClass, Utf8ToWide(kCaption).c_str(), kFormStyle,
                            kLeft, kTop, size.cx, size.cy, application_.handle(), menu, instance_,
                            this);
  if (!window_) return false;
  application_.SetMainWindow(window_);
  // Label1 and Label2; ApplyDpi gives them the font, their places and sizes.
  for (std::size_t i = 0; i < labels_.size(); ++i) {
    labels_[i] = CreateWindowExW(0, L"STATIC", Utf8ToWide(kLabels[i].text).c_str(),
                                 WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 0, 0, 0, 0,
                                 window_, nullptr, instance_, nullptr);
    if (!labels_[i]) return false;
  }
  // The monitor the window landed on may not be at the system DPI.
  ApplyDpi(WindowDpi(window_), nullptr);

  FormCreate();
  return true;
}

void TForm1::Show(int show_command) {
  application_.ShowTaskbarButton();
  // The window cannot be maximised, and minimised it is the application
  // that goes to the taskbar.
  const bool minimized = IsMinimizeCommand(show_command);
  ShowWindow(window_, minimized ? SW_SHOWNOACTIVATE : SW_SHOWNORMAL);
  if (minimized) application_.Minimize();
  UpdateWindow(window_);
}

void TForm1::FormCreate() { logic_.FormCreate(); }
void TForm1::CG1Click() { logic_.CG1Click(); }
void TForm1::Exit1Click() { logic_.Exit1Click(); }

int TForm1::Scale(int pixels_at_96) const {
  return MulDiv(pixels_at_96, static_cast<int>(dpi_), USER_DEFAULT_SCREEN_DPI);
}

// The class's icons are at the system DPI; at another, the window carries
// its own in the sizes the system uses there.
void TForm1::LoadIcons() {
  const std::array<HICON, 2> old = icons_;
  const int kinds[] = {ICON_BIG, ICON_SMALL};
  const int widths[] = {SM_CXICON, SM_CXSMICON};
  const int heights[] = {SM_CYICON, SM_CYSMICON};
  for (std::size_t i = 0; i < icons_.size(); ++i) {
    icons_[i] = static_cast<HICON>(LoadImageW(instance_, L"MAINICON", IMAGE_ICON,
                                              SystemMetricFor(widths[i], dpi_),
                                              SystemMetricFor(heights[i], dpi_), 0));
    SendMessageW(window_, WM_SETICON, kinds[i], reinterpret_cast<LPARAM>(icons_[i]));
  }
  for (HICON icon : old) {
    if (icon) DestroyIcon(icon);
  }
}

void TForm1::ApplyDpi(UINT dpi, const RECT* suggested) {
  dpi_ = dpi;
  if (dpi_ != SystemDpi() || icons_[0]) LoadIcons();
  HFONT font = CreateFontW(-Scale(kFontPixels), 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE,
                           SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                           DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, FaceName().c_str());

  // Labels size themselves to their text, as the form library's do.
  HDC dc = GetDC(window_);
  HGDIOBJ old_font = SelectObject(dc, font);
  for (std::size_t i = 0; i < labels_.size(); ++i) {
    const std::wstring text = Utf8ToWide(kLabels[i].text);
    SIZE extent{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
    SendMessageW(labels_[i], WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    SetWindowPos(labels_[i], nullptr, Scale(kLabels[i].at.left), Scale(kLabels[i].at.top),
                 extent.cx, extent.cy, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  SelectObject(dc, old_font);
  ReleaseDC(window_, dc);

  if (font_) DeleteObject(font_);
  font_ = font;

  const SIZE size = WindowSizeAt(dpi_);
  if (suggested) {
    SetWindowPos(window_, nullptr, suggested->left, suggested->top, size.cx, size.cy,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  } else {
    SetWindowPos(window_, nullptr, 0, 0, size.cx, size.cy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  InvalidateRect(window_, nullptr, TRUE);
}

// Over the class's background, the rule in the labels' text colour.
void TForm1::Paint() {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window_, &paint);
  const RECT rule = {0, 0, Scale(kClientWidth), Scale(kShape1Height)};
  FillRect(dc, &rule, GetSysColorBrush(COLOR_WINDOWTEXT));
  EndPaint(window_, &paint);
}

bool TForm1::Confirm(std::string_view text, std::string_view caption) {
  return application_.ModalBox(text, caption, MB_OKCANCEL | MB_DEFBUTTON1) == IDOK;
}

void TForm1::ShowError(std::string_view title, std::string_view text) {
  application_.ModalBox(text, title, MB_OK | MB_ICONERROR);
}

void TForm1::CloseMainWindow() { PostMessageW(window_, WM_CLOSE, 0, 0); }

// The write runs inside the menu command with no messages pumped, so the
// cursor set here stays until it is put back; the window is painted first
// where the box was.
void TForm1::SetBusy(bool busy) {
  if (busy) {
    idle_cursor_ = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    UpdateWindow(window_);
  } else {
    SetCursor(idle_cursor_);
  }
}

LRESULT CALLBACK TForm1::WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* form = static_cast<TForm1*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    form->window_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
  }
  auto* form = reinterpret_cast<TForm1*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!form) return DefWindowProcW(window, message, wparam, lparam);
  return form->HandleMessage(message, wparam, lparam);
}

LRESULT TForm1::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_COMMAND:
      switch (LOWORD(wparam)) {
        case IDM_CG1:
          CG1Click();
          return 0;
        case IDM_EXIT1:
          Exit1Click();
          return 0;
      }
      break;
    case WM_PAINT:
      Paint();
      return 0;
    case WM_CTLCOLORSTATIC: {
      // The labels, opaque: window text on button face, black on grey by
      // default and readable in a high-contrast scheme.
      HDC dc = reinterpret_cast<HDC>(wparam);
      SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
      SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
      SetBkMode(dc, OPAQUE);
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
    case WM_SYSCOLORCHANGE:
    case WM_SETTINGCHANGE:
      // A new colour scheme, high contrast on or off. The labels are
      // repainted with the window, which does not clip its children.
      InvalidateRect(window_, nullptr, TRUE);
      break;
    case WM_SYSCOMMAND:
      // Minimising the main window minimises the application, which hides
      // it; the taskbar button brings both back.
      if ((wparam & 0xFFF0) == SC_MINIMIZE) {
        application_.Minimize();
        return 0;
      }
      break;
    case WM_GETDPISCALEDSIZE:
      // The client area keeps its designed size at the new DPI; without
      // this answer the system would scale the frame along with it.
      *reinterpret_cast<SIZE*>(lparam) = WindowSizeAt(static_cast<UINT>(wparam));
      return TRUE;
    case WM_DPICHANGED:
      ApplyDpi(HIWORD(wparam), reinterpret_cast<const RECT*>(lparam));
      return 0;
    case WM_DESTROY:
      SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
      window_ = nullptr;
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(window_, message, wparam, lparam);
}

}  // namespace ui::win32

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show_command) {
  wchar_t module[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, module, MAX_PATH);
  ui::win32::TApplication application(
      instance, ui::ApplicationTitle(cgdata::win32::WideToUtf8({module, length})));
  ui::win32::TForm1 form(instance, application);
  if (!form.Create()) return 1;
  form.Show(show_command);
  return application.Run();
}
