#include "cgdata/unicode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(UnicodeTest, AppendUtf8UsesTheShortestFormAtEveryLength) {
  struct Case {
    char32_t code_point;
    std::string utf8;
  };
  const Case cases[] = {
      {U'\0', std::string(1, '\0')},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0x30CD, "\xE3\x83\x8D"},  // ネ
      {0xD800, "\xED\xA0\x80"},  // a lone surrogate keeps its three bytes
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const Case& c : cases) {
    std::string out = "x";
    cgdata::AppendUtf8(out, c.code_point);
    EXPECT_EQ(out, "x" + c.utf8) << std::hex << static_cast<unsigned>(c.code_point);
  }
}

TEST(UnicodeTest, Utf16ToUtf8LossyJoinsPairsAndReplacesLoneSurrogates) {
  struct Case {
    std::u16string utf16;
    std::string utf8;
  };
  const Case cases[] = {
      {u"", ""},
      {u"C:\\ゲーム\\", "C:\\\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0\\"},
      {u"\U00020BB7", "\xF0\xA0\xAE\xB7"},                        // 𠮷, a pair
      {std::u16string{0xD842, u'a'}, "\xEF\xBF\xBD" "a"},         // high, then no low
      {std::u16string{u'a', 0xD842}, "a\xEF\xBF\xBD"},            // high at the end
      {std::u16string{0xDFB7, 0xD842}, "\xEF\xBF\xBD\xEF\xBF\xBD"},  // low before high
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cgdata::Utf16ToUtf8Lossy(c.utf16), c.utf8);
  }
}

TEST(UnicodeTest, NextCodePointTakesBrokenSequencesOneByteAtATime) {
  struct Case {
    std::string text;
    std::vector<char32_t> code_points;
  };
  const Case cases[] = {
      {"aé", {U'a', 0xE9}},
      {"\xE3\x83\x8D\xF0\xA0\xAE\xB7", {0x30CD, 0x20BB7}},
      {"\x80", {0x110080}},                       // a trail byte alone
      {"\xE3\x83", {0x1100E3, 0x110083}},         // cut short
      {"\xE3" "a\x8D", {0x1100E3, U'a', 0x11008D}},  // a lead byte without its trail
      {"\xFF", {0x1100FF}},
      // One form for each code point: the others are bytes.
      {"\xC1\x87", {0x1100C1, 0x110087}},                   // "G", overlong
      {"\xE0\x81\x87", {0x1100E0, 0x110081, 0x110087}},      // "G", overlong in three
      {"\xED\xA0\x80", {0x1100ED, 0x1100A0, 0x110080}},      // a surrogate
      {"\xF4\x90\x80\x80", {0x1100F4, 0x110090, 0x110080, 0x110080}},  // past U+10FFFF
  };
  for (const Case& c : cases) {
    std::vector<char32_t> got;
    for (std::size_t i = 0; i < c.text.size();) got.push_back(cgdata::NextCodePoint(c.text, i));
    EXPECT_EQ(got, c.code_points) << c.text;
  }
}

TEST(UnicodeTest, LastCodePointDecodesTheLastCharacter) {
  struct Case {
    std::string text;
    char32_t last;
  };
  const Case cases[] = {
      {"", 0},
      {"a.", U'.'},
      {"です", 0x3059},
      {"x\xF0\xA0\xAE\xB7", 0x20BB7},
      {"\xEF\xBE\x83", 0xFF83},  // ﾃ, half-width
      {"\x80\x80", 0x80},        // trail bytes only: the first byte stands for itself
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cgdata::LastCodePoint(c.text), c.last) << c.text;
  }
}

}  // namespace
