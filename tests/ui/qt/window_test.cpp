// The Linux window as the user meets it: its layout, its menu, the boxes and
// what they do to the CG data file in a throwaway Wine prefix.
#include <QAbstractButton>
#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFrame>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QRawFont>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/ui/game_prefix.h"
#include "tests/ui/qt/contrast.h"
#include "tests/ui/menu_texts.h"
#include "tests/ui/qt/modal_answerer.h"
#include "ui/layout.h"
#include "ui/qt/application.h"
#include "ui/qt/main.h"

namespace {

using cgdata::testing::ReadFile;
using cgdata::testing::WriteFile;
using ui::testing::GamePrefix;

// The length is passed along because a string_view need not end in a NUL.
QString Q(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Longer than the 226 bytes the write message gives as the image's size, so that a write leaves
// 774 old bytes at the end, which must survive.
const std::string kOldContent(1000, 'x');

// A dark scheme as desktops give one: light text, the button face lighter
// than the window. Its button text differs from its window text so that
// drawing in the wrong one shows.
QPalette DarkPalette() {
  QPalette dark(QColor(60, 63, 65), QColor(43, 43, 43));  // button, window
  dark.setColor(QPalette::WindowText, QColor(235, 235, 235));
  dark.setColor(QPalette::ButtonText, QColor(255, 214, 120));
  return dark;
}

// What the file holds after a write in place: the image, then whatever the old content had beyond
// it. The min keeps substr in range when the old content is shorter: with 100 old bytes it starts
// at 100 and adds nothing.
std::string FullImageOver(const std::string& old) {
  const auto& image = cgdata::CgFullImageBytes();
  return std::string(image.begin(), image.end()) + old.substr(std::min(old.size(), image.size()));
}

// A missing or mistyped name ends the whole run through qFatal, so callers use the result without
// a null check.
template <typename T>
T* Child(QWidget& form, const char* name) {
  T* child = form.findChild<T*>(QString::fromLatin1(name));
  if (!child) qFatal("no %s named %s in the layout", T::staticMetaObject.className(), name);
  return child;
}

QAction* Action(QWidget& form, const char* name) { return Child<QAction>(form, name); }

// Clicks an item on the menu bar where the user sees it.
void ClickMenuBar(TForm1& form, QAction* action) {
  // The click lands on the bar at the action's own rectangle, so an item that is hidden or has no
  // place fails here instead of being triggered behind the user's back. A failed QVERIFY returns
  // from this helper only; the test that called it runs on.
  QMenuBar* bar = form.menuBar();
  const QRect where = bar->actionGeometry(action);
  QVERIFY(where.isValid());
  QTest::mouseClick(bar, Qt::LeftButton, {}, where.center());
}

// Opens ファイル and clicks one of its items, the pointer first going down
// from the bar to the item as a hand takes it: a menu closes, without
// triggering, on a release that comes before the pointer has moved since
// the menu opened.
void ClickFileMenuItem(TForm1& form, QAction* item) {
  QMenu* menu = Child<QMenu>(form, "K1");
  ClickMenuBar(form, menu->menuAction());
  // The popup may take some turns of the event loop to show, and its item rectangles are of use
  // only once it is laid out.
  QTRY_VERIFY(menu->isVisible());
  const QRect where = menu->actionGeometry(item);
  QVERIFY(where.isValid());
  const QPoint target = where.center();
  const QPoint top(target.x(), 0);
  constexpr int kSteps = 10;
  // Ten moves straight down at the item's x. With the item's centre at y = 30 they go to 3, 6 and
  // so on up to 30; the last one is exactly the target, so the item is under the pointer before
  // the click.
  for (int step = 1; step <= kSteps; ++step) {
    QTest::mouseMove(menu, top + (target - top) * step / kSteps);
  }
  QTest::mouseClick(menu, Qt::LeftButton, {}, target);
}

// What the program writes to standard error while this lives.
class StandardErrorCapture {
 public:
  // Works on the descriptor, not on the stream, so it catches whatever reaches descriptor 2 by any
  // route. The real one is duplicated first, or there would be nothing to go back to, and text
  // already buffered is flushed to it before the switch.
  StandardErrorCapture() : file_(std::tmpfile()), saved_(::dup(STDERR_FILENO)) {
    std::fflush(stderr);
    ::dup2(::fileno(file_), STDERR_FILENO);
  }
  // Restoring comes first so that standard error no longer points at the temporary file when that
  // is closed. After Take it does nothing.
  ~StandardErrorCapture() {
    Restore();
    std::fclose(file_);
  }
  // Ends the capture: later output goes to the real standard error again. The rewind is needed
  // because the writing left the shared file offset at the end.
  std::string Take() {
    Restore();
    std::string text;
    std::rewind(file_);
    for (int c; (c = std::fgetc(file_)) != EOF;) text += static_cast<char>(c);
    return text;
  }

 private:
  // The flush must come before dup2, or text still buffered would land on the real standard error
  // and be missing from the capture. Setting saved_ to -1 makes a second call harmless, as happens
  // when the destructor follows Take.
  void Restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    saved_ = -1;
  }
  std::FILE* file_;
  int saved_;
};

}  // namespace

