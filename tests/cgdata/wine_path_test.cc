#include "cgdata/platform/linux/wine_path.h"

#include <gtest/gtest.h>

#include "temp_prefix.h"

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
    return cgdata::wine::MapWindowsPath(windows_path, prefix_.root(), cwd_);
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
  struct Case {
    std::string_view windows;
    Status status;
  };
  const Case cases[] = {
      {"C:\\Game\\none.QRX", Status::kMissing},
      {"C:\\Game\0\\x"sv, Status::kUnusable},  // the system would see only "C:\Game"
      {"C:\\NoSuchFolder\\ネプリコCG.QRX", Status::kMissing},
      {"D:\\Game\\ネプリコCG.QRX", Status::kMissing},  // no dosdevices link
      {"\\\\server\\share\\ネプリコCG.QRX", Status::kUnusable},
      {"//server/share/ネプリコCG.QRX", Status::kUnusable},
      {"\\\\.\\PhysicalDrive0", Status::kUnusable},
      {"\\\\?\\C:\\Game\\ネプリコCG.QRX", Status::kUnusable},
      {"\\Game\\ネプリコCG.QRX", Status::kUnusable},
  };
  for (const Case& c : cases) {
    const MappedPath mapped = Map(c.windows);
    EXPECT_EQ(mapped.status, c.status) << c.windows;
    if (c.status == Status::kUnusable) {
      EXPECT_FALSE(mapped.reason.empty()) << c.windows;
    }
  }
  EXPECT_EQ(Map("C:\\NoSuchFolder\\x").unix_path,
            fs::canonical(prefix_.drive_c()) / "NoSuchFolder" / "x");
}

TEST(NamesEqualIgnoringCase, FoldsTheScriptsWindowsFolds) {
  EXPECT_TRUE(cgdata::wine::NamesEqualIgnoringCase("Game", "gAME"));
  EXPECT_TRUE(cgdata::wine::NamesEqualIgnoringCase("ＧＡＭＥ", "ｇａｍｅ"));
  EXPECT_TRUE(cgdata::wine::NamesEqualIgnoringCase("Éte", "éTE"));
  EXPECT_TRUE(cgdata::wine::NamesEqualIgnoringCase("ИГРА", "игра"));
  EXPECT_FALSE(cgdata::wine::NamesEqualIgnoringCase("ネプリコ", "ﾈﾌﾟﾘｺ"));
  EXPECT_FALSE(cgdata::wine::NamesEqualIgnoringCase("Game", "Games"));
  EXPECT_FALSE(cgdata::wine::NamesEqualIgnoringCase("\xff", "\xfe"));
}

}  // namespace
