// NepriEdit.exe started for real and driven as a user would: its window,
// menu and labels read back through user32, its boxes found and answered.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cgdata/cgdata.h"
#include "tests/win32/win32_test_support.h"
#include "ui/main_form_logic.h"
#include "ui/win32/resource.h"
#include "ui/win32/window_font.h"

namespace {

using cgdata::testing::Exists;
using cgdata::testing::ImageBytes;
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

bool WaitGone(HWND window, DWORD wait_ms = 5000) {
  const DWORD start = GetTickCount();
  while (IsWindow(window) && IsWindowVisible(window)) {
    if (GetTickCount() - start > wait_ms) return false;
    Sleep(20);
  }
  return true;
}

// The main window comes back to life once a box has gone.
bool WaitEnabled(HWND window, DWORD wait_ms = 5000) {
  const DWORD start = GetTickCount();
  while (!IsWindowEnabled(window)) {
    if (GetTickCount() - start > wait_ms) return false;
    Sleep(20);
  }
  return true;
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

class WindowTest : public ::testing::Test {
 protected:
  void TearDown() override {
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

  void Start() {
    const std::wstring program = ProgramPath();
    std::wstring command = L"\"" + program + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    ASSERT_TRUE(CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0,
                               nullptr, folder_.path().c_str(), &startup, &process_))
        << "cannot start " << cgdata::testing::WideToUtf8(program);
    WaitForInputIdle(process_.hProcess, 10000);
  }

  HWND MainWindow(DWORD wait_ms = 10000) {
    return FindTopLevel(process_.dwProcessId, L"TForm1", true, wait_ms);
  }

  // The next message box; none shows up within wait_ms when expected is false.
  Box NextBox(DWORD wait_ms = 10000) {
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
    // Owned by the hidden application window, with the main window disabled.
    HWND owner = GetWindow(box.window, GW_OWNER);
    EXPECT_EQ(ClassOf(owner), L"TApplication");
    EXPECT_FALSE(IsWindowVisible(owner));
    EXPECT_FALSE(IsWindowEnabled(main));
  }

  // Ends the program through "終了" and checks that it exits cleanly.
  void Exit(HWND main) {
    PostMessageW(main, WM_COMMAND, MAKEWPARAM(IDM_EXIT1, 0), 0);
    ASSERT_EQ(WaitForSingleObject(process_.hProcess, 10000), WAIT_OBJECT_0);
    DWORD code = 1;
    GetExitCodeProcess(process_.hProcess, &code);
    EXPECT_EQ(code, 0u);
  }

  std::wstring File() const { return folder_.cg_file(); }

  ScratchFolder folder_;
  PROCESS_INFORMATION process_{};
};

struct ChildLabel {
  std::wstring text;
  RECT rect;
};

BOOL CALLBACK CollectLabel(HWND child, LPARAM data) {
  auto* labels = reinterpret_cast<std::vector<ChildLabel>*>(data);
  if (ClassOf(child) != L"Static") return TRUE;
  RECT rect;
  GetWindowRect(child, &rect);
  MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&rect), 2);
  labels->push_back({TextOf(child), rect});
  return TRUE;
}

