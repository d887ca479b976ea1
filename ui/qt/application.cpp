#include "ui/qt/application.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <csignal>

#include "ui/main_form_logic.h"
#include "ui/qt/main.h"

namespace {

// The desktop entry and AppStream id.
constexpr char kDesktopFileName[] = "io.github.nepriedit.NepriEdit";

// The program's icon in the sizes a window carries; the window takes it
// from the application.
QIcon ApplicationIcon() {
  QIcon icon;
  // Window managers want small sizes; the larger ones come from the icon theme.
  for (const int size : {16, 24, 32, 48, 64}) {
    icon.addFile(QStringLiteral(":/icons/%1.png").arg(size), QSize(size, size));
  }
  return icon;
}

}  // namespace

void PrepareApplication(QApplication& app) {
  // Past a file-size limit (ulimit -f) a write is to fail with EFBIG and be
  // reported, not to end the program without a word.
  std::signal(SIGXFSZ, SIG_IGN);
  auto* translator = new QTranslator(&app);
  if (translator->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QApplication::installTranslator(translator);
  } else {
    delete translator;
  }
  QApplication::setWindowIcon(ApplicationIcon());
  QGuiApplication::setDesktopFileName(QString::fromLatin1(kDesktopFileName));
}

int RunApplication(int& argc, char** argv, MainWindowHook before_show) {
  QApplication app(argc, argv);
  PrepareApplication(app);
  // The title the standard error box carries comes from the executable.
  TForm1 form(ui::ApplicationTitle(QCoreApplication::applicationFilePath().toStdString()));
  if (before_show) before_show(form);
  form.show();
  return app.exec();
}
