#include "cgdata/platform/linux/wine_path.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cwctype>

#include "cgdata/unicode.h"
#include "tests/support/temp_prefix.h"

namespace {

namespace fs = std::filesystem;
using cgdata::testing::TempPrefix;
using cgdata::testing::WriteFile;
using cgdata::wine::MappedPath;
using Status = MappedPath::Status;

class WinePathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(prefix_.drive_c() / "Game" / "ネプリコCG.QRX", "x");
    WriteFile(prefix_.drive_c() / "Program Files" / "Bramblyne" / "save.dat", "x");
    fs::create_directories(cwd_);
  }
  MappedPath Map(std::string_view windows_path) {
    return cgdata::wine::MapWindowsPath(windows_path, cgdata::wine::HoldFolder(prefix_.root()),
                                        cgdata::wine::HoldFolder(cwd_));
  }

  TempPrefix prefix_;
  fs::path cwd_ = prefix_.root() / "cwd";
};

TEST_F(WinePathTest, MapsDrivesAndMatchesNamesIgnoringCase) {
  const fs::path game = fs::canonical(prefix_.drive_c() / "Game" / "ネプリコCG.QRX");
  struct Case {
    const char* windows;
    fs::path unix;
  };
  const Case cases[] = {
      {"C:\\Game\\ネプリコCG.QRX", game},
      {"c:/game/ネプリコcg.qrx", game},
      {"C:\\GAME\\\\ネプリコCG.QRX", game},
      {"C:\\Game\\.\\..\\Game\\ネプリコCG.QRX", game},
      {"C:\\..\\..\\Game\\ネプリコCG.QRX", game},  // ".." stops at the drive's root
      {"C:Game\\ネプリコCG.QRX", game},
      {"Ｃ:\\x", {}},  // not a drive letter: relative to the current folder
      {"C:\\PROGRAM FILES\\bramblyne\\SAVE.DAT",
       fs::canonical(prefix_.drive_c() / "Program Files" / "Bramblyne" / "save.dat")},
  };
  for (const Case& c : cases) {
    const MappedPath mapped = Map(c.windows);
    if (c.unix.empty()) {
      EXPECT_EQ(mapped.status, Status::kMissing) << c.windows;
      continue;
    }
    EXPECT_EQ(mapped.status, Status::kFound) << c.windows;
    EXPECT_EQ(mapped.unix_path, c.unix) << c.windows;
  }
}

TEST_F(WinePathTest, ZDriveIsTheUnixRootAndBareNamesAreRelative) {
  WriteFile(cwd_ / "ネプリコCG.QRX", "x");
  const MappedPath bare = Map("ネプリコCG.QRX");
  EXPECT_EQ(bare.status, Status::kFound);
  EXPECT_EQ(bare.unix_path, cwd_ / "ネプリコCG.QRX");

  const std::string z = "Z:" + (cwd_ / "ネプリコCG.QRX").string();
  const MappedPath through_z = Map(z);
  EXPECT_EQ(through_z.status, Status::kFound);
  EXPECT_EQ(through_z.unix_path, cwd_ / "ネプリコCG.QRX");
}

TEST_F(WinePathTest, MissingPartsAndFormsThatAreNeverOpened) {
  using namespace std::string_view_literals;
  using cgdata::PathProblem;
  struct Case {
    std::string_view windows;
    Status status;
    PathProblem problem;  // kNone: a missing component
  };
  const Case cases[] = {
      {"C:\\Game\\none.QRX", Status::kMissing, PathProblem::kNone},
      // The system would see only "C:\Game".
      {"C:\\Game\0\\x"sv, Status::kUnusable, PathProblem::kNul},
      {"C:\\NoSuchFolder\\ネプリコCG.QRX", Status::kMissing, PathProblem::kNone},
      // No dosdevices link.
      {"D:\\Game\\ネプリコCG.QRX", Status::kMissing, PathProblem::kNoSuchDrive},
      {"\\\\server\\share\\ネプリコCG.QRX", Status::kUnusable, PathProblem::kNetwork},
      {"//server/share/ネプリコCG.QRX", Status::kUnusable, PathProblem::kNetwork},
      {"\\\\.\\PhysicalDrive0", Status::kUnusable, PathProblem::kDevice},
      {"\\\\?\\C:\\Game\\ネプリコCG.QRX", Status::kUnusable, PathProblem::kDevice},
      {"\\Game\\ネプリコCG.QRX", Status::kUnusable, PathProblem::kNoDrive},
  };
  for (const Case& c : cases) {
    const MappedPath mapped = Map(c.windows);
    EXPECT_EQ(mapped.status, c.status) << c.windows;
    EXPECT_EQ(mapped.problem, c.problem) << c.windows;
  }
  EXPECT_EQ(Map("d:\\x").drive, 'D');
  EXPECT_EQ(Map("C:\\NoSuchFolder\\x").unix_path,
            fs::canonical(prefix_.drive_c()) / "NoSuchFolder" / "x");
}