std::wstring MenuText(HMENU menu, UINT position) {
  wchar_t text[64] = {};
  GetMenuStringW(menu, position, text, 64, MF_BYPOSITION);
  return text;
}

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
  EXPECT_EQ(MenuText(bar, 0), Wide(ui::kFileMenuText));
  EXPECT_EQ(MenuText(bar, 1), Wide(ui::kCgFullText));
  EXPECT_EQ(GetSubMenu(bar, 1), nullptr) << "ＣＧフル runs at once, without a drop-down";
  EXPECT_EQ(GetMenuItemID(bar, 1), static_cast<UINT>(IDM_CG1));
  HMENU file = GetSubMenu(bar, 0);
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(GetMenuItemCount(file), 2);
  EXPECT_EQ(MenuText(file, 0), Wide(ui::kOpenText));
  EXPECT_TRUE(GetMenuState(file, 0, MF_BYPOSITION) & MF_GRAYED);
  EXPECT_EQ(MenuText(file, 1), Wide(ui::kExitText));
  EXPECT_FALSE(GetMenuState(file, 1, MF_BYPOSITION) & (MF_GRAYED | MF_DISABLED));
  DestroyMenu(bar);
  // The application icon has the 32 x 32, 16-colour picture.
  HRSRC group = FindResourceW(program, L"MAINICON", MAKEINTRESOURCEW(14));  // RT_GROUP_ICON
  ASSERT_NE(group, nullptr);
  const auto* directory = static_cast<const BYTE*>(LockResource(LoadResource(program, group)));
  const WORD count = *reinterpret_cast<const WORD*>(directory + 4);
  bool has_32_by_16_colours = false;
  for (WORD i = 0; i < count; ++i) {
    const BYTE* entry = directory + 6 + 14 * i;  // width, height, colours, ...
    has_32_by_16_colours |= entry[0] == 32 && entry[1] == 32 && entry[2] == 16;
  }
  EXPECT_TRUE(has_32_by_16_colours);
  FreeLibrary(program);

  std::vector<ChildLabel> labels;
  EnumChildWindows(main, CollectLabel, reinterpret_cast<LPARAM>(&labels));
  ASSERT_EQ(labels.size(), 2u);
  std::sort(labels.begin(), labels.end(),
            [](const ChildLabel& a, const ChildLabel& b) { return a.rect.top < b.rect.top; });
  EXPECT_EQ(labels[0].text, Wide(ui::kLabel1Text));
  EXPECT_EQ(labels[0].rect.left, 24);
  EXPECT_EQ(labels[0].rect.top, 40);
  EXPECT_EQ(labels[1].text, Wide(ui::kLabel2Text));
  EXPECT_EQ(labels[1].rect.left, 8);
  EXPECT_EQ(labels[1].rect.top, 64);
  // A font handle means nothing in another process; the labels' sizes,
  // fitted to their text, show which font they got.
  HFONT font = CreateFontW(-ui::kFontPixels, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE,
                           SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                           DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                           ui::win32::WindowFaceName().c_str());
  HDC screen = GetDC(nullptr);
  HGDIOBJ old_font = SelectObject(screen, font);
  for (const ChildLabel& label : labels) {
    SIZE extent{};
    GetTextExtentPoint32W(screen, label.text.c_str(), static_cast<int>(label.text.size()), &extent);
    EXPECT_EQ(label.rect.right - label.rect.left, extent.cx);
    EXPECT_EQ(label.rect.bottom - label.rect.top, extent.cy);
    // With a proportional Japanese gothic (here IPAPGothic) both texts fit.
    EXPECT_LE(label.rect.right, ui::kClientWidth);
  }
  SelectObject(screen, old_font);
  ReleaseDC(nullptr, screen);
  DeleteObject(font);

  // The greyed item does nothing even if its command arrives.
  PostMessageW(main, WM_COMMAND, MAKEWPARAM(IDM_OPEN1, 0), 0);
  EXPECT_EQ(NextBox(300).window, nullptr);

  // The title bar's close ends the program as "終了" does.
  PostMessageW(main, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_EQ(WaitForSingleObject(process_.hProcess, 10000), WAIT_OBJECT_0);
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
  EXPECT_EQ(NextBox(500).window, nullptr) << "a box after a successful write";
  EXPECT_TRUE(WaitEnabled(main));
  EXPECT_EQ(ReadWholeFile(File()), ImageBytes() + Pattern(1000).substr(226));
  EXPECT_EQ(ReadWholeFile(File() + L".bak"), Pattern(1000));

  // Every run asks again.
  ExpectConfirmation(ClickCgFull(main), main);
  Press(NextBox(), IDOK);
  EXPECT_EQ(ReadWholeFile(File()), ImageBytes() + Pattern(1000).substr(226));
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
