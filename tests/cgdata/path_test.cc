// Composition of the CG data file's path and the code page it is kept in.
#include <gtest/gtest.h>

#include <string>

#include "cgdata/cgdata.h"
#include "cgdata/platform/codepage.h"

namespace {

using cgdata::PathProblem;

// Checks how a folder in code page 932 is joined with the CG file's name into a path, along with
// the conversions between UTF-16, code page 932 and UTF-8. Expected paths are built as bytes from
// the file name constant, and Cp932 encodes the Japanese folder names. When a conversion fails,
// that helper records a test failure and returns an empty string, so the calling test still runs
// to its end.
std::string Cp932(std::u16string_view text) {
  const auto bytes = cgdata::Utf16ToCp932(text);
  EXPECT_TRUE(bytes.has_value());
  return bytes.value_or("");
}

TEST(Codepage, FileNameConstantIsTheNameInCodePage932) {
  EXPECT_EQ(Cp932(u"ネプリコCG.QRX"), cgdata::kCgFileNameCp932);
  // Four full-width characters at two bytes each plus the six of "CG.QRX" make 14.
  EXPECT_EQ(cgdata::kCgFileNameCp932.size(), 14u);
  EXPECT_EQ(cgdata::Cp932ToUtf8(cgdata::kCgFileNameCp932), std::string(cgdata::kCgFileName));
}

TEST(Codepage, ConvertsExactlyOrNotAtAll) {
  struct Case {
    std::u16string text;
    std::optional<std::string> cp932;
  };
  const Case cases[] = {
      {u"C:\\Game\\", "C:\\Game\\"},
      {u"ソ表", "\x83\x5C\x95\x5C"},  // trail bytes 0x5C
      {u"ｹﾞｰﾑ", "\xB9\xDE\xB0\xD1"},   // half-width katakana are single bytes
      {u"～", "\x81\x60"},
      {u"¥", std::nullopt},  // converters fit it to a backslash
      {u"〜", std::nullopt},  // fitted to ～
      {u"é", std::nullopt},
      {u"\U0001F600", std::nullopt},
      {u"", ""},
  };
  for (const Case& c : cases) {
    // Compares optionals, so a refused text (nullopt) stays distinct from the empty text, which
    // converts to an empty string.
    EXPECT_EQ(cgdata::Utf16ToCp932(c.text), c.cp932);
  }
  EXPECT_EQ(cgdata::Cp932ToUtf8("\x83"), std::nullopt);  // a lead byte alone
}

TEST(ComposeCgFilePath, JoinsFolderAndFileNameWithOneSeparator) {
  const std::string name(cgdata::kCgFileNameCp932);
  struct Case {
    std::string folder;
    std::string path;
  };
  // ソ ends in byte 0x5C, the same as a backslash, yet the path must still gain a separator after
  // it.
  const Case cases[] = {
      {"C:\\Game\\", "C:\\Game\\" + name},
      {"C:\\Game", "C:\\Game\\" + name},
      {"C:/Game/", "C:/Game/" + name},
      {"", name},
      {Cp932(u"C:\\ゲーム\\ソ"), Cp932(u"C:\\ゲーム\\ソ\\") + name},
      {Cp932(u"C:\\ゲーム\\表\\"), Cp932(u"C:\\ゲーム\\表\\") + name},
      {"%GAMEDIR%\\", "%GAMEDIR%\\" + name},
  };
  for (const Case& c : cases) {
    const cgdata::CgFilePath path = cgdata::ComposeCgFilePath(c.folder);
    EXPECT_TRUE(path.usable()) << c.folder;
    EXPECT_EQ(path.bytes(), c.path) << c.folder;
  }
}

TEST(ComposeCgFilePath, NeverUsesAPathOver255Bytes) {
  // "C:\" + folder + "\" + 14-byte name; full-width characters count twice.
  const std::string fits = "C:\\" + std::string(255 - 3 - 1 - 14, 'a') + "\\";
  const cgdata::CgFilePath at_limit = cgdata::ComposeCgFilePath(fits);
  EXPECT_TRUE(at_limit.usable());
  EXPECT_EQ(at_limit.bytes().size(), 255u);

  // One byte over: 3 + 238 + 1 for the added separator + 14 = 256.
  const cgdata::CgFilePath over = cgdata::ComposeCgFilePath("C:\\" + std::string(238, 'a'));
  EXPECT_EQ(over.problem(), PathProblem::kTooLong);
  EXPECT_TRUE(over.bytes().empty());

  std::u16string wide = u"C:\\";
  while (wide.size() < 3 + 119) wide += u'ゲ';  // 238 bytes of folder name
  // Also 256 bytes, though only 133 characters, so a limit counted in characters would let it
  // pass.
  const cgdata::CgFilePath wide_over = cgdata::ComposeCgFilePath(Cp932(wide));
  EXPECT_EQ(wide_over.problem(), PathProblem::kTooLong);
  EXPECT_FALSE(wide_over.shown().empty());
}

TEST(CgFilePath, EmptyAndRawForms) {
  EXPECT_EQ(cgdata::CgFilePath().problem(), PathProblem::kEmpty);
  EXPECT_FALSE(cgdata::CgFilePath().usable());
  // The explicit length keeps the NUL and the "b", since a plain literal would end at "a".
  EXPECT_EQ(cgdata::CgFilePath(std::string("a\0b", 3)).problem(), PathProblem::kNotInCodePage);
  EXPECT_EQ(cgdata::CgFilePath(std::string(256, 'a')).problem(), PathProblem::kTooLong);
  const cgdata::CgFilePath path(std::string(cgdata::kCgFileNameCp932));
  EXPECT_TRUE(path.usable());
  EXPECT_EQ(path.shown(), std::string(cgdata::kCgFileName));
}

}  // namespace