class WindowTest : public QObject {
  Q_OBJECT

 private:
  // The window of a game installed as C:\Game\ with a 1000-byte CG data file.
  std::unique_ptr<TForm1> OpenGameWindow(GamePrefix& prefix) {
    // The registry value has to be there before the window is constructed, since that is when it
    // is read. Callers declare the prefix before the window so that it is destroyed after it.
    prefix.SetDefaultValue(R"(@="C:\\Game\\")");
    WriteFile(prefix.CgFile(), kOldContent);
    auto form = std::make_unique<TForm1>("nepriedit");
    form->show();
    // A warning only, because a failing QVERIFY returns without a value and this function has to
    // return the window.
    if (!QTest::qWaitForWindowExposed(form.get())) qWarning("the window was never exposed");
    return form;
  }

 private slots:
  void layoutHasTheComponentsAndTexts();
  void windowIsFixedAtItsPlaceWithoutMaximize();
  void fontIsBold16PixelsWithEveryGlyph();
  void iconHas32PixelsIn16Colours();
  void cgFullAsksThenWritesOnlyOnOk_data();
  void cgFullAsksThenWritesOnlyOnOk();
  void failedWritesAreReported_data();
  void failedWritesAreReported();
  void registryErrorIsShownOnceThenTheWindowWorks();
  void startUpNamesThePrefixOnStandardError();
  void openIsGreyedAndDoesNothing();
  void programEnds_data();
  void programEnds();
  void boxButtonsFollowTheDesktopLanguage();
  void drawingScalesWithTheScreen();
  void textAndRuleFollowThePalette_data();
  void textAndRuleFollowThePalette();
  void boxesTakeTheWindowsFamilyInTheDesktopsSize();
};

void WindowTest::layoutHasTheComponentsAndTexts() {
  GamePrefix prefix;
  auto form = OpenGameWindow(prefix);

  QCOMPARE(form->objectName(), QStringLiteral("TForm1"));
  QCOMPARE(form->windowTitle(), Q(ui::kCaption));

  auto* bar = Child<QMenuBar>(*form, "MainMenu1");
  QCOMPARE(form->menuBar(), bar);
  auto* file_menu = Child<QMenu>(*form, "K1");
  QAction* open = Action(*form, "Open1");
  QAction* exit = Action(*form, "Exit1");
  QAction* cg_full = Action(*form, "CG1");
  QCOMPARE(bar->actions(), (QList<QAction*>{file_menu->menuAction(), cg_full}));
  QCOMPARE(file_menu->actions(), (QList<QAction*>{open, exit}));
  QCOMPARE(file_menu->title(), Q(ui::testing::kFileMenuText));
  QCOMPARE(open->text(), Q(ui::testing::kOpenText));
  QCOMPARE(exit->text(), Q(ui::testing::kExitText));
  QCOMPARE(cg_full->text(), Q(ui::testing::kCgFullText));
  // ＣＧフル runs from the bar itself: there is nothing to drop down.
  QVERIFY(cg_full->menu() == nullptr);
  for (QAction* action : {file_menu->menuAction(), open, exit, cg_full}) {
    QVERIFY2(action->shortcuts().isEmpty(), qPrintable(action->text()));
    QVERIFY2(!action->text().contains(QLatin1Char('&')), qPrintable(action->text()));
    QVERIFY(action->isVisible());
  }

  struct Placed {
    const char* name;
    QRect geometry;
    std::string_view text;
  };
  for (const Placed& placed : {Placed{"Label1", {24, 40, 188, 16}, ui::kLabel1Text},
                               Placed{"Label2", {8, 64, 219, 16}, ui::kLabel2Text}}) {
    auto* label = Child<QLabel>(*form, placed.name);
    QCOMPARE(label->geometry(), placed.geometry);
    QCOMPARE(label->text(), Q(placed.text));
    QCOMPARE(label->textFormat(), Qt::PlainText);
    // The text fits its place in the font the window ended up with.
    QVERIFY2(label->sizeHint().width() <= placed.geometry.width(), placed.name);
    QCOMPARE(label->font(), form->font());
  }
  auto* rule = Child<QFrame>(*form, "Shape1");
  QCOMPARE(rule->geometry(), QRect(0, 0, 233, 1));
  QCOMPARE(rule->frameShape(), QFrame::Box);
  QCOMPARE(rule->frameShadow(), QFrame::Plain);

  // The client area sits right under the menu bar.
  QCOMPARE(form->centralWidget()->size(), QSize(ui::kClientWidth, ui::kClientHeight));
  QCOMPARE(form->centralWidget()->y(), bar->geometry().bottom() + 1);
  QCOMPARE(form->height(), bar->height() + ui::kClientHeight);
}

