// What the main window's handlers decide, once for both windows: the Qt
// window on Linux and the Win32 window on Windows only show it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "cgdata/cgdata.h"
#include "cgdata/find_game.h"
#include "ui/messages.h"

namespace ui {

// What a window offers the handlers.
class Shell {
 public:
  virtual ~Shell() = default;
  // The modal OK/Cancel box with no icon, OK the default. True for OK.
  virtual bool Confirm(std::string_view text, std::string_view caption) = 0;
  // A modal box with the error icon and an OK button.
  virtual void ShowError(std::string_view title, std::string_view text) = 0;
  // Closes the main window, which ends the program.
  virtual void CloseMainWindow() = 0;
  // The busy cursor over the program's windows while set: a long copy
  // must not look like a hang.
  virtual void SetBusy(bool busy) = 0;
  // What the search for the game found, once, before any box, with the
  // error the taken place's registry gave, if any; a window that has
  // somewhere to say it (the Linux one: standard error) says it.
  virtual void ReportSearch(const cgdata::GameSearch& /*search*/,
                            const std::optional<cgdata::ERegistryException>& /*registry_error*/) {}
};

// The application title the form library derives from the executable's
// name: no folder, no extension, every character after the first lowered.
std::string ApplicationTitle(std::string_view executable_path);

// The standard error box's text: a full stop is added when the message's
// last character sorts after ".".
std::string StandardErrorText(std::string_view message);

class MainFormLogic {
 public:
  // The game is searched for among places, which must outlive the logic.
  MainFormLogic(Shell& shell, std::string application_title, cgdata::GamePlaces& places);

  // While the window is created: finds the place that holds the game (on
  // Linux its Wine prefix), once, and works out the path from its
  // registry, reporting a registry error in the standard error box; the
  // path then stays empty.
  void FormCreate();
  // "ＣＧフル": asks, then writes on OK; silent on success. FormCreate has
  // run before.
  void CG1Click();
  void Exit1Click();

  const cgdata::CgFilePath& path() const noexcept { return path_; }

 private:
  Shell& shell_;
  std::string title_;
  cgdata::GamePlaces& places_;
  std::optional<cgdata::FoundGame> game_;
  cgdata::CgFilePath path_;
};

}  // namespace ui
