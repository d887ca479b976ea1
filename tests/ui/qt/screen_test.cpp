// One real window on an X server (Xvfb): where it lands on the screen and
// what is drawn there, read back from the screen's pixels.
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTest>
#include <set>

#include "tests/ui/game_prefix.h"
#include "ui/main_form_logic.h"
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

}  // namespace

class ScreenTest : public QObject {
  Q_OBJECT

 private slots:
  void windowIsDrawnWhereItBelongs();
};

void ScreenTest::windowIsDrawnWhereItBelongs() {
  QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
  ui::testing::GamePrefix prefix;
  prefix.SetDefaultValue(R"(@="C:\\Game\\")");
  TForm1 form("nepriedit");
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  QTest::qWait(300);  // let the X server catch up with the paint

  QScreen* screen = form.screen();
  QCOMPARE(screen->devicePixelRatio(), 1.0);
  const QImage shot = screen->grabWindow(0).toImage();
  const QRect window(form.geometry());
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

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  PrepareApplication(app);
  ScreenTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "screen_test.moc"