void WindowTest::windowIsFixedAtItsPlaceWithoutMaximize() {
  GamePrefix prefix;
  auto form = OpenGameWindow(prefix);

  QCOMPARE(form->frameGeometry().topLeft(), QPoint(ui::kLeft, ui::kTop));
  const Qt::WindowFlags flags = form->windowFlags();
  QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
  QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
  QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
  QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
  // Equal minimum and maximum sizes are what fixes the window; the resize to twice the size below
  // is clamped back by them.
  QCOMPARE(form->minimumSize(), form->size());
  QCOMPARE(form->maximumSize(), form->size());

  // Asking for another size changes nothing; minimizing works.
  const QSize size = form->size();
  form->resize(size * 2);
  QCOMPARE(form->size(), size);
  form->showMinimized();
  // Polled, since the platform may report the new window state only later.
  QTRY_VERIFY(form->isMinimized());
  form->showNormal();
  QTRY_VERIFY(!form->isMinimized());
  QCOMPARE(form->size(), size);
}

void WindowTest::fontIsBold16PixelsWithEveryGlyph() {
  GamePrefix prefix;
  auto form = OpenGameWindow(prefix);

  const QFont font = form->font();
  // QFont tells what was asked for and QFontInfo below what was found. The first family must be
  // the layout's own even on a machine that lacks it.
  QCOMPARE(font.families().value(0), Q(ui::kFontName));
  QCOMPARE(font.pixelSize(), ui::kFontPixels);
  QVERIFY(font.bold());

  // Whichever family was found draws every character itself: no box, no
  // substitution from an unrelated font.
  auto* label = Child<QLabel>(*form, "Label1");
  const QFontInfo info(label->font());
  QStringList candidates;  // as fontconfig names them, perhaps in Japanese
  for (const QString& family : WindowFontFamilies()) {
    // Families that are not installed are left out: QFontInfo would answer for them with the
    // fallback font, and that fallback would then pass as a candidate. The name is taken through
    // QFontInfo so that both sides of the comparison are spelled the same way.
    if (QFontDatabase::hasFamily(family)) candidates << QFontInfo(QFont(family)).family();
  }
  QVERIFY2(candidates.contains(info.family()), qPrintable(info.family()));
  QCOMPARE(info.pixelSize(), ui::kFontPixels);
  // A raw font is one physical font without Qt's merging of others, so supportsCharacter cannot be
  // satisfied by a glyph borrowed from elsewhere.
  const QRawFont raw = QRawFont::fromFont(label->font());
  QVERIFY(raw.isValid());
  for (const std::string_view text : {ui::kLabel1Text, ui::kLabel2Text}) {
    for (const QChar c : Q(text)) {
      QVERIFY2(raw.supportsCharacter(c), qPrintable(QStringLiteral("%1 lacks %2")
                                                        .arg(raw.familyName(), QString(c))));
    }
  }
}

