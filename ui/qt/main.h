// The main window: its components come from main.ui, its handlers forward
// to ui::MainFormLogic, and it answers the logic's questions with Qt boxes.
#pragma once

#include <QFont>
#include <QMainWindow>
#include <QStringList>
#include <memory>
#include <string>
#include <string_view>

#include "ui/main_form_logic.h"

namespace Ui {
class TForm1;
}

class TForm1 : public QMainWindow, public ui::Shell {
  Q_OBJECT

 public:
  // Runs FormCreate before returning, as the window is created; a registry
  // error is shown under application_title.
  explicit TForm1(std::string application_title, QWidget* parent = nullptr);
  ~TForm1() override;

  const ui::MainFormLogic& logic() const noexcept { return logic_; }

  bool Confirm(std::string_view text, std::string_view caption) override;
  void ShowError(std::string_view title, std::string_view text) override;
  void CloseMainWindow() override;
  void SetBusy(bool busy) override;
  // On standard error, where a terminal or the desktop's log of programs'
  // output keeps it: the window itself shows nothing of the search.
  void ReportSearch(const cgdata::GameSearch& search,
                    const std::optional<cgdata::ERegistryException>& registry_error) override;

 protected:
  void showEvent(QShowEvent* event) override;

 public slots:
  void FormCreate();
  void CG1Click();
  void Exit1Click();

 private:
  std::unique_ptr<Ui::TForm1> ui_;
  std::unique_ptr<cgdata::GamePlaces> places_ = cgdata::OpenSystemPlaces();
  ui::MainFormLogic logic_;
};

// The families tried for the window's font, first the layout's own, then
// fonts that Debian ships with the same glyphs.
QStringList WindowFontFamilies();

// The boxes' font: the desktop's size and weight in the window's families,
// so that their Japanese is drawn in the window's proportional face rather
// than in whichever CJK font the desktop's family falls back to.
QFont BoxFont();
