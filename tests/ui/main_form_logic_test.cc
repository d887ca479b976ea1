#include "ui/main_form_logic.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/ui/game_folder.h"

namespace {

using cgdata::testing::ReadFile;
using cgdata::testing::WriteFile;

TEST(ApplicationTitleTest, DropsFolderAndExtensionAndLowersAllButTheFirst) {
  struct Case {
    const char* path;
    const char* title;
  };
  const Case cases[] = {
      {"/usr/bin/nepriedit", "nepriedit"},
      {"C:\\Program Files\\NepriEdit\\NEPRIEDIT.EXE", "Nepriedit"},
      {"C:\\Tools\\NepriEdit.exe", "Nepriedit"},
      {"relative/Dir.With.Dots/App.Name.exe", "App.name"},
      {"nepriedit", "nepriedit"},
      {"./x", "x"},
      // Only ASCII letters have a small form here; others stay as written.
      {"/opt/ネプリ/ＡBC.exe", "Ａbc"},
      {"/home/u/.hidden", ".hidden"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ui::ApplicationTitle(c.path), c.title) << c.path;
  }
}

TEST(StandardErrorTextTest, AddsAFullStopAfterCharactersThatSortAfterIt) {
  struct Case {
    const char* message;
    const char* text;
  };
  const Case cases[] = {
      // The registry errors as they reach the box.
      {"'' のﾃﾞｰﾀ型が不正です", "'' のﾃﾞｰﾀ型が不正です."},
      {"'' の取得に失敗しました", "'' の取得に失敗しました."},
      {"Disk full", "Disk full."},
      {"done.", "done."},
      {"Why?", "Why?."},
      {"1/2", "1/2."},
      {"a-", "a-"},
      {"(x)", "(x)"},
      {"ends in space ", "ends in space "},
      {"", ""},
      // Full-width and half-width katakana, and a four-byte character.
      {"。", "。."},
      {"ﾃ", "ﾃ."},
      {"𠮷", "𠮷."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ui::StandardErrorText(c.message), c.text) << c.message;
  }
}

// Records what the logic asks of the window and answers Confirm as told.
class FakeShell : public ui::Shell {
 public:
  struct Box {
    std::string title;
    std::string text;
  };

  bool answer = true;
  std::vector<Box> confirmations;
  std::vector<Box> errors;
  int closes = 0;

  // What was asked of the window, in order; a busy cursor is shown with
  // the content the watched file had at that moment.
  std::vector<std::string> events;
  std::filesystem::path watched;

  bool Confirm(std::string_view text, std::string_view caption) override {
    confirmations.push_back({std::string(caption), std::string(text)});
    events.push_back("confirm");
    return answer;
  }
  void ShowError(std::string_view title, std::string_view text) override {
    errors.push_back({std::string(title), std::string(text)});
    events.push_back("error");
  }
  void CloseMainWindow() override { ++closes; }
  // How many error boxes had been shown when the search was reported, and
  // the registry error it was told of.
  std::vector<std::size_t> reports;
  std::optional<cgdata::ERegistryException> reported_error;
  void ReportSearch(const cgdata::GameSearch&,
                    const std::optional<cgdata::ERegistryException>& registry_error) override {
    reports.push_back(errors.size());
    reported_error = registry_error;
  }
  void SetBusy(bool busy) override {
    events.push_back((busy ? "busy:" : "idle:") + (watched.empty() ? "" : ReadFile(watched)));
  }
};

// The handlers over a registry in memory and a real folder, on both builds.
class MainFormLogicTest : public ::testing::Test {
 protected:
  std::filesystem::path CgFile() const { return game_.CgFile(); }