void WindowTest::iconHas32PixelsIn16Colours() {
  GamePrefix prefix;
  auto form = OpenGameWindow(prefix);

  const QIcon icon = form->windowIcon();
  QVERIFY(!icon.isNull());
  for (const int size : {16, 32, 48, 64}) {
    QVERIFY2(icon.availableSizes().contains(QSize(size, size)), qPrintable(QString::number(size)));
  }
  // The ratio of 1.0 asks for 32 real pixels even on a scaled screen, where the image would
  // otherwise be larger and the loops would cover only a corner of it.
  const QImage image = icon.pixmap(QSize(32, 32), 1.0).toImage();
  QCOMPARE(image.size(), QSize(32, 32));
  std::set<QRgb> colours;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      const QRgb pixel = image.pixel(x, y);
      // Fully transparent pixels show no colour, so they do not count towards the 16. The lower
      // bound of 4 further down catches an icon that is blank or a flat patch.
      if (qAlpha(pixel) != 0) colours.insert(pixel);
    }
  }
  QVERIFY2(colours.size() <= 16, qPrintable(QString::number(colours.size())));
  QVERIFY(colours.size() >= 4);
  // The boxes, which have no parent, carry the same icon.
  QCOMPARE(QApplication::windowIcon().cacheKey(), icon.cacheKey());
}

// Both ways to accept and three ways to decline. The key presses go to the box itself, not to a
// button, so they test which button is the default and which one Esc stands for.
void WindowTest::cgFullAsksThenWritesOnlyOnOk_data() {
  QTest::addColumn<ModalAnswerer::Answer>("answer");
  QTest::addColumn<bool>("written");
  QTest::newRow("OK clicked") << ModalAnswerer::Click(QMessageBox::Ok) << true;
  QTest::newRow("Enter takes the default") << ModalAnswerer::Press(Qt::Key_Return) << true;
  QTest::newRow("Cancel clicked") << ModalAnswerer::Click(QMessageBox::Cancel) << false;
  QTest::newRow("Esc") << ModalAnswerer::Press(Qt::Key_Escape) << false;
  QTest::newRow("box closed") << ModalAnswerer::CloseBox() << false;
}

void WindowTest::cgFullAsksThenWritesOnlyOnOk() {
  QFETCH(ModalAnswerer::Answer, answer);
  QFETCH(bool, written);
  GamePrefix prefix;
  auto form = OpenGameWindow(prefix);
  ModalAnswerer answerer({answer});
  // Whenever events run, what the cursor is and what the file holds: the
  // busy cursor is to come with the old content still there, never while a
  // box waits, and to be gone afterwards.
  std::vector<std::pair<bool, std::string>> polls;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    const QCursor* cursor = QGuiApplication::overrideCursor();
    const bool busy = cursor && cursor->shape() == Qt::WaitCursor;
    const bool boxed = QApplication::activeModalWidget() != nullptr;
    // A poll is kept when the busy state changes or a box is up, and dropped otherwise. The first
    // busy entry therefore holds the file as it was when the busy cursor was first seen.
    if (polls.empty() || polls.back().first != busy || boxed) {
      polls.emplace_back(busy, boxed ? "box" : ReadFile(prefix.CgFile()));
    }
  });
  // An interval of 0 fires whenever the event loop has nothing else to do, including the loop the
  // box runs while the click below is still being handled.
  poll.start(0);

  ClickMenuBar(*form, Action(*form, "CG1"));

  // One box, and nothing after it: success is silent too.
  QTest::qWait(50);
  poll.stop();
  for (const auto& [busy, seen] : polls) {
    if (seen == "box") QVERIFY2(!busy, "busy while the box waits");
  }
  // Finds the first busy entry. After OK it must still show the 1000 old bytes: had the cursor
  // come only after the write, the entry would hold the image. After any other answer there must
  // be no such entry.
  const auto busy_poll = std::find_if(polls.begin(), polls.end(), [](auto& p) { return p.first; });
  if (written) {
    QVERIFY2(busy_poll != polls.end(), "never busy during the write");
    QVERIFY2(busy_poll->second == kOldContent, "busy only after the write");
  } else {
    QVERIFY2(busy_poll == polls.end(), "busy without a write");
  }
  // An empty list would mean the poll never ran, and then the loops above would have proved
  // nothing.
  QVERIFY(!polls.empty() && !polls.back().first);
  QCOMPARE(answerer.seen().size(), std::size_t{1});
  const SeenBox& box = answerer.seen()[0];
  QCOMPARE(box.title, Q(ui::kConfirmCaption));
  QCOMPARE(box.text, Q(ui::kConfirmText));
  QCOMPARE(box.icon, QMessageBox::NoIcon);
  QCOMPARE(box.buttons, (QList<QMessageBox::StandardButton>{QMessageBox::Ok, QMessageBox::Cancel}));
  QCOMPARE(box.default_button, QMessageBox::Ok);
  QCOMPARE(box.escape_button, QMessageBox::Cancel);
  QVERIFY(!box.has_parent);
  QCOMPARE(box.modality, Qt::ApplicationModal);

  const std::string after = ReadFile(prefix.CgFile());
  if (written) {
    QVERIFY2(after == FullImageOver(kOldContent), "the file does not hold the image");
  } else {
    QVERIFY2(after == kOldContent, "the file was changed");
  }
  QVERIFY(form->isVisible());
}

