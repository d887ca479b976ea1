// One real window on an X server (Xvfb): where it lands on the screen and
// what is drawn there, read back from the screen's pixels, and what the
// window manager is told of its frame, read back from the X server.
#include <xcb/xcb.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "tests/ui/game_prefix.h"
#include "tests/ui/qt/contrast.h"
#include "ui/layout.h"
#include "ui/qt/application.h"
#include "ui/qt/main.h"

namespace {

bool Dark(QRgb pixel) { return qGray(pixel) < 96; }

int DarkPixels(const QImage& image, const QRect& area) {
  int dark = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) dark += Dark(image.pixel(x, y));
  }
  return dark;
}

QRect InkBounds(const QImage& image, const QRect& area) {
  QRect bounds;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      if (Dark(image.pixel(x, y))) bounds |= QRect(x, y, 1, 1);
    }
  }
  return bounds;
}

xcb_connection_t* Connection() {
  return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

template <typename Reply>
std::unique_ptr<Reply, decltype(&std::free)> Owned(Reply* reply) {
  return {reply, &std::free};
}

// The window's _MOTIF_WM_HINTS: flags, functions, decorations, input mode,
// status; empty when it has none.
std::vector<std::uint32_t> MotifHints(xcb_window_t window) {
  static constexpr char kName[] = "_MOTIF_WM_HINTS";
  xcb_connection_t* connection = Connection();
  auto atom = Owned(xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 1, sizeof kName - 1, kName), nullptr));
  if (!atom || atom->atom == XCB_ATOM_NONE) return {};
  auto property = Owned(xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, window, atom->atom, atom->atom, 0, 5), nullptr));
  if (!property || property->format != 32) return {};
  const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(property.get()));
  return {values, values + xcb_get_property_value_length(property.get()) / 4};
}

// Where the X server has put the window, in screen pixels.
QPoint ScreenPosition(xcb_window_t window) {
  xcb_connection_t* connection = Connection();
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
  auto place = Owned(xcb_translate_coordinates_reply(
      connection, xcb_translate_coordinates(connection, window, root, 0, 0), nullptr));
  return place ? QPoint(place->dst_x, place->dst_y) : QPoint(-1, -1);
}

}  // namespace

class ScreenTest : public QObject {
  Q_OBJECT

 private slots:
  void windowIsDrawnWhereItBelongs();
  void frameIsFixedAtItsPlaceInScreenPixels();
  void textAndRuleStandOutInTheDesktopsColours();
};