  ui::testing::GameFolder game_;
  FakeShell shell_;
  ui::MainFormLogic logic_{shell_, "nepriedit", game_};
};

TEST_F(MainFormLogicTest, OkWritesTheImageSilentlyAndEveryRunAsksAgain) {
  game_.RegisterFolder();
  const std::string old(1000, 'x');
  WriteFile(CgFile(), old);

  logic_.FormCreate();
  EXPECT_TRUE(shell_.errors.empty());
  EXPECT_EQ(logic_.path().shown(), game_.registered_utf8() + "ネプリコCG.QRX");

  logic_.CG1Click();
  logic_.CG1Click();
  ASSERT_EQ(shell_.confirmations.size(), 2u);
  EXPECT_EQ(shell_.confirmations[0].title, "確認");
  EXPECT_EQ(shell_.confirmations[0].text, "ＣＧをフル化しますか？");
  EXPECT_TRUE(shell_.errors.empty());
  const auto& image = cgdata::CgFullImageBytes();
  const std::string after = ReadFile(CgFile());
  EXPECT_TRUE(after == std::string(image.begin(), image.end()) +
                           old.substr(cgdata::kCgFullImageSize))
      << "the file does not hold the image followed by its old tail";
}

// The busy cursor covers the write and nothing else: neither box waits
// for the user under it.
TEST_F(MainFormLogicTest, TheCursorIsBusyForTheWriteOnly) {
  game_.RegisterFolder();
  logic_.FormCreate();
  shell_.watched = CgFile();
  const auto& image = cgdata::CgFullImageBytes();
  const std::string image_text(image.begin(), image.end());

  WriteFile(CgFile(), "old");
  logic_.CG1Click();
  EXPECT_EQ(shell_.events, (std::vector<std::string>{"confirm", "busy:old", "idle:" + image_text}));

  // A failure is shown after the cursor is back.
  shell_.events.clear();
  std::filesystem::remove(CgFile());
  shell_.watched.clear();
  logic_.CG1Click();
  EXPECT_EQ(shell_.events, (std::vector<std::string>{"confirm", "busy:", "idle:", "error"}));

  shell_.events.clear();
  shell_.answer = false;
  logic_.CG1Click();
  EXPECT_EQ(shell_.events, std::vector<std::string>{"confirm"});
}

TEST_F(MainFormLogicTest, CancelLeavesTheFileAlone) {
  game_.RegisterFolder();
  WriteFile(CgFile(), "old content");
  shell_.answer = false;

  logic_.FormCreate();
  logic_.CG1Click();
  EXPECT_EQ(shell_.confirmations.size(), 1u);
  EXPECT_TRUE(shell_.errors.empty());
  EXPECT_EQ(ReadFile(CgFile()), "old content");
  EXPECT_FALSE(std::filesystem::exists(CgFile().string() + ".bak"));
}

TEST_F(MainFormLogicTest, AFailedWriteIsReportedUnderTheApplicationTitle) {
  game_.RegisterFolder();
  logic_.FormCreate();

  logic_.CG1Click();
  ASSERT_EQ(shell_.errors.size(), 1u);
  EXPECT_EQ(shell_.errors[0].title, "nepriedit");
  EXPECT_EQ(shell_.errors[0].text.rfind("ＣＧデータファイルが見つかりません\n", 0), 0u)
      << shell_.errors[0].text;
  EXPECT_NE(shell_.errors[0].text.find(game_.CgFileShown()), std::string::npos)
      << shell_.errors[0].text;
  EXPECT_FALSE(std::filesystem::exists(CgFile()));
}

TEST_F(MainFormLogicTest, ARegistryErrorIsShownOnceAndLeavesThePathEmpty) {
  game_.Register(cgdata::kRegDword, {7, 0, 0, 0});
  WriteFile(CgFile(), "old content");

  logic_.FormCreate();
  ASSERT_EQ(shell_.errors.size(), 1u);
  EXPECT_EQ(shell_.errors[0].title, "nepriedit");
  EXPECT_EQ(shell_.errors[0].text, "'' のﾃﾞｰﾀ型が不正です.");
  // The search was reported once, before the box, with the error it shows.
  EXPECT_EQ(shell_.reports, std::vector<std::size_t>{0});
  ASSERT_TRUE(shell_.reported_error.has_value());
  EXPECT_EQ(shell_.reported_error->error(), cgdata::ERegistryException::Error::kBadType);
  EXPECT_TRUE(logic_.path().empty());

  // The window goes on working with the empty path: it asks, writes nothing
  // and says why.
  logic_.CG1Click();
  EXPECT_EQ(shell_.confirmations.size(), 1u);
  ASSERT_EQ(shell_.errors.size(), 2u);
  EXPECT_EQ(shell_.errors[1].text.rfind("ＣＧデータファイルの場所がわかりません", 0), 0u)
      << shell_.errors[1].text;
  EXPECT_EQ(ReadFile(CgFile()), "old content");
}

TEST_F(MainFormLogicTest, ExitClosesTheMainWindowWithoutAsking) {
  logic_.Exit1Click();
  EXPECT_EQ(shell_.closes, 1);
  EXPECT_TRUE(shell_.confirmations.empty());
  EXPECT_TRUE(shell_.errors.empty());
}

}  // namespace
