// The main window on Windows, in user32 and gdi32: TForm1 shows what
// ui::MainFormLogic decides and nothing more.
#pragma once

#include <windows.h>

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "ui/layout.h"
#include "ui/main_form_logic.h"

namespace ui::win32 {

// The program's top-level window, as the form library keeps one: a window
// of no size that carries the taskbar button under the application title
// and owns the main window and every box. Minimising it hides what it owns;
// activating it brings forward the window last active among them.
class TApplication {
 public:
  TApplication(HINSTANCE instance, std::string title);
  ~TApplication();
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  HWND handle() const noexcept { return window_; }
  const std::string& title() const noexcept { return title_; }
  // The window the boxes are centred over, that a Close from the taskbar
  // closes, and whose minimising, however asked, minimises the application.
  void SetMainWindow(HWND main) noexcept;
  // Puts the taskbar button up, before the first box or window shows.
  void ShowTaskbarButton();
  void Minimize();
  // A modal box owned by this window and centred over the main window, with
  // the program's other windows disabled meanwhile and the active one active
  // again afterwards.
  int ModalBox(std::string_view text, std::string_view caption, UINT type);
  int Run();

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam);

  HWND window_ = nullptr;
  HWND main_window_ = nullptr;
  HHOOK minimize_hook_ = nullptr;
  std::string title_;
};

class TForm1 final : private ui::Shell {
 public:
  TForm1(HINSTANCE instance, TApplication& application);
  ~TForm1() override;
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;

  // Creates the window from its layout and runs FormCreate before it is shown.
  bool Create();
  void Show(int show_command);

  void FormCreate();
  void CG1Click();
  void Exit1Click();

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam);
  void ApplyDpi(UINT dpi, const RECT* suggested);
  void LoadIcons();
  void Paint();
  int Scale(int pixels_at_96) const;

  bool Confirm(std::string_view text, std::string_view caption) override;
  void ShowError(std::string_view title, std::string_view text) override;
  void CloseMainWindow() override;
  void SetBusy(bool busy) override;

  HINSTANCE instance_;
  TApplication& application_;
  std::unique_ptr<cgdata::GamePlaces> places_ = cgdata::OpenSystemPlaces();
  MainFormLogic logic_;
  HWND window_ = nullptr;
  std::array<HWND, 2> labels_{};  // Label1 and Label2, STATIC controls
  HFONT font_ = nullptr;  // the labels', at dpi_; still ours to delete
  std::array<HICON, 2> icons_{};  // big and small, at dpi_ when not the system's
  UINT dpi_ = USER_DEFAULT_SCREEN_DPI;
  HCURSOR idle_cursor_ = nullptr;
};

}  // namespace ui::win32
