// NepriEdit.exe started for real and driven as a user would: its window,
// menu and labels read back through user32, its boxes found and answered.
#include <gtest/gtest.h>

#include <windows.h>
#include <ole2.h>
#include <oleacc.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "cgdata/cgdata.h"
#include "tests/ui/menu_texts.h"
#include "tests/support/win32_test_support.h"
#include "tests/ui/win32/program_hook.h"
#include "ui/layout.h"
#include "ui/win32/resource.h"
#include "ui/win32/window_font.h"

namespace {

// How long a wait for what must come lasts: long enough for a loaded
// machine starting Wine programs, and only ever spent when it fails.
constexpr DWORD kPatience = 30000;

using cgdata::testing::Exists;
using cgdata::testing::Image;
using cgdata::testing::Pattern;
using cgdata::testing::ReadWholeFile;
using cgdata::testing::ScratchFolder;
using cgdata::testing::Utf8ToWide;
using cgdata::testing::WriteWholeFile;

std::wstring Wide(std::string_view utf8) { return Utf8ToWide(utf8); }

std::wstring ProgramPath() {
  std::wstring path = Wide(NEPRI_EDIT_EXE);
  std::replace(path.begin(), path.end(), L'/', L'\\');
  return path;
}

struct IconImage {
  int width;
  int height;
  int colours;  // 0 for more than 256
};

// The images of the program's icon, as its resource's directory lists them.
std::vector<IconImage> ProgramIconImages() {
  std::vector<IconImage> images;
  HMODULE program = LoadLibraryExW(ProgramPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!program) return images;
  if (HRSRC group = FindResourceW(program, L"MAINICON", MAKEINTRESOURCEW(14))) {  // RT_GROUP_ICON
    const auto* directory = static_cast<const BYTE*>(LockResource(LoadResource(program, group)));
    const WORD count = *reinterpret_cast<const WORD*>(directory + 4);
    for (WORD i = 0; i < count; ++i) {
      const BYTE* entry = directory + 6 + 14 * i;  // width, height (0 for 256), colours
      images.push_back({entry[0] ? entry[0] : 256, entry[1] ? entry[1] : 256, entry[2]});
    }
  }
  FreeLibrary(program);
  return images;
}

std::wstring ClassOf(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  return name;
}

std::wstring TextOf(HWND window) {
  wchar_t text[1024] = {};
  GetWindowTextW(window, text, 1024);
  return text;
}

struct Search {
  DWORD process;
  const wchar_t* class_name;
  bool visible_only;
  HWND found;
};

BOOL CALLBACK Match(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<Search*>(data);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process == search->process && ClassOf(window) == search->class_name &&
      (!search->visible_only || IsWindowVisible(window))) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

HWND FindTopLevel(DWORD process, const wchar_t* class_name, bool visible_only, DWORD wait_ms) {
  const DWORD start = GetTickCount();
  do {
    Search search{process, class_name, visible_only, nullptr};
    EnumWindows(Match, reinterpret_cast<LPARAM>(&search));
    if (search.found) return search.found;
    Sleep(20);
  } while (GetTickCount() - start < wait_ms);
  return nullptr;
}

template <typename Condition>
bool WaitFor(Condition condition, DWORD wait_ms = kPatience) {
  const DWORD start = GetTickCount();
  while (!condition()) {
    if (GetTickCount() - start > wait_ms) return false;
    Sleep(20);
  }
  return true;
}

bool WaitGone(HWND window) {
  return WaitFor([&] { return !IsWindow(window) || !IsWindowVisible(window); });
}

// The main window comes back to life once a box has gone.
bool WaitEnabled(HWND window) {
  return WaitFor([&] { return IsWindowEnabled(window); });
}

// A message box as the program showed it.
struct Box {
  HWND window = nullptr;
  std::wstring title;
  std::wstring text;
  bool has_icon = false;
  std::vector<int> buttons;
  int default_button = 0;
};

BOOL CALLBACK CollectChild(HWND child, LPARAM data) {
  auto* box = reinterpret_cast<Box*>(data);
  const LONG style = GetWindowLongW(child, GWL_STYLE);
  if (ClassOf(child) == L"Button" && IsWindowVisible(child)) {
    box->buttons.push_back(GetDlgCtrlID(child));
  }
  if (ClassOf(child) == L"Static" && (style & SS_TYPEMASK) == SS_ICON && IsWindowVisible(child) &&
      SendMessageW(child, STM_GETICON, 0, 0)) {
    box->has_icon = true;
  }
  return TRUE;
}

Box ReadBox(HWND window) {
  Box box;
  box.window = window;
  box.title = TextOf(window);
  wchar_t text[1024] = {};
  GetDlgItemTextW(window, 0xFFFF, text, 1024);
  box.text = text;
  EnumChildWindows(window, CollectChild, reinterpret_cast<LPARAM>(&box));
  std::sort(box.buttons.begin(), box.buttons.end());
  const LRESULT id = SendMessageW(window, DM_GETDEFID, 0, 0);
  if (HIWORD(id) == DC_HASDEFID) box.default_button = LOWORD(id);
  return box;
}

void Press(const Box& box, int button) {
  PostMessageW(box.window, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(box.window, button)));
  EXPECT_TRUE(WaitGone(box.window));
}

// The command a press set off has run to its end: the program writes inside
// the menu command with no messages pumped, so a message sent to it is taken
// only once it is back in a message loop (its own, or the next box's). The
// box going away says nothing of that: the write starts after it.
bool Settled(HWND main) {
  DWORD_PTR result = 0;
  return SendMessageTimeoutW(main, WM_NULL, 0, 0, SMTO_NORMAL, kPatience, &result) != 0;
}

class WindowTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (hook_) UnhookWindowsHookEx(hook_);
    if (hook_module_) FreeLibrary(hook_module_);
    if (process_.hProcess) {
      if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
        TerminateProcess(process_.hProcess, 99);
        WaitForSingleObject(process_.hProcess, 5000);
      }
      CloseHandle(process_.hThread);
      CloseHandle(process_.hProcess);
    }
    cgdata::testing::SetUpRegistryCase(cgdata::testing::NoKeyCase());
  }

  void StageFolder(std::u16string_view folder, std::uint32_t type = cgdata::kRegSz) {
    ASSERT_TRUE(cgdata::testing::SetUpRegistryCase(cgdata::testing::FolderCase(folder, type)));
  }

  // As a shortcut or the shell starts it, with its show command.
  void Start(WORD show_command = SW_SHOWDEFAULT) {
    const std::wstring program = ProgramPath();
    std::wstring command = L"\"" + program + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (show_command != SW_SHOWDEFAULT) {
      startup.dwFlags = STARTF_USESHOWWINDOW;
      startup.wShowWindow = show_command;
    }
    ASSERT_TRUE(CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0,
                               nullptr, folder_.path().c_str(), &startup, &process_))
        << "cannot start " << cgdata::testing::WideToUtf8(program);
    WaitForInputIdle(process_.hProcess, 10000);
  }

  HWND MainWindow(DWORD wait_ms = kPatience) {
    return FindTopLevel(process_.dwProcessId, L"TForm1", true, wait_ms);
  }

  // The next message box; none shows up within wait_ms when expected is false.
  Box NextBox(DWORD wait_ms = kPatience) {
    HWND window = FindTopLevel(process_.dwProcessId, L"#32770", true, wait_ms);
    return window ? ReadBox(window) : Box{};
  }

  Box ClickCgFull(HWND main) {
    PostMessageW(main, WM_COMMAND, MAKEWPARAM(IDM_CG1, 0), 0);
    return NextBox();
  }

  void ExpectConfirmation(const Box& box, HWND main) {
    ASSERT_NE(box.window, nullptr) << "no confirmation box";
    EXPECT_EQ(box.title, Wide(ui::kConfirmCaption));
    EXPECT_EQ(box.text, Wide(ui::kConfirmText));
    EXPECT_EQ(box.buttons, (std::vector<int>{IDOK, IDCANCEL}));
    EXPECT_EQ(box.default_button, IDOK);
    EXPECT_FALSE(box.has_icon);
    ExpectOwnedByTheApplication(box, main);
    EXPECT_FALSE(IsWindowEnabled(main));
  }

  // Owned by the application window, as the main window is, the last
  // active of its popups (what its taskbar button brings forward), and
  // centred over the main window. The application window stands over the
  // main window too, so that the box was made, at its DPI, on the main
  // window's monitor.
  void ExpectOwnedByTheApplication(const Box& box, HWND main) {
    HWND application = GetWindow(box.window, GW_OWNER);
    EXPECT_EQ(ClassOf(application), L"TApplication");
    EXPECT_EQ(GetWindow(main, GW_OWNER), application);
    EXPECT_EQ(GetLastActivePopup(application), box.window);
    RECT over, rect, owner;
    GetWindowRect(main, &over);
    GetWindowRect(application, &owner);
    EXPECT_TRUE(PtInRect(&over, {owner.left, owner.top}));
    GetWindowRect(box.window, &rect);
    EXPECT_LE(std::abs((rect.left + rect.right) - (over.left + over.right)), 1);
    EXPECT_LE(std::abs((rect.top + rect.bottom) - (over.top + over.bottom)), 1);
  }

  // Ends the program through "終了" and checks that it exits cleanly.
  void Exit(HWND main) {
    PostMessageW(main, WM_COMMAND, MAKEWPARAM(IDM_EXIT1, 0), 0);
    ASSERT_EQ(WaitForSingleObject(process_.hProcess, kPatience), WAIT_OBJECT_0);
    DWORD code = 1;
    GetExitCodeProcess(process_.hProcess, &code);
    EXPECT_EQ(code, 0u);
  }

  std::wstring File() const { return folder_.cg_file(); }

  // program_hook.dll on the program's user-interface thread, which is its
  // first thread; unhooked with the test.
  void HookProgram() {
    ASSERT_EQ(hook_, nullptr);
    hook_module_ = LoadLibraryW(Wide(PROGRAM_HOOK_DLL).c_str());
    ASSERT_NE(hook_module_, nullptr);
    const auto proc = reinterpret_cast<HOOKPROC>(
        reinterpret_cast<void*>(GetProcAddress(hook_module_, nepri::testing::kProgramHookProc)));
    ASSERT_NE(proc, nullptr);
    hook_ = SetWindowsHookExW(WH_CALLWNDPROC, proc, hook_module_, process_.dwThreadId);
    ASSERT_NE(hook_, nullptr);
  }

  // Done in the program's process by the time this returns.
  void AskProgram(HWND main, nepri::testing::ProgramHookRequest request, WORD argument = 0,
                  LPARAM lparam = 0) {
    static const UINT message = RegisterWindowMessageW(nepri::testing::kProgramHookMessage);
    DWORD_PTR result = 0;
    ASSERT_TRUE(SendMessageTimeoutW(main, message, MAKEWPARAM(request, argument), lparam,
                                    SMTO_NORMAL, kPatience, &result));
  }

  ScratchFolder folder_;
  PROCESS_INFORMATION process_{};
  HMODULE hook_module_ = nullptr;
  HHOOK hook_ = nullptr;
};

std::wstring MenuText(HMENU menu, UINT position) {
  wchar_t text[64] = {};
  GetMenuStringW(menu, position, text, 64, MF_BYPOSITION);
  return text;
}

// The window's client area as the screen shows it, top row first, each
// pixel 0xRRGGBB.
struct Pixels {
  int width = 0;
  int height = 0;
  std::vector<DWORD> rgb;
  DWORD at(int x, int y) const { return rgb[static_cast<std::size_t>(y) * width + x]; }
};

Pixels ClientPixels(HWND window) {
  RECT client;
  GetClientRect(window, &client);
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  Pixels pixels;
  pixels.width = client.right;
  pixels.height = client.bottom;
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), pixels.width, -pixels.height, 1, 32, BI_RGB, 0, 0,
                    0, 0, 0};
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old_bitmap = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, pixels.width, pixels.height, screen, origin.x, origin.y, SRCCOPY);
  GdiFlush();
  const auto* bgrx = static_cast<const DWORD*>(bits);
  for (int i = 0; i < pixels.width * pixels.height; ++i) {
    pixels.rgb.push_back(bgrx[i] & 0xFFFFFF);
  }
  SelectObject(memory, old_bitmap);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return pixels;
}