void WindowTest::failedWritesAreReported_data() {
  // How to spoil the prefix, and the box's first line.
  QTest::addColumn<std::function<void(GamePrefix&)>>("spoil");
  QTest::addColumn<QString>("headline");
  QTest::addColumn<bool>("names_the_file");
  QTest::addColumn<bool>("needs_a_user");  // root writes read-only files

  // The rows are spread over the stages of a write: finding the file, opening it, making the
  // backup and, in the last two, working out the path at all. In those two there is no location to
  // name, hence the false in the third column.
  QTest::newRow("no file")
      << std::function<void(GamePrefix&)>(
             [](GamePrefix& p) { std::filesystem::remove(p.CgFile()); })
      << QStringLiteral("ＣＧデータファイルが見つかりません") << true << false;
  QTest::newRow("no game folder")
      << std::function<void(GamePrefix&)>(
             [](GamePrefix& p) { std::filesystem::remove_all(p.drive_c() / "Game"); })
      << QStringLiteral("ＣＧデータファイルが見つかりません") << true << false;
  QTest::newRow("a folder at the path")
      << std::function<void(GamePrefix&)>([](GamePrefix& p) {
           std::filesystem::remove(p.CgFile());
           std::filesystem::create_directory(p.CgFile());
         })
      << QStringLiteral("ＣＧデータファイルを開けません") << true << false;
  QTest::newRow("a FIFO at the path")
      << std::function<void(GamePrefix&)>([](GamePrefix& p) {
           std::filesystem::remove(p.CgFile());
           // Here and in the file-size row a failed QVERIFY leaves only the lambda; the test looks
           // at currentTestFailed after spoiling to stop as well.
           QVERIFY(::mkfifo(p.CgFile().c_str(), 0600) == 0);
         })
      << QStringLiteral("ＣＧデータファイルを開けません") << true << false;
  QTest::newRow("read-only file")
      << std::function<void(GamePrefix&)>([](GamePrefix& p) {
           std::filesystem::permissions(p.CgFile(), std::filesystem::perms::owner_read);
         })
      << QStringLiteral("ＣＧデータファイルを開けません") << true << true;
  QTest::newRow("a folder at the backup's name")
      << std::function<void(GamePrefix&)>([](GamePrefix& p) {
           std::filesystem::create_directory(p.CgFile().string() + ".bak");
         })
      << QStringLiteral("バックアップを作れませんでした") << true << false;
  // Without SIGXFSZ ignored the program would die here without a word.
  QTest::newRow("a file-size limit below the file's size")
      << std::function<void(GamePrefix&)>([](GamePrefix&) {
           rlimit limit{};
           QVERIFY(::getrlimit(RLIMIT_FSIZE, &limit) == 0);
           // Only the soft limit goes down, to 500 bytes, so the process may raise it again up to
           // the hard limit. A backup of the 1000-byte file cannot fit under it, which is why the
           // headline is the backup's.
           limit.rlim_cur = kOldContent.size() / 2;
           QVERIFY(::setrlimit(RLIMIT_FSIZE, &limit) == 0);
         })
      << QStringLiteral("バックアップを作れませんでした") << true << false;
  QTest::newRow("folder outside Shift-JIS")
      << std::function<void(GamePrefix&)>(
             [](GamePrefix& p) { p.SetDefaultValue(R"(@="C:\\Caf\x00e9\\")"); })
      << QStringLiteral("ＣＧデータファイルの場所がわかりません") << false << false;
  QTest::newRow("path over 255 bytes")
      << std::function<void(GamePrefix&)>([](GamePrefix& p) {
           p.SetDefaultValue("@=\"C:\\\\" + std::string(250, 'G') + "\\\\\"");
         })
      << QStringLiteral("ＣＧデータファイルの場所がわかりません") << false << false;
}