void ScreenTest::windowIsDrawnWhereItBelongs() {
  QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
  ui::testing::GamePrefix prefix;
  prefix.SetDefaultValue(R"(@="C:\\Game\\")");
  TForm1 form("nepriedit");
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));

  QScreen* screen = form.screen();
  QCOMPARE(screen->devicePixelRatio(), 1.0);
  const QRect window(form.geometry());
  // The paint reaches the X server some time after the expose, however slow
  // the machine: take the screen once the rule under the menu bar shows.
  QImage shot;
  const int rule_y = form.menuBar()->height();
  QTRY_VERIFY_WITH_TIMEOUT(
      (shot = screen->grabWindow(0).toImage(),
       DarkPixels(shot.copy(window), QRect(0, rule_y, window.width(), 1)) == window.width()),
      15000);
  // Without a window manager the frame is the window itself.
  QCOMPARE(window.topLeft(), QPoint(ui::kLeft, ui::kTop));
  QVERIFY(screen->geometry().contains(window));

  if (const QByteArray path = qgetenv("NEPRI_SCREENSHOT"); !path.isEmpty()) {
    shot.copy(window).save(QString::fromLocal8Bit(path));
  }
  const QImage image = shot.copy(window);
  const QRgb background = image.pixel(image.width() - 1, image.height() - 1);
  QVERIFY(!Dark(background));
  // The root window shows around it, not the window's colour.
  QVERIFY(shot.pixel(window.left() - 1, window.top() + 4) != background);

  // Menu bar: both captions drawn in their places, nothing to their right.
  QMenuBar* bar = form.menuBar();
  const int bar_height = bar->height();
  for (QAction* action : bar->actions()) {
    const QRect place = bar->actionGeometry(action);
    QVERIFY2(DarkPixels(image, place) > 20, qPrintable(action->text()));
  }
  const int menu_end = bar->actionGeometry(bar->actions().last()).right() + 1;
  QCOMPARE(DarkPixels(image, QRect(menu_end, 0, image.width() - menu_end, bar_height)), 0);

  // The rule: one black row right under the menu bar, across the window.
  QCOMPARE(form.centralWidget()->y(), bar_height);
  QCOMPARE(DarkPixels(image, QRect(0, bar_height, image.width(), 1)), image.width());
  QCOMPARE(DarkPixels(image, QRect(0, bar_height + 1, image.width(), 39)), 0);

  for (const char* name : {"Label1", "Label2"}) {
    auto* label = form.findChild<QLabel*>(QString::fromLatin1(name));
    QVERIFY(label);
    const QRect place(label->mapTo(&form, QPoint(0, 0)), label->size());
    const QRect ink = InkBounds(image, place.adjusted(-4, -4, 4, 4));
    QVERIFY2(place.contains(ink), name);
    const QString text = label->text();
    const QFontMetricsF metrics(label->font());
    // Full-width brackets and punctuation leave blank room at the ends.
    const qreal advance = metrics.horizontalAdvance(text);
    QVERIFY2(ink.width() > advance * 0.85 && ink.width() <= advance + 2,
             qPrintable(QStringLiteral("%1: ink %2, text %3").arg(QLatin1String(name)).arg(ink.width()).arg(advance)));
    const double density = double(DarkPixels(image, place)) / (place.width() * place.height());
    QVERIFY2(density > 0.10 && density < 0.6, qPrintable(QString::number(density)));

    // Each character draws its own glyph: missing glyphs would all be the
    // same box.
    std::set<QString> distinct_chars;
    std::set<QByteArray> distinct_cells;
    for (int i = 0; i < text.size(); ++i) {
      const int left = place.left() + qRound(metrics.horizontalAdvance(text.left(i)));
      const int right = place.left() + qRound(metrics.horizontalAdvance(text.left(i + 1)));
      const QImage cell = image.copy(QRect(left, place.top(), right - left, place.height()))
                              .convertToFormat(QImage::Format_Mono);
      distinct_chars.insert(text.mid(i, 1));
      distinct_cells.insert(QByteArray(reinterpret_cast<const char*>(cell.constBits()),
                                       cell.sizeInBytes()));
    }
    // (A repeated character may land on other subpixels.)
    QVERIFY2(distinct_cells.size() >= distinct_chars.size(),
             qPrintable(QStringLiteral("%1: %2 distinct glyphs for %3 characters")
                            .arg(QLatin1String(name)).arg(distinct_cells.size()).arg(distinct_chars.size())));
  }
}

void ScreenTest::frameIsFixedAtItsPlaceInScreenPixels() {
  QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
  ui::testing::GamePrefix prefix;
  prefix.SetDefaultValue(R"(@="C:\\Game\\")");
  TForm1 form("nepriedit");
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  const auto window = static_cast<xcb_window_t>(form.winId());

  // Where the layout puts it, in the screen's own pixels at any scale:
  // without a window manager the frame is the window itself.
  QCOMPARE(ScreenPosition(window), QPoint(ui::kLeft, ui::kTop));

  // Moved, minimised and closed, never resized or maximised.
  constexpr std::uint32_t kFunctions = 1, kDecorations = 2;  // which fields count
  constexpr std::uint32_t kMove = 1 << 2, kMinimize = 1 << 3, kClose = 1 << 5;
  constexpr std::uint32_t kBorder = 1 << 1, kTitle = 1 << 3, kMenu = 1 << 4,
                          kMinimizeButton = 1 << 5;
  const std::vector<std::uint32_t> hints = MotifHints(window);
  QVERIFY2(hints.size() >= 3, "no _MOTIF_WM_HINTS");
  QCOMPARE(hints[0] & (kFunctions | kDecorations), kFunctions | kDecorations);
  // Exactly these: no "all", resize, maximize or resize handles.
  QCOMPARE(hints[1], kMove | kMinimize | kClose);
  QCOMPARE(hints[2], kBorder | kTitle | kMenu | kMinimizeButton);

  // Shown again after being hidden, it says the same.
  form.hide();
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  QCOMPARE(MotifHints(window), hints);
}

