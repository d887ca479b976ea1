#include "ui/qt/main.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLayout>
#include <QMenuBar>
#include <QMessageBox>
#include <QShowEvent>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <system_error>

#include "ui/layout.h"
#include "ui/qt/fixed_frame.h"
#include "ui/search_report.h"
#include "ui_main.h"

namespace {

QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

QStringList WindowFontFamilies() {
  QStringList families;
  for (const std::string_view family : ui::kFontFamilies) families << FromUtf8(family);
  return families;
}

QFont BoxFont() {
  QFont font = QApplication::font("QMessageBox");
  font.setFamilies(WindowFontFamilies());
  return font;
}

TForm1::TForm1(std::string application_title, QWidget* parent)
    : QMainWindow(parent), ui_(std::make_unique<Ui::TForm1>()),
      logic_(*this, std::move(application_title), *places_) {
  ui_->setupUi(this);

  // Designer fonts carry one family and a point size; the layout's font is
  // 16 pixels, and the fallbacks keep every glyph drawn where the first
  // family is not installed.
  QFont form_font = font();
  form_font.setFamilies(WindowFontFamilies());
  form_font.setPixelSize(ui::kFontPixels);
  form_font.setBold(true);
  setFont(form_font);
  // The menu bar keeps the desktop's menu font, as a native menu would; its
  // Japanese glyphs come from the family already loaded for the labels
  // rather than from a second CJK font.
  QFont menu_font = QApplication::font(ui_->MainMenu1);
  menu_font.setFamilies(QStringList{menu_font.family()} + WindowFontFamilies());
  menu_font.setResolveMask(QFont::AllPropertiesResolved);
  ui_->MainMenu1->setFont(menu_font);

  // The client area in the button face, its labels and rule in the window
  // text colour: roles rather than colours, so that a dark scheme, or one
  // changed while the window is open, reaches them as it reaches any widget.
  ui_->centralwidget->setBackgroundRole(QPalette::Button);
  ui_->centralwidget->setAutoFillBackground(true);
  for (QWidget* drawn : std::initializer_list<QWidget*>{ui_->Shape1, ui_->Label1, ui_->Label2}) {
    drawn->setForegroundRole(QPalette::WindowText);
  }

  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  // The client area is fixed by the central widget; the window follows it
  // and the menu bar's height, and cannot be resized.
  layout()->setSizeConstraint(QLayout::SetFixedSize);
  // Sizes and fonts scale with the screen; the designed position stays in
  // screen pixels, as the form library keeps it.
  move((QPointF(ui::kLeft, ui::kTop) / devicePixelRatioF()).toPoint());

  FormCreate();
}

TForm1::~TForm1() = default;

void TForm1::showEvent(QShowEvent* event) {
  if (!event->spontaneous()) AdvertiseFixedFrame(*this);
  QMainWindow::showEvent(event);
}

void TForm1::FormCreate() { logic_.FormCreate(); }

void TForm1::CG1Click() { logic_.CG1Click(); }

void TForm1::Exit1Click() { logic_.Exit1Click(); }

bool TForm1::Confirm(std::string_view text, std::string_view caption) {
  // Owned by the application, not the main window, and modal for all of it.
  QMessageBox box(QMessageBox::NoIcon, FromUtf8(caption), FromUtf8(text),
                  QMessageBox::Ok | QMessageBox::Cancel, nullptr);
  box.setWindowModality(Qt::ApplicationModal);
  box.setDefaultButton(QMessageBox::Ok);
  box.setEscapeButton(QMessageBox::Cancel);
  box.setTextFormat(Qt::PlainText);
  box.setFont(BoxFont());
  return box.exec() == QMessageBox::Ok;
}

void TForm1::ShowError(std::string_view title, std::string_view text) {
  QMessageBox box(QMessageBox::Critical, FromUtf8(title), FromUtf8(text), QMessageBox::Ok,
                  nullptr);
  box.setWindowModality(Qt::ApplicationModal);
  box.setTextFormat(Qt::PlainText);
  box.setFont(BoxFont());
  box.exec();
}

void TForm1::CloseMainWindow() { close(); }

void TForm1::ReportSearch(const cgdata::GameSearch& search,
                          const std::optional<cgdata::ERegistryException>& registry_error) {
  ui::StartUp start_up;
  start_up.command = QCoreApplication::arguments().value(0).toStdString();
  std::error_code error;
  start_up.current_folder = std::filesystem::current_path(error).string();
  start_up.registry_error = registry_error;
  std::string text;
  for (const std::string& line : ui::DescribeSearch(search, start_up)) text += "nepriedit: " + line + "\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

void TForm1::SetBusy(bool busy) {
  if (busy) {
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // The write holds the event loop: let the cursor reach the display and
    // the window repaint where the box was, with no click let in meanwhile.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  } else {
    QGuiApplication::restoreOverrideCursor();
  }
}