TEST_F(WinePathTest, FindsAFolderWhateverScriptItsCaseIsIn) {
  // Roman numerals, circled letters, Armenian, Georgian Mkhedruli and
  // Cherokee fold too, and the process's locale (C here) is no matter.
  for (const char* folder : {"ⅱ", "ⓝⓔⓟⓡⓘ", "ճ", "ⴀ", "ꭰ"}) {
    WriteFile(prefix_.drive_c() / folder / "ネプリコCG.QRX", "x");
  }
  struct Case {
    const char* windows;
    const char* on_disk;
  };
  const Case cases[] = {
      {"C:\\Ⅱ\\ネプリコCG.QRX", "ⅱ"},
      {"C:\\ⓃⒺⓅⓇⒾ\\ネプリコCG.QRX", "ⓝⓔⓟⓡⓘ"},
      {"C:\\Ճ\\ネプリコCG.QRX", "ճ"},
      {"C:\\Ⴀ\\ネプリコCG.QRX", "ⴀ"},
      {"C:\\Ꭰ\\ネプリコCG.QRX", "ꭰ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.windows);
    const MappedPath mapped = Map(c.windows);
    EXPECT_EQ(mapped.status, Status::kFound);
    EXPECT_EQ(mapped.unix_path, fs::canonical(prefix_.drive_c() / c.on_disk / "ネプリコCG.QRX"));
  }
}

// Each name as Wine 8.0 took it: a program under it opened these names in a
// prefix laid out so, and read which folder's file it got. A component
// before a separator loses its one last dot, the name's end all its dots
// and spaces; spaces before a separator stay. Wine's lookup refuses a ".."
// left of "...", and characters no Windows name has.
TEST_F(WinePathTest, TrailingDotsAndSpacesGoAsWineTakesThemOff) {
  for (const char* folder : {"Game.", "Game ", "Game..", "Game. ", "G*", "G?", "G\"", "G|", "G<", "G>", "G\x01"}) {
    WriteFile(prefix_.drive_c() / folder / "ネプリコCG.QRX", "x");
  }
  using cgdata::PathProblem;
  struct Case {
    const char* windows;
    const char* folder;  // nullptr: refused as Wine refuses the name
  };
  const Case cases[] = {
      {"C:\\Game.\\ネプリコCG.QRX", "Game"},
      {"C:\\gAME.\\ネプリコcg.qrx", "Game"},
      {"C:\\Game \\ネプリコCG.QRX", "Game "},
      {"C:\\Game..\\ネプリコCG.QRX", "Game."},
      {"C:\\Game...\\ネプリコCG.QRX", "Game.."},
      {"C:\\Game. \\ネプリコCG.QRX", "Game. "},
      {"C:\\Game .\\ネプリコCG.QRX", "Game "},
      {"C:\\Game. .\\ネプリコCG.QRX", "Game. "},
      {"C:\\Game.\\.\\ネプリコCG.QRX", "Game"},
      {"C:\\Game\\x.\\..\\ネプリコCG.QRX", "Game"},
      {"C:\\Game\\x \\..\\ネプリコCG.QRX", "Game"},
      {"C:/Game./ネプリコCG.QRX", "Game"},
      {"C:\\Game\\ネプリコCG.QRX.", "Game"},
      {"C:\\Game\\ネプリコCG.QRX. .", "Game"},
      {"C:\\Game\\ネプリコCG.QRX  ", "Game"},
      {"C:\\...\\ネプリコCG.QRX", nullptr},
      {"C:\\G*\\ネプリコCG.QRX", nullptr},
      {"C:\\G?\\ネプリコCG.QRX", nullptr},
      {"C:\\G\"\\ネプリコCG.QRX", nullptr},
      {"C:\\G|\\ネプリコCG.QRX", nullptr},
      {"C:\\G<\\ネプリコCG.QRX", nullptr},
      {"C:\\G>\\ネプリコCG.QRX", nullptr},
      {"C:\\G\x01\\ネプリコCG.QRX", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.windows);
    const MappedPath mapped = Map(c.windows);
    if (!c.folder) {
      EXPECT_EQ(mapped.status, Status::kUnusable);
      EXPECT_EQ(mapped.problem, PathProblem::kInvalidName);
      continue;
    }
    EXPECT_EQ(mapped.status, Status::kFound);
    EXPECT_EQ(mapped.unix_path, fs::canonical(prefix_.drive_c() / c.folder / "ネプリコCG.QRX"));
  }
}

// Links are followed as far as the kernel follows them: 40 in one lookup,
// the drive's own link among them; one more is a loop.
TEST_F(WinePathTest, FortyLinksAreFollowedAndNoMore) {
  const fs::path game = prefix_.drive_c() / "Game";
  for (int i = 1; i <= 40; ++i) {
    fs::create_symlink(i == 40 ? "ネプリコCG.QRX" : "l" + std::to_string(i + 1), game / ("l" + std::to_string(i)));
  }
  EXPECT_EQ(Map("C:\\Game\\l2").status, Status::kFound);  // c: and 39
  const MappedPath one_more = Map("C:\\Game\\l1");
  EXPECT_EQ(one_more.status, Status::kFailed);
  EXPECT_EQ(one_more.error, ELOOP);
  fs::create_symlink("loop", game / "loop");
  EXPECT_EQ(Map("C:\\Game\\loop").error, ELOOP);
}

// The table built into the program against the C library's own mapping for
// every UTF-16 unit, as Wine folds a name: unit by unit, within the plane.
TEST(NamesEqualIgnoringCase, FoldsEveryUnitAsTheUnicodeDataSays) {
  const std::string previous = std::setlocale(LC_CTYPE, nullptr);
  ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  int mismatches = 0;
  for (char32_t c = 1; c <= 0xFFFF && mismatches < 10; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    char32_t upper = static_cast<char32_t>(std::towupper(static_cast<wint_t>(c)));
    if (upper > 0xFFFF || (upper >= 0xD800 && upper <= 0xDFFF)) upper = c;
    if (c >= 0x80 && upper < 0x80) upper = c;  // Wine keeps U+0131 and U+017F
    std::string a, b, other;
    cgdata::AppendUtf8(a, c);
    cgdata::AppendUtf8(b, upper);
    // Equal to its upper case, and unequal to a character that is neither.
    const char32_t unrelated = c == U'x' || upper == U'X' ? U'y' : U'x';
    cgdata::AppendUtf8(other, unrelated);
    if (!cgdata::wine::NamesEqualIgnoringCase(a, b) || cgdata::wine::NamesEqualIgnoringCase(a, other)) {
      ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(c);
      ++mismatches;
    }
  }
  std::setlocale(LC_CTYPE, previous.c_str());
}

TEST(NamesEqualIgnoringCase, FoldsTheScriptsWindowsFolds) {
  EXPECT_TRUE(cgdata::wine::NamesEqualIgnoringCase("Game", "gAME"));
  EXPECT_TRUE(cgdata::wine::NamesEqualIgnoringCase("ＧＡＭＥ", "ｇａｍｅ"));
  EXPECT_TRUE(cgdata::wine::NamesEqualIgnoringCase("Éte", "éTE"));
  EXPECT_TRUE(cgdata::wine::NamesEqualIgnoringCase("ИГРА", "игра"));
  EXPECT_FALSE(cgdata::wine::NamesEqualIgnoringCase("ネプリコ", "ﾈﾌﾟﾘｺ"));
  EXPECT_FALSE(cgdata::wine::NamesEqualIgnoringCase("Game", "Games"));
  EXPECT_FALSE(cgdata::wine::NamesEqualIgnoringCase("\xff", "\xfe"));
  // Nothing beyond ASCII folds onto it, though the Unicode data maps these
  // two there (Wine 8, both in file names and in registry keys).
  EXPECT_FALSE(cgdata::wine::NamesEqualIgnoringCase("ſx", "SX"));
  EXPECT_FALSE(cgdata::wine::NamesEqualIgnoringCase("ıy", "IY"));
  EXPECT_FALSE(cgdata::wine::NamesEqualIgnoringCase("ıy", "iy"));
  // Beyond the plane Wine compares surrogates, which have no case.
  EXPECT_FALSE(cgdata::wine::NamesEqualIgnoringCase("𐐨", "𐐀"));
}

}  // namespace