// Whatever palette the desktop gives, read back from the screen. Run as
// found, under Qt's default palette, and again in a Plasma session with
// Breeze Dark (see main).
void ScreenTest::textAndRuleStandOutInTheDesktopsColours() {
  QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
  const QPalette palette = QApplication::palette();
  if (const QByteArray kdeglobals = qgetenv("NEPRI_KDEGLOBALS"); !kdeglobals.isEmpty()) {
    // The KDE theme is the one in force: the button face is the file's.
    const QSettings kde(QString::fromLocal8Bit(kdeglobals), QSettings::IniFormat);
    const QStringList face = kde.value(QStringLiteral("Colors:Button/BackgroundNormal")).toStringList();
    QCOMPARE(face.size(), 3);
    QCOMPARE(palette.color(QPalette::Button), QColor(face[0].toInt(), face[1].toInt(), face[2].toInt()));
  }
  ui::testing::GamePrefix prefix;
  prefix.SetDefaultValue(R"(@="C:\\Game\\")");
  TForm1 form("nepriedit");
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));

  // Taken once the rule shows in the window text colour, however slow the
  // paint is to reach the X server.
  const QRect window(form.geometry());
  QImage shot;
  ui::testing::ClientColours seen;
  QTRY_VERIFY_WITH_TIMEOUT(
      (shot = form.screen()->grabWindow(0).toImage().copy(window),
       seen = ui::testing::ReadClientColours(shot, form),
       seen.rule == palette.color(QPalette::WindowText)),
      15000);
  if (const QByteArray path = qgetenv("NEPRI_SCREENSHOT"); !path.isEmpty()) {
    shot.save(QString::fromLocal8Bit(path));
  }
  const QString faults = ui::testing::ReadabilityFaults(seen, palette);
  QVERIFY2(faults.isEmpty(), qPrintable(faults));
}

int main(int argc, char* argv[]) {
  // Given NEPRI_KDEGLOBALS, a Plasma session's colours from that file. Qt's
  // KDE theme (QKdeTheme, src/gui/platform/unix/qgenericunixthemes.cpp in
  // qtbase), taken when XDG_CURRENT_DESKTOP is KDE and KDE_SESSION_VERSION
  // is 5, reads kdeglobals from each of the XDG config folders, the first
  // ~/.config, and makes the palette of its [Colors:Button] and
  // [Colors:Window] keys. A HOME of its own keeps the machine's files out.
  std::optional<QTemporaryDir> home;
  if (const QByteArray kdeglobals = qgetenv("NEPRI_KDEGLOBALS"); !kdeglobals.isEmpty()) {
    home.emplace();
    if (!home->isValid() || !QDir(home->path()).mkpath(QStringLiteral(".config")) ||
        !QFile::copy(QString::fromLocal8Bit(kdeglobals), home->filePath(QStringLiteral(".config/kdeglobals")))) {
      qFatal("cannot lay out a HOME with %s", kdeglobals.constData());
    }
    qputenv("HOME", QFile::encodeName(home->path()));
    qunsetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(home->filePath(QStringLiteral("no-system-config"))));
  }
  QApplication app(argc, argv);
  PrepareApplication(app);
  ScreenTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "screen_test.moc"
