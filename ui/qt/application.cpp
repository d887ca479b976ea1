#include "ui/qt/application.h"

#include <QApplication>
#include <QByteArray>
#include <QByteArrayList>
#include <QFileInfo>
#include <QFontDatabase>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>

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

// The folder that runs where it is unpacked brings a Japanese font beside
// the program for a desktop that has none. It is added for this process
// only, so nothing is registered or cached outside the folder.
void AddBundledJapaneseFont() {
  const QFileInfo font(QCoreApplication::applicationDirPath() + QStringLiteral("/fonts/ipagp.ttf"));
  // A regular file only: Qt reads it whole, and would wait forever on a FIFO.
  if (!font.isFile()) return;
  if (QFontDatabase::families(QFontDatabase::Japanese).isEmpty()) {
    QFontDatabase::addApplicationFont(font.filePath());
  }
}

// GNOME leaves the frame of a Wayland window to the window, and Qt's own
// title bar there offers maximise whatever the window's flags and fixed size
// (the bradient decoration, src/plugins/decorations/bradient/main.cpp of
// qtwayland 6.4.2, paints and handles it unconditionally). Through XWayland
// GNOME draws the frame itself, as AdvertiseFixedFrame describes it. Wayland
// stays the fallback; a platform the player chose is kept. True when it set
// QT_QPA_PLATFORM, which the caller takes back once Qt has read it, so that
// nothing the program starts inherits it.
bool PreferXWaylandOnGnome() {
  if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) return false;
  if (qgetenv("XDG_SESSION_TYPE") != "wayland" || qEnvironmentVariableIsEmpty("DISPLAY")) return false;
  if (!qgetenv("XDG_CURRENT_DESKTOP").split(':').contains("GNOME")) return false;
  return qputenv("QT_QPA_PLATFORM", "xcb;wayland");
}

// With no session bus to join, libdbus falls back to "autolaunch:", which
// starts one for the X display through dbus-launch, and that bus outlives
// the program. Where there is none the program has none: the accessibility
// bridge and the platform theme do without, as where dbus-launch is not
// installed. The bus is looked for as libdbus looks for it
// (dbus/dbus-bus.c, init_session_address; dbus/dbus-sysdeps-unix.c,
// _dbus_lookup_user_bus): DBUS_SESSION_BUS_ADDRESS, else a socket of this
// user's at $XDG_RUNTIME_DIR/bus.
void NoSessionBusOfOurOwn() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && *address) return;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
    struct stat bus;
    const std::string path = std::string(runtime) + "/bus";
    if (::lstat(path.c_str(), &bus) == 0 && S_ISSOCK(bus.st_mode) && bus.st_uid == ::getuid()) return;
  }
  // An address of no transport: connecting fails at once.
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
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
  AddBundledJapaneseFont();
  QApplication::setWindowIcon(ApplicationIcon());
  QGuiApplication::setDesktopFileName(QString::fromLatin1(kDesktopFileName));
}

int RunApplication(int& argc, char** argv, MainWindowHook before_show) {
  const bool platform_set = PreferXWaylandOnGnome();
  NoSessionBusOfOurOwn();  // before Qt's platform plugin connects
  QApplication app(argc, argv);
  if (platform_set) qunsetenv("QT_QPA_PLATFORM");
  PrepareApplication(app);
  // The title the standard error box carries comes from the executable.
  TForm1 form(ui::ApplicationTitle(QCoreApplication::applicationFilePath().toStdString()));
  if (before_show) before_show(form);
  form.show();
  return app.exec();
}
