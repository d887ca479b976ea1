#include "ui/qt/application.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <csignal>

QIcon ApplicationIcon() {
  QIcon icon;
  // Window managers want small sizes; the larger ones come from the icon theme.
  for (const int size : {16, 24, 32, 48, 64}) {
    icon.addFile(QStringLiteral(":/icons/%1.png").arg(size), QSize(size, size));
  }
  return icon;
}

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