void WindowTest::failedWritesAreReported() {
  QFETCH(std::function<void(GamePrefix&)>, spoil);
  QFETCH(QString, headline);
  QFETCH(bool, names_the_file);
  QFETCH(bool, needs_a_user);
  if (needs_a_user && ::geteuid() == 0) QSKIP("root writes read-only files");
  GamePrefix prefix;
  auto form = OpenGameWindow(prefix);
  spoil(prefix);
  if (QTest::currentTestFailed()) return;
  // The registry is read at start-up only, so a changed value needs a new window.
  form = std::make_unique<TForm1>("nepriedit");
  form->show();
  QVERIFY(QTest::qWaitForWindowExposed(form.get()));
  // One answer for two boxes: OK goes to the question, and the failure box that follows is
  // recorded and closed with Esc.
  ModalAnswerer answerer({ModalAnswerer::Click(QMessageBox::Ok)});

  ClickMenuBar(*form, Action(*form, "CG1"));

  QTRY_COMPARE(answerer.seen().size(), std::size_t{2});
  rlimit limit{};
  ::getrlimit(RLIMIT_FSIZE, &limit);
  // Lifts the soft limit back to the hard one for every row, as only one of them lowered it. It
  // stands ahead of the checks on the box because a failing check returns at once, and the limit
  // would then hold for the tests that follow.
  limit.rlim_cur = limit.rlim_max;
  ::setrlimit(RLIMIT_FSIZE, &limit);
  // The busy cursor of the write is gone before the box.
  QVERIFY(QGuiApplication::overrideCursor() == nullptr);
  const SeenBox& box = answerer.seen()[1];
  QCOMPARE(box.title, QStringLiteral("nepriedit"));
  QCOMPARE(box.icon, QMessageBox::Critical);
  QCOMPARE(box.buttons, (QList<QMessageBox::StandardButton>{QMessageBox::Ok}));
  QVERIFY(!box.has_parent);
  // Only the first line is fixed. The lines after it carry the throwaway prefix's path and the
  // system's own words, which differ between machines.
  QCOMPARE(box.text.section(QLatin1Char('\n'), 0, 0), headline);
  if (names_the_file) {
    QVERIFY2(box.text.contains(QString::fromStdString(prefix.drive_c().string())), qPrintable(box.text));
  }
  QTest::qWait(50);
  // Counted again after a short wait, to see that no third box follows the failure.
  QCOMPARE(answerer.seen().size(), std::size_t{2});
  QVERIFY(form->isVisible());
}

// While the window is created, before any box: which prefix was taken and
// why, in the program's words, the path as it is.
void WindowTest::startUpNamesThePrefixOnStandardError() {
  GamePrefix prefix;
  prefix.SetDefaultValue(R"(@="C:\\Game\\")");
  StandardErrorCapture capture;
  TForm1 form("nepriedit");
  std::string said;
  std::istringstream lines(capture.Take());
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("nepriedit: ")) said += line + "\n";
  }
  QCOMPARE(Q(said), Q("nepriedit: プレフィックス " + prefix.root().string() + " を使います（WINEPREFIX で指定）。\n"));
}

void WindowTest::registryErrorIsShownOnceThenTheWindowWorks() {
  GamePrefix prefix;
  // A number where the game's folder should be a string: the value can be found, but its type is
  // wrong.
  prefix.SetDefaultValue("@=dword:00000007");
  WriteFile(prefix.CgFile(), kOldContent);
  // Must exist before the window: the constructor itself brings up the error box and would wait
  // for an answer that nobody gives. The second OK is for the question after the click, and the
  // third box gets Esc.
  ModalAnswerer answerer({ModalAnswerer::Click(QMessageBox::Ok),
                          ModalAnswerer::Click(QMessageBox::Ok)});

  TForm1 form("nepriedit");
  QCOMPARE(answerer.seen().size(), std::size_t{1});
  const SeenBox& error = answerer.seen()[0];
  QCOMPARE(error.title, QStringLiteral("nepriedit"));
  QCOMPARE(error.text, QStringLiteral("'' のﾃﾞｰﾀ型が不正です."));
  QCOMPARE(error.icon, QMessageBox::Critical);
  QCOMPARE(error.buttons, (QList<QMessageBox::StandardButton>{QMessageBox::Ok}));
  QVERIFY(!error.has_parent);
  QVERIFY2(!error.main_window_shown, "the box comes while the window is created");
  // The error leaves the path empty, and that is what makes the later write fail with the headline
  // about the unknown location.
  QVERIFY(form.logic().path().empty());

  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  QTest::qWait(50);
  // Still one: showing the window does not bring the error up again.
  QCOMPARE(answerer.seen().size(), std::size_t{1});

  // Still asks; then writes nothing and says where the file could not be found.
  ClickMenuBar(form, Action(form, "CG1"));
  QTRY_COMPARE(answerer.seen().size(), std::size_t{3});
  QCOMPARE(answerer.seen()[1].title, Q(ui::kConfirmCaption));
  QVERIFY(answerer.seen()[1].main_window_shown);
  QCOMPARE(answerer.seen()[2].text.section(QLatin1Char('\n'), 0, 0),
           QStringLiteral("ＣＧデータファイルの場所がわかりません"));
  QVERIFY2(ReadFile(prefix.CgFile()) == kOldContent, "the file was changed");
  QVERIFY(form.isVisible());
}

