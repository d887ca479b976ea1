#include "ui/win32/main.h"

#include <iterator>
#include <string>
#include <vector>

#include "cgdata/platform/win32/wide_text.h"
#include "ui/win32/resource.h"
#include "ui/win32/window_font.h"

namespace ui::win32 {
namespace {

using cgdata::win32::Utf8ToWide;
using cgdata::win32::WideToUtf8;

constexpr wchar_t kFormClass[] = L"TForm1";
constexpr wchar_t kApplicationClass[] = L"TApplication";
constexpr DWORD kFormStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
constexpr DWORD kFormExStyle = 0;

// Label positions at 96 pixels per inch.
constexpr POINT kLabel1At = {24, 40};
constexpr POINT kLabel2At = {8, 64};
// Shape1: the one-pixel black rule across the top of the client area.
constexpr SIZE kShape1Size = {kClientWidth, 1};

// Per-monitor DPI calls exist from Windows 10 1607 on; older systems get
// the system DPI and the plain calls.
struct DpiApi {
  UINT(WINAPI* get_dpi_for_window)(HWND) = nullptr;
  BOOL(WINAPI* adjust_window_rect_ex_for_dpi)(LPRECT, DWORD, BOOL, DWORD, UINT) = nullptr;

  DpiApi() {
    if (HMODULE user32 = GetModuleHandleW(L"user32.dll")) {
      get_dpi_for_window =
          reinterpret_cast<decltype(get_dpi_for_window)>(
              reinterpret_cast<void*>(GetProcAddress(user32, "GetDpiForWindow")));
      adjust_window_rect_ex_for_dpi =
          reinterpret_cast<decltype(adjust_window_rect_ex_for_dpi)>(
              reinterpret_cast<void*>(GetProcAddress(user32, "AdjustWindowRectExForDpi")));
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

SIZE WindowSizeFor(SIZE client, UINT dpi) {
  RECT rect = {0, 0, client.cx, client.cy};
  if (Dpi().adjust_window_rect_ex_for_dpi) {
    Dpi().adjust_window_rect_ex_for_dpi(&rect, kFormStyle, TRUE, kFormExStyle, dpi);
  } else {
    AdjustWindowRectEx(&rect, kFormStyle, TRUE, kFormExStyle);
  }
  return {rect.right - rect.left, rect.bottom - rect.top};
}

LRESULT CALLBACK ApplicationProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

TApplication::TApplication(HINSTANCE instance, std::string title) : title_(std::move(title)) {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = ApplicationProc;
  window_class.hInstance = instance;
  window_class.hIcon = LoadIconW(instance, L"MAINICON");
  window_class.lpszClassName = kApplicationClass;
  RegisterClassExW(&window_class);
  // Never shown; at the centre of the screen, where the boxes it owns go.
  window_ = CreateWindowExW(0, kApplicationClass, Utf8ToWide(title_).c_str(),
                            WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX,
                            GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2,
                            0, 0, nullptr, nullptr, instance, nullptr);
}

TApplication::~TApplication() {
  if (window_) DestroyWindow(window_);
}

namespace {

BOOL CALLBACK DisableThreadWindow(HWND window, LPARAM list) {
  if (IsWindowVisible(window) && IsWindowEnabled(window)) {
    EnableWindow(window, FALSE);
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
  }
  return TRUE;
}

}  // namespace

int TApplication::ModalBox(std::string_view text, std::string_view caption, UINT type) {
  HWND active = GetActiveWindow();
  std::vector<HWND> disabled;
  EnumThreadWindows(GetCurrentThreadId(), DisableThreadWindow,
                    reinterpret_cast<LPARAM>(&disabled));
  const int answer = MessageBoxW(window_, Utf8ToWide(text).c_str(), Utf8ToWide(caption).c_str(),
                                 type | MB_SETFOREGROUND);
  for (HWND window : disabled) EnableWindow(window, TRUE);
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
    : instance_(instance), application_(application), logic_(*this, application.title(), *platform_) {}

TForm1::~TForm1() {
  if (window_) DestroyWindow(window_);
  if (font_) DeleteObject(font_);
}

bool TForm1::Create() {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = WindowProc;
  window_class.hInstance = instance_;
  window_class.hIcon = static_cast<HICON>(LoadImageW(instance_, L"MAINICON", IMAGE_ICON,
                                                     GetSystemMetrics(SM_CXICON),
                                                     GetSystemMetrics(SM_CYICON), 0));
  window_class.hIconSm = static_cast<HICON>(LoadImageW(instance_, L"MAINICON", IMAGE_ICON,
                                                       GetSystemMetrics(SM_CXSMICON),
                                                       GetSystemMetrics(SM_CYSMICON), 0));
  window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  window_class.lpszClassName = kFormClass;
  if (!RegisterClassExW(&window_class)) return false;

  dpi_ = SystemDpi();
  const SIZE size = WindowSizeFor({Scale(kClientWidth), Scale(kClientHeight)}, dpi_);
  HMENU menu = LoadMenuW(instance_, MAKEINTRESOURCEW(IDR_MAINMENU1));
  window_ = CreateWindowExW(kFormExStyle, kFormClass, Utf8ToWide(kCaption).c_str(), kFormStyle,
                            kLeft, kTop, size.cx, size.cy, nullptr, menu, instance_, this);
  if (!window_) return false;

  const DWORD label_style = WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX;
  label1_ = CreateWindowExW(0, L"STATIC", Utf8ToWide(kLabel1Text).c_str(), label_style, 0, 0, 0,
                            0, window_, nullptr, instance_, nullptr);
  label2_ = CreateWindowExW(0, L"STATIC", Utf8ToWide(kLabel2Text).c_str(), label_style, 0, 0, 0,
                            0, window_, nullptr, instance_, nullptr);
  // The monitor the window landed on may not be at the system DPI.
  ApplyDpi(WindowDpi(window_), nullptr);

  FormCreate();
  return true;
}

void TForm1::Show(int show_command) {
  ShowWindow(window_, show_command);
  UpdateWindow(window_);
}

void TForm1::FormCreate() { logic_.FormCreate(); }
void TForm1::CG1Click() { logic_.CG1Click(); }
void TForm1::Exit1Click() { logic_.Exit1Click(); }

int TForm1::Scale(int pixels_at_96) const {
  return MulDiv(pixels_at_96, static_cast<int>(dpi_), USER_DEFAULT_SCREEN_DPI);
}

void TForm1::ApplyDpi(UINT dpi, const RECT* suggested) {
  dpi_ = dpi;
  HFONT font = CreateFontW(-Scale(kFontPixels), 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE,
                           SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                           DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, FaceName().c_str());

  // Labels size themselves to their text, as the form library's do.
  HDC dc = GetDC(window_);
  HGDIOBJ old_font = SelectObject(dc, font);
  const auto place = [&](HWND label, POINT at) {
    wchar_t text[128];
    const int length = GetWindowTextW(label, text, static_cast<int>(std::size(text)));
    SIZE extent{};
    GetTextExtentPoint32W(dc, text, length, &extent);
    SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    SetWindowPos(label, nullptr, Scale(at.x), Scale(at.y), extent.cx, extent.cy,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  };
  place(label1_, kLabel1At);
  place(label2_, kLabel2At);
  SelectObject(dc, old_font);
  ReleaseDC(window_, dc);

  if (font_) DeleteObject(font_);
  font_ = font;

  const SIZE size = WindowSizeFor({Scale(kClientWidth), Scale(kClientHeight)}, dpi_);
  if (suggested) {
    SetWindowPos(window_, nullptr, suggested->left, suggested->top, size.cx, size.cy,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  } else {
    SetWindowPos(window_, nullptr, 0, 0, size.cx, size.cy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  InvalidateRect(window_, nullptr, TRUE);
}

void TForm1::Paint() {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window_, &paint);
  const RECT rule = {0, 0, Scale(kShape1Size.cx), Scale(kShape1Size.cy)};
  FillRect(dc, &rule, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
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
      HDC dc = reinterpret_cast<HDC>(wparam);
      SetTextColor(dc, RGB(0, 0, 0));
      SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
      SetBkMode(dc, OPAQUE);
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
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