// At 96 pixels per inch unless another DPI is given.
HFONT WindowFont(UINT dpi = 96) {
  return CreateFontW(-MulDiv(ui::kFontPixels, static_cast<int>(dpi), 96), 0, 0, 0, FW_BOLD, FALSE,
                     FALSE, FALSE, SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                     DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                     ui::win32::WindowFaceName().c_str());
}

DWORD Rgb(COLORREF colour) {
  return (GetRValue(colour) << 16) | (GetGValue(colour) << 8) | GetBValue(colour);
}

// Pixels of the text's colour where Label1 stands.
int InkBelowTheRule(const Pixels& pixels, COLORREF text) {
  int ink = 0;
  for (int y = 40; y < std::min(56, pixels.height); ++y) {
    for (int x = 24; x < std::min(200, pixels.width); ++x) ink += pixels.at(x, y) == Rgb(text);
  }
  return ink;
}

// The test process's own system colours, as a scheme sets them, until the
// end of the scope.
class OwnColours {
 public:
  OwnColours() {
    for (std::size_t i = 0; i < std::size(kElements); ++i) saved_[i] = GetSysColor(kElements[i]);
  }
  ~OwnColours() { SetSysColors(static_cast<int>(std::size(kElements)), kElements, saved_); }
  void Set(COLORREF face, COLORREF text) {
    const COLORREF colours[] = {face, text};
    SetSysColors(static_cast<int>(std::size(kElements)), kElements, colours);
  }

 private:
  static constexpr INT kElements[] = {COLOR_BTNFACE, COLOR_WINDOWTEXT};
  COLORREF saved_[std::size(kElements)];
};

// The window's client area drawn as the form library's controls would be,
// with STATIC controls for the labels and the rule in their text's colour:
// what the program's window must match pixel for pixel, in any scheme, and
// what a screen reader must read alike.
class ReferenceClient {
 public:
  explicit ReferenceClient(POINT at) : font_(WindowFont()) {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = Proc;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    window_class.lpszClassName = L"ReferenceClient";
    RegisterClassW(&window_class);
    window_ = CreateWindowExW(0, L"ReferenceClient", L"", WS_POPUP, at.x, at.y, ui::kClientWidth,
                              ui::kClientHeight, nullptr, nullptr, window_class.hInstance, nullptr);
    HDC dc = GetDC(window_);
    HGDIOBJ old_font = SelectObject(dc, font_);
    for (const auto& [text, x, y] : {std::tuple{ui::kLabel1Text, 24, 40},
                                     std::tuple{ui::kLabel2Text, 8, 64}}) {
      const std::wstring wide = Wide(text);
      SIZE extent{};
      GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &extent);
      HWND label = CreateWindowExW(0, L"STATIC", wide.c_str(),
                                   WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, x, y, extent.cx,
                                   extent.cy, window_, nullptr, window_class.hInstance, nullptr);
      SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    }
    SelectObject(dc, old_font);
    ReleaseDC(window_, dc);
    ShowWindow(window_, SW_SHOWNOACTIVATE);
    UpdateWindow(window_);
  }
  ~ReferenceClient() {
    DestroyWindow(window_);
    DeleteObject(font_);
  }
  HWND handle() const { return window_; }

 private:
  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_PAINT) {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      const RECT rule = {0, 0, ui::kClientWidth, 1};
      FillRect(dc, &rule, GetSysColorBrush(COLOR_WINDOWTEXT));
      EndPaint(window, &paint);
      return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
  }

  HFONT font_;
  HWND window_ = nullptr;
};