void WindowTest::openIsGreyedAndDoesNothing() {
  GamePrefix prefix;
  auto form = OpenGameWindow(prefix);
  ModalAnswerer answerer;
  QAction* open = Action(*form, "Open1");
  // The spy counts both attempts below, the click in the opened menu and the direct trigger(). A
  // disabled action emits nothing for either.
  QSignalSpy triggered(open, &QAction::triggered);

  QVERIFY(!open->isEnabled());
  QVERIFY(open->isVisible());
  ClickFileMenuItem(*form, open);
  open->trigger();
  QTest::qWait(50);

  QCOMPARE(triggered.count(), 0);
  QVERIFY(answerer.seen().empty());
  QVERIFY(form->isVisible());
  QVERIFY2(ReadFile(prefix.CgFile()) == kOldContent, "the file was changed");
}

void WindowTest::programEnds_data() {
  QTest::addColumn<bool>("by_menu");
  QTest::newRow("終了") << true;
  QTest::newRow("window closed") << false;
}

void WindowTest::programEnds() {
  QFETCH(bool, by_menu);
  GamePrefix prefix;
  auto form = OpenGameWindow(prefix);
  ModalAnswerer answerer;

  // Queued before exec() starts, so it runs from inside the main loop, where the program's end can
  // be seen as exec() returning.
  QTimer::singleShot(0, form.get(), [&] {
    if (by_menu) {
      ClickFileMenuItem(*form, Action(*form, "Exit1"));
    } else {
      form->close();
    }
  });
  // If the program does not end by itself, this stops the loop after 5 seconds with 99, so the
  // comparison with 0 fails instead of the test hanging.
  QTimer::singleShot(5000, qApp, [] { QCoreApplication::exit(99); });
  QCOMPARE(QApplication::exec(), 0);
  QVERIFY(!form->isVisible());
  QVERIFY(answerer.seen().empty());
  QVERIFY2(ReadFile(prefix.CgFile()) == kOldContent, "the file was changed");
}

void WindowTest::boxButtonsFollowTheDesktopLanguage() {
  GamePrefix prefix;
  auto form = OpenGameWindow(prefix);
  ModalAnswerer answerer({ModalAnswerer::Click(QMessageBox::Cancel)});

  ClickMenuBar(*form, Action(*form, "CG1"));

  // Checked without waiting: the click returns only when the box has been answered. Cancel is the
  // answer, so nothing is written.
  QCOMPARE(answerer.seen().size(), std::size_t{1});
  const QStringList& texts = answerer.seen()[0].button_texts;
  if (QLocale().language() == QLocale::Japanese) {
    QCOMPARE(texts, (QStringList{QStringLiteral("OK"), QStringLiteral("キャンセル")}));
  } else {
    QCOMPARE(texts, (QStringList{QStringLiteral("OK"), QStringLiteral("Cancel")}));
  }
}

