#include "ui/main_form_logic.h"

#include <string>

#include "cgdata/unicode.h"
#include "ui/layout.h"

namespace ui {

// For "C:\X\NEPRI.EXE" the folder and ".EXE" go and the title is "Nepri".
std::string ApplicationTitle(std::string_view executable_path) {
  const std::size_t slash = executable_path.find_last_of("\\/");
  std::string_view name =
      slash == std::string_view::npos ? executable_path : executable_path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  // Only the last extension goes, and a name that starts with its only dot is kept whole.
  if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
  std::string title(name);
  for (std::size_t i = 1; i < title.size(); ++i) {
    if (title[i] >= 'A' && title[i] <= 'Z') title[i] = static_cast<char>(title[i] - 'A' + 'a');
  }
  return title;
}

std::string StandardErrorText(std::string_view message) {
  std::string text(message);
  if (!text.empty() && cgdata::LastCodePoint(text) > U'.') text += '.';
  return text;
}

MainFormLogic::MainFormLogic(Shell& shell, std::string application_title,
                             cgdata::GamePlaces& places)
    : shell_(shell), title_(std::move(application_title)), places_(places) {}

void MainFormLogic::FormCreate() {
  game_.emplace(cgdata::FindGame(places_));
  // Read before the report, so that it says what became of the registry.
  std::optional<cgdata::ERegistryException> registry_error;
  try {
    path_ = cgdata::ResolveCgFilePath(game_->registry());
  } catch (const cgdata::ERegistryException& error) {
    registry_error = error;
  }
  shell_.ReportSearch(game_->search(), registry_error);
  if (registry_error) shell_.ShowError(title_, StandardErrorText(RegistryErrorMessage(*registry_error)));
}

void MainFormLogic::CG1Click() {
  if (!shell_.Confirm(kConfirmText, kConfirmCaption)) return;
  // Returning from the lambda destroys busy, so the cursor is normal again, even after an
  // exception, before the error box opens.
  const cgdata::WriteResult result = [this] {
    // Busy for the write only: the boxes before and after wait for the user.
    struct Busy {
      explicit Busy(Shell& shell) : shell(shell) { shell.SetBusy(true); }
      ~Busy() { shell.SetBusy(false); }
      Shell& shell;
    } busy(shell_);
    return cgdata::WriteCgFullImage(path_, game_->files());
  }();
  if (const auto text = DescribeWriteResult(result)) shell_.ShowError(title_, *text);
}

void MainFormLogic::Exit1Click() { shell_.CloseMainWindow(); }

}  // namespace ui