TEST_F(WindowTest, OpensAsLaidOut) {
  StageFolder(folder_.folder_value());
  Start();
  HWND main = MainWindow();
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(NextBox(300).window, nullptr) << "a box at start-up";

  EXPECT_EQ(TextOf(main), Wide(ui::kCaption));
  const LONG style = GetWindowLongW(main, GWL_STYLE);
  EXPECT_TRUE(style & WS_CAPTION);
  EXPECT_TRUE(style & WS_SYSMENU);
  EXPECT_TRUE(style & WS_MINIMIZEBOX);
  EXPECT_FALSE(style & WS_MAXIMIZEBOX);
  EXPECT_FALSE(style & WS_THICKFRAME);

  // Laid out at 96 pixels per inch, which is what a fresh prefix has.
  RECT client;
  GetClientRect(main, &client);
  EXPECT_EQ(client.right, ui::kClientWidth);
  EXPECT_EQ(client.bottom, ui::kClientHeight);
  RECT frame;
  GetWindowRect(main, &frame);
  EXPECT_EQ(frame.left, ui::kLeft);
  EXPECT_EQ(frame.top, ui::kTop);

  // Wine lends no menu handle to another process: the window has one, and
  // it is the one in the program's resources.
  EXPECT_NE(GetMenu(main), nullptr);
  HMODULE program = LoadLibraryExW(ProgramPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(program, nullptr);
  HMENU bar = LoadMenuW(program, MAKEINTRESOURCEW(IDR_MAINMENU1));
  ASSERT_NE(bar, nullptr);
  ASSERT_EQ(GetMenuItemCount(bar), 2);
  EXPECT_EQ(MenuText(bar, 0), Wide(ui::testing::kFileMenuText));
  EXPECT_EQ(MenuText(bar, 1), Wide(ui::testing::kCgFullText));
  EXPECT_EQ(GetSubMenu(bar, 1), nullptr) << "ＣＧフル runs at once, without a drop-down";
  EXPECT_EQ(GetMenuItemID(bar, 1), static_cast<UINT>(IDM_CG1));
  HMENU file = GetSubMenu(bar, 0);
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(GetMenuItemCount(file), 2);
  EXPECT_EQ(MenuText(file, 0), Wide(ui::testing::kOpenText));
  EXPECT_TRUE(GetMenuState(file, 0, MF_BYPOSITION) & MF_GRAYED);
  EXPECT_EQ(MenuText(file, 1), Wide(ui::testing::kExitText));
  EXPECT_FALSE(GetMenuState(file, 1, MF_BYPOSITION) & (MF_GRAYED | MF_DISABLED));
  DestroyMenu(bar);
  FreeLibrary(program);
  // The application icon has the 32 x 32, 16-colour picture.
  const std::vector<IconImage> icon = ProgramIconImages();
  EXPECT_TRUE(std::any_of(icon.begin(), icon.end(), [](const IconImage& image) {
    return image.width == 32 && image.height == 32 && image.colours == 16;
  }));

  // The labels are the window's only children, STATIC controls in layout
  // order, left-aligned and showing their text as it stands.
  std::vector<HWND> children;
  for (HWND child = GetWindow(main, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    children.push_back(child);
  }
  ASSERT_EQ(children.size(), 2u);
  // With a proportional Japanese gothic (here IPAPGothic) both texts fit.
  HFONT font = WindowFont();
  HDC screen = GetDC(nullptr);
  HGDIOBJ old_font = SelectObject(screen, font);
  for (const auto& [label, text, left] : {std::tuple{children[0], ui::kLabel1Text, 24},
                                          std::tuple{children[1], ui::kLabel2Text, 8}}) {
    const std::wstring wide = Wide(text);
    SCOPED_TRACE(text);
    EXPECT_EQ(ClassOf(label), L"Static");
    EXPECT_EQ(TextOf(label), wide);
    const LONG label_style = GetWindowLongW(label, GWL_STYLE);
    EXPECT_TRUE(label_style & WS_VISIBLE);
    EXPECT_EQ(label_style & SS_TYPEMASK, SS_LEFT);
    EXPECT_TRUE(label_style & SS_NOPREFIX);
    SIZE extent{};
    GetTextExtentPoint32W(screen, wide.c_str(), static_cast<int>(wide.size()), &extent);
    EXPECT_LE(left + extent.cx, ui::kClientWidth);
  }
  SelectObject(screen, old_font);
  ReleaseDC(nullptr, screen);
  DeleteObject(font);

  // The taskbar button is the application window's, under the application
  // title: a captioned popup of no size with no owner, shown; the main
  // window is owned by it and so has no button of its own.
  HWND application = GetWindow(main, GW_OWNER);
  ASSERT_NE(application, nullptr);
  EXPECT_EQ(ClassOf(application), L"TApplication");
  EXPECT_EQ(TextOf(application), L"Nepriedit");
  EXPECT_EQ(GetWindow(application, GW_OWNER), nullptr);
  EXPECT_TRUE(IsWindowVisible(application));
  EXPECT_TRUE(GetWindowLongW(application, GWL_STYLE) & WS_CAPTION);
  EXPECT_FALSE(GetWindowLongW(application, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
  EXPECT_FALSE(GetWindowLongW(main, GWL_EXSTYLE) & WS_EX_APPWINDOW);
  RECT nothing;
  GetWindowRect(application, &nothing);
  EXPECT_TRUE(IsRectEmpty(&nothing));
  EXPECT_EQ(GetLastActivePopup(application), main);

  // The greyed item does nothing even if its command arrives.
  PostMessageW(main, WM_COMMAND, MAKEWPARAM(IDM_OPEN1, 0), 0);
  EXPECT_EQ(NextBox(300).window, nullptr);

  // The title bar's close ends the program as "終了" does.
  PostMessageW(main, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_EQ(WaitForSingleObject(process_.hProcess, kPatience), WAIT_OBJECT_0);
}

TEST_F(WindowTest, DrawsTheRuleAndLabelsAsTheLayoutsControlsWould) {
  StageFolder(folder_.folder_value());
  Start();
  HWND main = MainWindow();
  ASSERT_NE(main, nullptr);
  ASSERT_NO_FATAL_FAILURE(HookProgram());
  RECT frame;
  GetWindowRect(main, &frame);
  OwnColours own;
  const COLORREF default_face = GetSysColor(COLOR_BTNFACE);
  const COLORREF default_text = GetSysColor(COLOR_WINDOWTEXT);
  // Beside the main window, clear of it.
  const ReferenceClient reference({frame.right + 16, frame.top});

  struct Scheme {
    const char* what;
    COLORREF face;
    COLORREF text;
  };
  // The defaults first, before any colour was set; buttons' text keeps its
  // default black throughout, so that text drawn in it would vanish on the
  // dark face.
  const Scheme schemes[] = {
      {"default colours", default_face, default_text},
      {"dark high contrast", RGB(0, 0, 0), RGB(255, 255, 255)},
      {"a player's own", RGB(0, 0, 128), RGB(255, 255, 0)},
      {"default colours again", default_face, default_text},
  };
  for (const Scheme& scheme : schemes) {
    SCOPED_TRACE(scheme.what);
    if (&scheme != &schemes[0]) {
      AskProgram(main, nepri::testing::kSetSysColor, COLOR_BTNFACE, scheme.face);
      AskProgram(main, nepri::testing::kSetSysColor, COLOR_WINDOWTEXT, scheme.text);
      own.Set(scheme.face, scheme.text);
    }
    // Both painted and on the X server, however slow the machine: wait
    // until the two agree and the program's ink shows, then say where they
    // differ.
    Pixels program;
    Pixels expected;
    WaitFor([&] {
      program = ClientPixels(main);
      expected = ClientPixels(reference.handle());
      return program.rgb == expected.rgb && InkBelowTheRule(program, scheme.text) > 100;
    });
    ASSERT_EQ(program.width, expected.width);
    ASSERT_EQ(program.height, expected.height);
    int differing = 0;
    for (int y = 0; y < program.height; ++y) {
      for (int x = 0; x < program.width; ++x) {
        if (program.at(x, y) != expected.at(x, y) && differing++ < 5) {
          ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << program.at(x, y)
                        << " where the controls draw " << expected.at(x, y);
        }
      }
    }
    EXPECT_EQ(differing, 0);
    // The comparison means something: the rule, the background and ink.
    EXPECT_EQ(program.at(0, 0), Rgb(scheme.text));
    EXPECT_EQ(program.at(program.width - 1, 0), Rgb(scheme.text));
    EXPECT_EQ(program.at(program.width - 1, program.height - 1), Rgb(scheme.face));
    EXPECT_GT(InkBelowTheRule(program, scheme.text), 100) << "Label1 is not drawn";
  }
  Exit(main);
}

TEST_F(WindowTest, MinimisesAndComesBackWithTheApplication) {
  StageFolder(folder_.folder_value());
  Start();
  HWND main = MainWindow();
  ASSERT_NE(main, nullptr);
  HWND application = GetWindow(main, GW_OWNER);
  ASSERT_NE(application, nullptr);

  // Every way a program can ask: each minimises the application, whose
  // taskbar button stays, and the main window goes with it, never
  // minimised itself (that would leave its own stub at the bottom of the
  // screen). Win+Down and window managers ask in one of these ways.
  ASSERT_NO_FATAL_FAILURE(HookProgram());
  struct Way {
    const char* what;
    std::function<void(HWND main, HWND application)> act;
  };
  const Way ways[] = {
      {"the title bar's button",
       [](HWND main, HWND) { PostMessageW(main, WM_SYSCOMMAND, SC_MINIMIZE, 0); }},
      {"ShowWindow SW_MINIMIZE", [](HWND main, HWND) { ShowWindow(main, SW_MINIMIZE); }},
      {"ShowWindow SW_SHOWMINIMIZED", [](HWND main, HWND) { ShowWindow(main, SW_SHOWMINIMIZED); }},
      {"ShowWindow SW_SHOWMINNOACTIVE",
       [](HWND main, HWND) { ShowWindow(main, SW_SHOWMINNOACTIVE); }},
      {"ShowWindow SW_FORCEMINIMIZE", [](HWND main, HWND) { ShowWindow(main, SW_FORCEMINIMIZE); }},
      {"SetWindowPlacement SW_SHOWMINIMIZED",
       [&](HWND main, HWND) { AskProgram(main, nepri::testing::kShowMinimizedByPlacement); }},
      {"the taskbar button's menu",
       [](HWND, HWND application) { PostMessageW(application, WM_SYSCOMMAND, SC_MINIMIZE, 0); }},
      {"ShowWindow of the application",
       [](HWND, HWND application) { ShowWindow(application, SW_MINIMIZE); }},
  };
  // A click on the taskbar button sends the first; Alt+Tab and tools that
  // restore a window do the second, to the window with the button.
  const Way restores[] = {
      {"restored from the taskbar button",
       [](HWND, HWND application) { PostMessageW(application, WM_SYSCOMMAND, SC_RESTORE, 0); }},
      {"restored by ShowWindow",
       [](HWND, HWND application) { ShowWindow(application, SW_RESTORE); }},
  };

  // Without a box, then with the box up, which goes and comes back too.
  Box box;
  for (const bool box_up : {false, true}) {
    if (box_up) {
      box = ClickCgFull(main);
      ExpectConfirmation(box, main);
      // Settled in front first, as it is before a user can reach the taskbar.
      EXPECT_TRUE(WaitFor([&] { return GetForegroundWindow() == box.window; }));
      Sleep(100);
    }
    for (std::size_t i = 0; i < std::size(ways); ++i) {
      const Way& restore = restores[i % std::size(restores)];
      SCOPED_TRACE(std::string(ways[i].what) + ", " + restore.what +
                   (box_up ? ", with the box up" : ""));
      ways[i].act(main, application);
      EXPECT_TRUE(WaitFor([&] {
        return IsIconic(application) && !IsWindowVisible(main) &&
               !(box_up && IsWindowVisible(box.window));
      })) << "iconic " << IsIconic(application) << " main visible " << IsWindowVisible(main)
          << " main iconic " << IsIconic(main);
      EXPECT_FALSE(IsIconic(main));
      EXPECT_TRUE(IsWindowVisible(application));
      restore.act(main, application);
      EXPECT_TRUE(WaitFor([&] {
        return !IsIconic(application) && IsWindowVisible(main) &&
               (!box_up || IsWindowVisible(box.window));
      }));
      EXPECT_FALSE(IsIconic(main));
      RECT frame;
      GetWindowRect(main, &frame);
      EXPECT_EQ(frame.left, ui::kLeft);
      EXPECT_EQ(frame.top, ui::kTop);
    }
  }

  // Activating the application, as its taskbar button does, brings the box
  // to the front.
  ReferenceClient elsewhere({0, 0});
  SetForegroundWindow(elsewhere.handle());
  EXPECT_TRUE(WaitFor([&] { return GetForegroundWindow() == elsewhere.handle(); }));
  SetForegroundWindow(application);
  EXPECT_TRUE(WaitFor([&] { return GetForegroundWindow() == box.window; }))
      << "in front: " << cgdata::testing::WideToUtf8(ClassOf(GetForegroundWindow()));
  EXPECT_FALSE(IsWindowEnabled(main));

  // The taskbar button's Close waits for the box to be answered.
  PostMessageW(application, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_EQ(WaitForSingleObject(process_.hProcess, 300), static_cast<DWORD>(WAIT_TIMEOUT));
  Press(box, IDCANCEL);
  EXPECT_TRUE(WaitEnabled(main));
  EXPECT_TRUE(WaitFor([&] { return GetForegroundWindow() == main; }));
  // Then it ends the program as closing the main window does.
  PostMessageW(application, WM_SYSCOMMAND, SC_CLOSE, 0);
  ASSERT_EQ(WaitForSingleObject(process_.hProcess, kPatience), WAIT_OBJECT_0);
}

TEST_F(WindowTest, StartsMinimisedAsTheApplicationAndNeverMaximised) {
  StageFolder(folder_.folder_value());
  struct Case {
    const char* what;
    WORD show_command;
    bool minimised;
  };
  for (const Case& c : {Case{"minimised", SW_SHOWMINNOACTIVE, true},
                        Case{"minimised and active", SW_SHOWMINIMIZED, true},
                        Case{"maximised", SW_SHOWMAXIMIZED, false},
                        Case{"normal", SW_SHOWNORMAL, false}}) {
    SCOPED_TRACE(c.what);
    Start(c.show_command);
    HWND main = FindTopLevel(process_.dwProcessId, L"TForm1", false, kPatience);
    ASSERT_NE(main, nullptr);
    HWND application = GetWindow(main, GW_OWNER);
    ASSERT_NE(application, nullptr);
    EXPECT_TRUE(WaitFor([&] { return IsWindowVisible(application); }));
    // Long enough for a slow machine to get there; a second to show that
    // the others never do.
    EXPECT_EQ(WaitFor([&] { return IsIconic(application) && !IsWindowVisible(main); },
                      c.minimised ? kPatience : 1000),
              c.minimised);
    EXPECT_FALSE(IsZoomed(main));
    if (c.minimised) {
      PostMessageW(application, WM_SYSCOMMAND, SC_RESTORE, 0);
      EXPECT_TRUE(WaitFor([&] { return IsWindowVisible(main) && !IsIconic(application); }));
    }
    RECT client;
    GetClientRect(main, &client);
    EXPECT_EQ(client.right, ui::kClientWidth);
    EXPECT_EQ(client.bottom, ui::kClientHeight);
    Exit(main);
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
    process_ = {};
  }
}

bool HasLoaded(DWORD process, std::wstring_view module) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, process);
  if (snapshot == INVALID_HANDLE_VALUE) return false;
  MODULEENTRY32W entry{};
  entry.dwSize = sizeof entry;
  bool found = false;
  for (BOOL more = Module32FirstW(snapshot, &entry); more && !found;
       more = Module32NextW(snapshot, &entry)) {
    found = CompareStringOrdinal(entry.szModule, -1, module.data(),
                                 static_cast<int>(module.size()), TRUE) == CSTR_EQUAL;
  }
  CloseHandle(snapshot);
  return found;
}

VARIANT ChildId(LONG id) {
  VARIANT variant{};
  variant.vt = VT_I4;
  variant.lVal = id;
  return variant;
}

HWND WindowOf(IDispatch* object) {
  IAccessible* accessible = nullptr;
  HWND window = nullptr;
  if (object && SUCCEEDED(object->QueryInterface(__uuidof(IAccessible),
                                                 reinterpret_cast<void**>(&accessible)))) {
    WindowFromAccessibleObject(accessible, &window);
    accessible->Release();
  }
  return window;
}

// A child of a window's client area as a screen reader reads it: the child
// window the client object hands out, and that window's own client object,
// which the system makes for a STATIC control from the control itself.
struct AccessibleChild {
  HWND window = nullptr;
  std::wstring name;
  LONG role = 0;
  LONG left = 0, top = 0, width = 0, height = 0;
};

struct AccessibleClient {
  LONG role = 0;
  std::vector<AccessibleChild> children;
};

// Asked from this process; COM is initialised by the caller.
AccessibleClient ReadAccessibleClient(HWND window) {
  AccessibleClient read;
  IAccessible* client = nullptr;
  EXPECT_EQ(AccessibleObjectFromWindow(window, OBJID_CLIENT, __uuidof(IAccessible),
                                       reinterpret_cast<void**>(&client)),
            S_OK);
  if (!client) return read;
  VARIANT role{};
  EXPECT_EQ(client->get_accRole(ChildId(CHILDID_SELF), &role), S_OK);
  read.role = role.lVal;
  LONG count = 0;
  EXPECT_EQ(client->get_accChildCount(&count), S_OK);
  VARIANT children[3] = {};
  LONG got = 0;
  EXPECT_TRUE(SUCCEEDED(AccessibleChildren(client, 0, 3, children, &got)));
  EXPECT_EQ(got, count);
  for (LONG i = 0; i < got; ++i) {
    AccessibleChild child;
    EXPECT_EQ(children[i].vt, VT_DISPATCH) << "child " << i << " is no window of its own";
    if (children[i].vt == VT_DISPATCH) child.window = WindowOf(children[i].pdispVal);
    VariantClear(&children[i]);
    IAccessible* object = nullptr;
    if (child.window &&
        AccessibleObjectFromWindow(child.window, OBJID_CLIENT, __uuidof(IAccessible),
                                   reinterpret_cast<void**>(&object)) == S_OK) {
      BSTR name = nullptr;
      EXPECT_EQ(object->get_accName(ChildId(CHILDID_SELF), &name), S_OK);
      child.name = name ? name : L"";
      SysFreeString(name);
      EXPECT_EQ(object->get_accRole(ChildId(CHILDID_SELF), &role), S_OK);
      child.role = role.lVal;
      EXPECT_EQ(object->accLocation(&child.left, &child.top, &child.width, &child.height,
                                    ChildId(CHILDID_SELF)),
                S_OK);
      object->Release();
    }
    read.children.push_back(child);
  }
  client->Release();
  return read;
}

int PropertyOf(HWND window, const wchar_t* name) {
  return static_cast<int>(reinterpret_cast<INT_PTR>(GetPropW(window, name)));
}

// What Wine shows of a move to a monitor of another DPI: the messages
// Windows sends, from inside the program. The real window stays at Wine's
// one DPI, so its frame is the one of 96 pixels per inch throughout, and
// only the outer size says what the program asked for.
TEST_F(WindowTest, KeepsItsDesignedSizeAndSharpIconsAtAnotherDpi) {
  StageFolder(folder_.folder_value());
  Start();
  HWND main = MainWindow();
  ASSERT_NE(main, nullptr);
  ASSERT_NO_FATAL_FAILURE(HookProgram());
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  const LONG style = GetWindowLongW(main, GWL_STYLE);
  std::set<int> icon_sizes;  // the square ones
  for (const IconImage& image : ProgramIconImages()) {
    if (image.width == image.height) icon_sizes.insert(image.width);
  }
  for (const UINT dpi : {144u, 120u, 192u, 96u}) {
    SCOPED_TRACE(dpi);
    AskProgram(main, nepri::testing::kChangeDpi, static_cast<WORD>(dpi));
    RECT expected = {0, 0, MulDiv(ui::kClientWidth, dpi, 96), MulDiv(ui::kClientHeight, dpi, 96)};
    AdjustWindowRectExForDpi(&expected, style, TRUE, 0, dpi);
    const SIZE size = {expected.right - expected.left, expected.bottom - expected.top};
    EXPECT_EQ(PropertyOf(main, nepri::testing::kScaledAnswered), 1) << "WM_GETDPISCALEDSIZE";
    EXPECT_EQ(PropertyOf(main, nepri::testing::kScaledWidth), size.cx);
    EXPECT_EQ(PropertyOf(main, nepri::testing::kScaledHeight), size.cy);
    RECT frame;
    GetWindowRect(main, &frame);
    EXPECT_EQ(frame.right - frame.left, size.cx);
    EXPECT_EQ(frame.bottom - frame.top, size.cy);
    EXPECT_EQ(frame.left, ui::kLeft) << "it moved";
    EXPECT_EQ(frame.top, ui::kTop) << "it moved";
    AskProgram(main, nepri::testing::kReadIcons);
    EXPECT_EQ(PropertyOf(main, nepri::testing::kBigIconWidth), GetSystemMetricsForDpi(SM_CXICON, dpi));
    EXPECT_EQ(PropertyOf(main, nepri::testing::kSmallIconWidth),
              GetSystemMetricsForDpi(SM_CXSMICON, dpi));
    // Drawn at those sizes, not resampled from others.
    for (const int metric : {SM_CXICON, SM_CXSMICON}) {
      EXPECT_TRUE(icon_sizes.count(GetSystemMetricsForDpi(metric, dpi)))
          << "the icon has no " << GetSystemMetricsForDpi(metric, dpi) << " x "
          << GetSystemMetricsForDpi(metric, dpi);
    }
    // The labels are laid out again at the new scale, sized to their text
    // in the font of that scale, where a screen reader now finds them.
    POINT origin{0, 0};
    ClientToScreen(main, &origin);
    const AccessibleClient read = ReadAccessibleClient(main);
    ASSERT_EQ(read.children.size(), 2u);
    HFONT font = WindowFont(dpi);
    HDC screen = GetDC(nullptr);
    HGDIOBJ old_font = SelectObject(screen, font);
    for (const auto& [i, text, at] : {std::tuple{0, ui::kLabel1Text, ui::kLabel1At},
                                      std::tuple{1, ui::kLabel2Text, ui::kLabel2At}}) {
      SCOPED_TRACE(text);
      const AccessibleChild& label = read.children[i];
      const std::wstring wide = Wide(text);
      SIZE extent{};
      GetTextExtentPoint32W(screen, wide.c_str(), static_cast<int>(wide.size()), &extent);
      EXPECT_EQ(label.left, origin.x + MulDiv(at.left, dpi, 96));
      EXPECT_EQ(label.top, origin.y + MulDiv(at.top, dpi, 96));
      EXPECT_EQ(label.width, extent.cx);
      EXPECT_EQ(label.height, extent.cy);
    }
    SelectObject(screen, old_font);
    ReleaseDC(nullptr, screen);
    DeleteObject(font);
  }
  CoUninitialize();
  // Back at Wine's own DPI, it is as it opened.
  RECT area;
  GetClientRect(main, &area);
  EXPECT_EQ(area.right, ui::kClientWidth);
  EXPECT_EQ(area.bottom, ui::kClientHeight);
  Exit(main);
}

// As a screen reader asks, from its own process: the client area's object,
// its children, and what each says of itself, which is what the system says
// of STATIC controls (static text on Windows; Wine's oleacc calls every
// client area a client).
TEST_F(WindowTest, ScreenReadersReadTheLabels) {
  StageFolder(folder_.folder_value());
  Start();
  HWND main = MainWindow();
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(Settled(main));
  EXPECT_FALSE(HasLoaded(process_.dwProcessId, L"oleacc.dll")) << "loaded at start-up";

  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  const AccessibleClient read = ReadAccessibleClient(main);
  EXPECT_EQ(read.role, ROLE_SYSTEM_CLIENT);
  ASSERT_EQ(read.children.size(), 2u);
  RECT frame;
  GetWindowRect(main, &frame);
  const ReferenceClient reference({frame.right + 16, frame.top});
  const AccessibleClient expected = ReadAccessibleClient(reference.handle());
  ASSERT_EQ(expected.children.size(), 2u);
  IAccessible* client = nullptr;
  ASSERT_EQ(AccessibleObjectFromWindow(main, OBJID_CLIENT, __uuidof(IAccessible),
                                       reinterpret_cast<void**>(&client)),
            S_OK);

  POINT origin{0, 0};
  ClientToScreen(main, &origin);
  HFONT font = WindowFont();
  HDC screen = GetDC(nullptr);
  HGDIOBJ old_font = SelectObject(screen, font);
  const std::tuple<std::string_view, ui::Place> labels[] = {{ui::kLabel1Text, ui::kLabel1At},
                                                            {ui::kLabel2Text, ui::kLabel2At}};
  for (int i = 0; i < 2; ++i) {
    const auto& [text, at] = labels[i];
    SCOPED_TRACE(text);
    const AccessibleChild& label = read.children[i];
    EXPECT_EQ(ClassOf(label.window), L"Static");
    EXPECT_EQ(label.name, Wide(text));
    EXPECT_EQ(label.role, expected.children[i].role);
    // At its place, as wide and high as its text.
    const std::wstring wide = Wide(text);
    SIZE extent{};
    GetTextExtentPoint32W(screen, wide.c_str(), static_cast<int>(wide.size()), &extent);
    EXPECT_EQ(label.left, origin.x + at.left);
    EXPECT_EQ(label.top, origin.y + at.top);
    EXPECT_EQ(label.width, extent.cx);
    EXPECT_EQ(label.height, extent.cy);
    // And found there by a pointing finger or the mouse.
    VARIANT hit{};
    EXPECT_EQ(client->accHitTest(label.left + label.width / 2, label.top + label.height / 2, &hit),
              S_OK);
    EXPECT_EQ(hit.vt, VT_DISPATCH);
    EXPECT_EQ(hit.vt == VT_DISPATCH ? WindowOf(hit.pdispVal) : nullptr, label.window);
    VariantClear(&hit);
  }
  SelectObject(screen, old_font);
  ReleaseDC(nullptr, screen);
  DeleteObject(font);
  client->Release();
  CoUninitialize();
  Exit(main);
}

TEST_F(WindowTest, CgFullAsksThenWritesOnOk) {
  StageFolder(folder_.folder_value());
  ASSERT_TRUE(WriteWholeFile(File(), Pattern(1000)));
  Start();
  HWND main = MainWindow();
  ASSERT_NE(main, nullptr);

  const Box box = ClickCgFull(main);
  ExpectConfirmation(box, main);
  EXPECT_EQ(ReadWholeFile(File()), Pattern(1000)) << "written before the answer";
  Press(box, IDOK);
  ASSERT_TRUE(Settled(main));
  EXPECT_EQ(NextBox(500).window, nullptr) << "a box after a successful write";
  EXPECT_TRUE(WaitEnabled(main));
  EXPECT_EQ(ReadWholeFile(File()), Image() + Pattern(1000).substr(226));
  EXPECT_EQ(ReadWholeFile(File() + L".bak"), Pattern(1000));

  // Every run asks again.
  ExpectConfirmation(ClickCgFull(main), main);
  Press(NextBox(), IDOK);
  ASSERT_TRUE(Settled(main));
  EXPECT_EQ(NextBox(300).window, nullptr) << "a box after the second write";
  EXPECT_EQ(ReadWholeFile(File()), Image() + Pattern(1000).substr(226));
  EXPECT_EQ(ReadWholeFile(File() + L".bak"), Pattern(1000)) << "the first backup was replaced";
  Exit(main);
}

TEST_F(WindowTest, CancelOrClosingTheBoxLeavesTheFileAlone) {
  StageFolder(folder_.folder_value());
  ASSERT_TRUE(WriteWholeFile(File(), Pattern(300)));
  Start();
  HWND main = MainWindow();
  ASSERT_NE(main, nullptr);

  Box box = ClickCgFull(main);
  ExpectConfirmation(box, main);
  Press(box, IDCANCEL);
  box = ClickCgFull(main);
  ASSERT_NE(box.window, nullptr);
  PostMessageW(box.window, WM_CLOSE, 0, 0);
  EXPECT_TRUE(WaitGone(box.window));

  EXPECT_EQ(NextBox(300).window, nullptr);
  EXPECT_TRUE(WaitEnabled(main));
  EXPECT_EQ(ReadWholeFile(File()), Pattern(300));
  EXPECT_FALSE(Exists(File() + L".bak"));
  Exit(main);
}

TEST_F(WindowTest, WrongValueTypeIsReportedOnceThenTheWindowOpens) {
  cgdata::testing::RegistryCase dword = cgdata::testing::FolderCase(u"");
  dword.type = cgdata::kRegDword;
  dword.data = {7, 0, 0, 0};
  ASSERT_TRUE(cgdata::testing::SetUpRegistryCase(dword));
  ASSERT_TRUE(WriteWholeFile(File(), Pattern(300)));
  Start();

  const Box error = NextBox();
  ASSERT_NE(error.window, nullptr) << "no error box at start-up";
  EXPECT_EQ(error.title, L"Nepriedit");
  EXPECT_EQ(error.text, L"'' のﾃﾞｰﾀ型が不正です.");
  EXPECT_TRUE(error.has_icon);
  EXPECT_EQ(error.buttons, std::vector<int>{IDOK});
  EXPECT_EQ(MainWindow(0), nullptr) << "the window shows before the error is answered";
  // The taskbar button is already there, and the box stands where the
  // window will open.
  HWND hidden_main = FindTopLevel(process_.dwProcessId, L"TForm1", false, 0);
  ASSERT_NE(hidden_main, nullptr);
  ExpectOwnedByTheApplication(error, hidden_main);
  EXPECT_TRUE(IsWindowVisible(GetWindow(error.window, GW_OWNER)));
  Press(error, IDOK);

  HWND main = MainWindow();
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(NextBox(300).window, nullptr) << "the error came twice";

  // With no path, CG full writes nothing, and says why.
  ExpectConfirmation(ClickCgFull(main), main);
  Press(NextBox(), IDOK);
  const Box failure = NextBox();
  ASSERT_NE(failure.window, nullptr);
  EXPECT_EQ(failure.title, L"Nepriedit");
  EXPECT_EQ(failure.text.rfind(Wide("ＣＧデータファイルの場所がわかりません"), 0), 0u)
      << cgdata::testing::WideToUtf8(failure.text);
  Press(failure, IDOK);
  EXPECT_EQ(ReadWholeFile(File()), Pattern(300));
  Exit(main);
}

TEST_F(WindowTest, FailuresAreReportedAndTheFileIsLeftAlone) {
  StageFolder(folder_.folder_value());
  Start();
  HWND main = MainWindow();
  ASSERT_NE(main, nullptr);

  struct Case {
    const char* what;
    bool file_there;
    DWORD held_share;  // a handle held while CG full runs, with this sharing
    std::string headline;
  };
  const Case cases[] = {
      {"missing file", false, 0, "ＣＧデータファイルが見つかりません"},
      {"held with readers only", true, FILE_SHARE_READ, "ＣＧデータファイルを開けません"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HANDLE held = INVALID_HANDLE_VALUE;
    if (c.file_there) {
      ASSERT_TRUE(WriteWholeFile(File(), Pattern(300)));
      held = CreateFileW(File().c_str(), GENERIC_READ, c.held_share, nullptr, OPEN_EXISTING, 0,
                         nullptr);
      ASSERT_NE(held, INVALID_HANDLE_VALUE);
    }
    ExpectConfirmation(ClickCgFull(main), main);
    Press(NextBox(), IDOK);
    const Box failure = NextBox();
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
    ASSERT_NE(failure.window, nullptr);
    EXPECT_EQ(failure.title, L"Nepriedit");
    EXPECT_TRUE(failure.has_icon);
    const std::string text = cgdata::testing::WideToUtf8(failure.text);
    EXPECT_EQ(text.rfind(c.headline, 0), 0u) << text;
    EXPECT_NE(text.find("ネプリコCG.QRX"), std::string::npos) << text;
    Press(failure, IDOK);
    EXPECT_TRUE(WaitEnabled(main));
    EXPECT_EQ(Exists(File()), c.file_there);
    if (c.file_there) {
      EXPECT_EQ(ReadWholeFile(File()), Pattern(300));
    }
    EXPECT_FALSE(Exists(File() + L".bak"));
  }
  Exit(main);
}

}  // namespace