void WindowTest::drawingScalesWithTheScreen() {
  GamePrefix prefix;
  auto form = OpenGameWindow(prefix);
  const qreal scale = form->devicePixelRatioF();
  const QImage image = form->grab().toImage();
  // The window's size is in logical pixels and the grabbed image's in device pixels: at a scale of
  // 2 the image is twice as wide and twice as high.
  QCOMPARE(image.size(), form->size() * scale);

  // The rule: one logical pixel of black across the client area's top.
  const int rule_top = qRound(form->centralWidget()->y() * scale);
  // One row at a scale of 1, two at 2. Every seventh pixel of each row is looked at, and the row
  // just below must be light, so a rule drawn too thick fails as well.
  const int rule_rows = qRound(scale);
  for (int row = rule_top; row < rule_top + rule_rows; ++row) {
    for (int x = 0; x < image.width(); x += 7) {
      QVERIFY2(qGray(image.pixel(x, row)) < 64, qPrintable(QStringLiteral("%1,%2").arg(x).arg(row)));
    }
  }
  QVERIFY(qGray(image.pixel(image.width() / 2, rule_top + rule_rows)) > 128);

  // Each label's ink spans about its text's scaled width.
  for (const char* name : {"Label1", "Label2"}) {
    auto* label = Child<QLabel>(*form, name);
    const QRect place(label->mapTo(form.get(), QPoint(0, 0)) * scale, label->size() * scale);
    // The bounds start crossed over, so a label without ink cannot pass. For Label1 at a scale of
    // 1 they stay at left 211 and right 24, which gives a width of -186.
    int left = place.right(), right = place.left(), dark = 0;
    for (int y = place.top(); y <= place.bottom(); ++y) {
      for (int x = place.left(); x <= place.right(); ++x) {
        if (qGray(image.pixel(x, y)) < 96) {
          ++dark;
          left = std::min(left, x);
          right = std::max(right, x);
        }
      }
    }
    const qreal expected = label->fontMetrics().horizontalAdvance(label->text()) * scale;
    // The ink may be up to 15 percent narrower than the text's advance, as full-width punctuation
    // leaves blank room at the ends, and at most one logical pixel wider.
    QVERIFY2(right - left + 1 > expected * 0.85 && right - left + 1 <= expected + scale,
             qPrintable(QStringLiteral("%1: ink %2 px, text %3 px").arg(QLatin1String(name)).arg(right - left + 1).arg(expected)));
    // The share of dark pixels tells text from the two ways it can go wrong while still having a
    // plausible width: a few stray dots, or a filled block.
    const double density = double(dark) / (place.width() * place.height());
    QVERIFY2(density > 0.08 && density < 0.6, qPrintable(QString::number(density)));
  }
}

void WindowTest::textAndRuleFollowThePalette_data() {
  QTest::addColumn<bool>("dark_at_start");
  QTest::addColumn<bool>("dark_once_open");
  QTest::newRow("default palette") << false << false;
  QTest::newRow("dark palette from the start") << true << true;
  QTest::newRow("dark palette set while open") << false << true;
  QTest::newRow("default palette set back while open") << true << false;
}

void WindowTest::textAndRuleFollowThePalette() {
  QFETCH(bool, dark_at_start);
  QFETCH(bool, dark_once_open);
  const QPalette original = QApplication::palette();
  const auto restore = qScopeGuard([&] { QApplication::setPalette(original); });
  if (dark_at_start) QApplication::setPalette(DarkPalette());
  GamePrefix prefix;
  auto form = OpenGameWindow(prefix);
  QApplication::setPalette(dark_once_open ? DarkPalette() : original);
  QCoreApplication::processEvents();

  const auto seen = ui::testing::ReadClientColours(form->grab().toImage(), *form);
  const QString faults = ui::testing::ReadabilityFaults(seen, QApplication::palette());
  QVERIFY2(faults.isEmpty(), qPrintable(faults));
  // Qt's default palette draws them as the layout has them: black.
  if (!dark_once_open) QCOMPARE(seen.labels[0], QColor(Qt::black));
}

// The boxes' Japanese in the window's face, at the size and weight the
// desktop gives boxes: the desktop's own family may fall back to another
// CJK font than the window's.
void WindowTest::boxesTakeTheWindowsFamilyInTheDesktopsSize() {
  GamePrefix prefix;
  prefix.SetDefaultValue("@=dword:00000007");
  ModalAnswerer answerer({ModalAnswerer::Click(QMessageBox::Ok),
                          ModalAnswerer::Click(QMessageBox::Cancel)});
  TForm1 form("nepriedit");  // the registry's error box
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  ClickMenuBar(form, Action(form, "CG1"));  // the confirmation
  QTRY_COMPARE(answerer.seen().size(), std::size_t{2});

  const QString window_family = QFontInfo(Child<QLabel>(form, "Label1")->font()).family();
  const QFontInfo desktop(QApplication::font("QMessageBox"));
  for (const SeenBox& box : answerer.seen()) {
    const QFontInfo drawn(box.text_font);
    QCOMPARE(drawn.family(), window_family);
    QCOMPARE(drawn.pixelSize(), desktop.pixelSize());
    QCOMPARE(drawn.bold(), desktop.bold());
  }
}

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  PrepareApplication(app);
  WindowTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "window_test.moc"
