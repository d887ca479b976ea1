// Code page 932 through the system converter, as Wine provides it: exact
// or nothing, and the same choices as Windows' own table where code page
// 932 departs from plain Shift-JIS.
#include <gtest/gtest.h>

#include <string>

#include "cgdata/platform/codepage.h"

namespace {

using cgdata::Cp932ToUtf16;
using cgdata::Cp932ToUtf8;
using cgdata::Utf16ToCp932;

struct Pair {
  std::u16string text;
  std::string cp932;
};

TEST(Cp932Win32, ConvertsBothWaysWhereTheMappingIsExact) {
  const Pair pairs[] = {
      {u"", ""},
      {u"C:\\Game\\", "C:\\Game\\"},
      {u"ネプリコCG.QRX", "\x83\x6c\x83\x76\x83\x8a\x83\x52" "CG.QRX"},
      {u"ソ", "\x83\x5c"},  // trail byte 0x5C
      {u"ｱ", "\xb1"},       // half-width katakana, one byte
      // Where code page 932 differs from JIS X 0208 Shift-JIS: the
      // full-width forms are the ones with a code.
      {u"～", "\x81\x60"},
      {u"∥", "\x81\x61"},
      {u"－", "\x81\x7c"},
      {u"￠", "\x81\x91"},
      {u"￡", "\x81\x92"},
      {u"￢", "\x81\xca"},
      {u"―", "\x81\x5c"},
      {u"①", "\x87\x40"},  // NEC row 13
  };
  for (const Pair& pair : pairs) {
    EXPECT_EQ(Utf16ToCp932(pair.text), pair.cp932) << pair.cp932;
    EXPECT_EQ(Cp932ToUtf16(pair.cp932), pair.text) << pair.cp932;
  }
  EXPECT_EQ(Cp932ToUtf8("\x83\x6c\x83\x76\x83\x8a\x83\x52" "CG.QRX"), "ネプリコCG.QRX");
}

TEST(Cp932Win32, RefusesLookAlikes) {
  // Each has a best fit in code page 932 that would name another folder.
  const std::u16string refused[] = {
      u"¥",  u"C:\\Game¥\\", u"〜", u"‖", u"−", u"¢", u"£", u"¬", u"—",
      u"é",  u"Café",        u"한", u"😀", std::u16string(1, u'\xD800'),
  };
  for (const std::u16string& text : refused) {
    EXPECT_EQ(Utf16ToCp932(text), std::nullopt)
        << "U+" << std::hex << static_cast<unsigned>(text.back());
  }
}

TEST(Cp932Win32, DuplicateCodesComeBackAsWindowsWritesThem) {
  // NEC-selected IBM extensions read as the same characters as the IBM
  // extensions, and are written in the IBM form, as Windows does.
  EXPECT_EQ(Cp932ToUtf16("\xed\x40"), u"纊");
  EXPECT_EQ(Utf16ToCp932(u"纊"), "\xfa\x5c");
  // ≒ is in both JIS row 2 and NEC row 13; Windows writes row 2.
  EXPECT_EQ(Cp932ToUtf16("\x87\x90"), u"≒");
  EXPECT_EQ(Utf16ToCp932(u"≒"), "\x81\xe0");
}

TEST(Cp932Win32, RefusesBytesThatAreNoCharacter) {
  for (const std::string bytes : {"\x83", "C:\\\x83", "\x83\x20", "\x81\x7f"}) {
    EXPECT_EQ(Cp932ToUtf16(bytes), std::nullopt) << bytes;
    EXPECT_EQ(Cp932ToUtf8(bytes), std::nullopt) << bytes;
  }
}

}  // namespace
