// The user.reg reader: the registry cases as real Wine wrote them, and the
// parts of the format and its damage that Wine's own loader decides.
// Expectations marked "Wine 8" are what wineserver 8.0 gave through
// RegQueryValueExW for the same file.
#include "cgdata/platform/linux/user_reg.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "cgdata/cgdata.h"
#include "cgdata/find_game.h"
#include "cgdata/platform/game_places.h"
#include "cgdata/platform/linux/wine_prefix.h"
#include "tests/support/registry_case_check.h"
#include "tests/support/registry_cases.h"
#include "tests/support/temp_prefix.h"
#include "tests/support/user_reg_text.h"

namespace cgdata::testing {
namespace {

namespace fs = std::filesystem;
using wine::ReadDefaultValue;
using wine::UserRegRegistry;
using Outcome = RegistryQuery::Outcome;

// Buffers that split a file's lines anywhere, and one that holds its lines
// whole.
constexpr std::size_t kBuffers[] = {1, 7, 4096};

const fs::path kFixtures = fs::path(NEPRI_FIXTURES) / "user_reg";
const std::string kHeader = UserRegHeader() + "\n";
constexpr std::string_view kKeyLine = kGameKeyLine;

RegistryQuery Read(std::string_view file, std::string_view key = kGameKey) {
  std::istringstream in{std::string(file)};
  return ReadDefaultValue(in, key);
}

// A file with the game's key holding these value lines.
RegistryQuery ReadGameValues(std::string_view values) {
  return Read(std::string(kHeader) + std::string(kKeyLine) + std::string(values));
}

std::vector<std::uint8_t> Bytes(std::initializer_list<int> bytes) {
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

void ExpectValue(const RegistryQuery& q, std::uint32_t type, const std::vector<std::uint8_t>& data) {
  EXPECT_EQ(q.outcome, Outcome::kValue);
  EXPECT_EQ(q.type, type);
  EXPECT_EQ(q.data, data);
}

// --- The registry cases, from the files Wine wrote for them.

class UserRegCase : public ::testing::TestWithParam<RegistryCase> {
 protected:
  fs::path Fixture() const { return kFixtures / (GetParam().name + ".reg"); }
};

TEST_P(UserRegCase, ReadsBackWhatWasStored) {
  const RegistryCase& c = GetParam();
  const RegistryQuery q = UserRegRegistry(Fixture()).QueryDefaultValue(kGameKey);
  if (c.setup == RegistryCase::Setup::kDefaultValue) {
    ExpectValue(q, c.type, c.data);
  } else {
    EXPECT_EQ(q.outcome, Outcome::kNoValue);
  }
}

TEST_P(UserRegCase, ResolvesAsExpected) {
  UserRegRegistry registry(Fixture());
  ExpectResolvesAsCase(GetParam(), [&] { return ResolveCgFilePath(registry); });
}

TEST_P(UserRegCase, ResolvesThroughWinePrefix) {
  TempPrefix prefix;
  fs::copy_file(Fixture(), prefix.root() / "user.reg");
  ExpectResolvesAsCase(GetParam(),
                       [] { return ResolveCgFilePath(FindGame(*OpenSystemPlaces()).registry()); });
}

std::vector<RegistryCase> FixtureCases() {
  std::vector<RegistryCase> cases;
  for (const RegistryCase& c : RegistryCases()) {
    if (c.has_fixture()) cases.push_back(c);
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Registry, UserRegCase, ::testing::ValuesIn(FixtureCases()),
                         RegistryCaseName());

// --- Strings.

TEST(UserRegStrings, DecodesEscapesAsWine) {
  struct Case {
    std::string_view text;  // between the quotes of @="..."
    std::u16string units;   // without the terminator
  };
  const Case cases[] = {
      {R"(C:\\Game\\)", u"C:\\Game\\"},
      // \x takes up to four hex digits, so Wine writes four before a digit.
      {R"(\x30cd\x30d7)", u"ネプ"},
      {R"(\x3042x)", u"あx"},
      {R"(\xa5\\)", u"¥\\"},
      {R"(\x41\x4142)", u"A\x4142"},
      {R"(\xg)", u"xg"},
      {R"(\101\7\0end)", std::u16string(u"A\a\0end", 6)},
      {R"(\"\\\q)", u"\"\\q"},
      {R"(\a\b\e\f\n\r\t\v)", u"\a\b\x1b\f\n\r\t\v"},
      {R"(\ffff1)", u"\ffff1"},
      // Raw UTF-8, which Wine reads though it never writes it (Wine 8).
      {"\xc3\xa9", u"é"},
      {"\xe3\x83\x8d\xf0\x9f\x98\x80", u"ネ\U0001F600"},
      {"\xc3x", u"x"},
      {"\xff" "a\xe3\x83", u"a"},
      // A sequence cut short takes only the bytes that continue it; an
      // encoded surrogate is kept; an escaped byte beyond ASCII is read as
      // it stands (Wine 8).
      {"ab\xe3", u"ab"},
      {"x\xed\xa0\x80y", u"x\xd800y"},
      {"a\\\xc3\xa9", u"a\u00e9"},
      {"a\\\x80" "b", u"ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ExpectValue(ReadGameValues("@=\"" + std::string(c.text) + "\"\n"), kRegSz, Utf16Le(c.units));
  }
}

TEST(UserRegStrings, TypesFollowTheirTags) {
  ExpectValue(ReadGameValues("@=str:\"a\"\n"), kRegSz, Utf16Le(u"a"));
  ExpectValue(ReadGameValues("@=str(2):\"%GAMEDIR%\\\\\"\n"), kRegExpandSz, Utf16Le(u"%GAMEDIR%\\"));
  ExpectValue(ReadGameValues("@=str(7):\"a\\0b\\0\"\n"), kRegMultiSz,
              Utf16Le(std::u16string(u"a\0b\0", 4)));
  ExpectValue(ReadGameValues("@=\"\"\n"), kRegSz, Utf16Le(u""));
}

// --- Numbers and bytes.

TEST(UserRegData, ParsesDwordsAndHexAsWine) {
  ExpectValue(ReadGameValues("@=dword:00000007\n"), kRegDword, Bytes({7, 0, 0, 0}));
  ExpectValue(ReadGameValues("@=dword:deadBEEF\n"), kRegDword, Bytes({0xef, 0xbe, 0xad, 0xde}));
  ExpectValue(ReadGameValues("@=dword:zz\n"), kRegDword, Bytes({0, 0, 0, 0}));  // Wine 8
  ExpectValue(ReadGameValues("@=hex:\n"), kRegBinary, {});
  ExpectValue(ReadGameValues("@=hex:00,ff,1\n"), kRegBinary, Bytes({0, 0xff, 1}));
  ExpectValue(ReadGameValues("@=hex(1):\n"), kRegSz, {});
  ExpectValue(ReadGameValues("@=hex(b):01\n"), kRegQword, Bytes({1}));
  ExpectValue(ReadGameValues("@=hex():\n"), kRegNone, {});  // Wine 8
  // Each byte is read by strtoul, spaces allowed around commas (Wine 8).
  ExpectValue(ReadGameValues("@=hex(2):0x41,00, 42 ,00 , \\\n  00,00\n"), kRegExpandSz,
              Bytes({0x41, 0, 0x42, 0, 0, 0}));
}

TEST(UserRegData, JoinsContinuationLines) {
  ExpectValue(ReadGameValues("@=hex:01,02,\\\n  03,04,\\\n\t05\n\"Next\"=dword:1\n"), kRegBinary,
              Bytes({1, 2, 3, 4, 5}));
  // Line ends of either kind.
  ExpectValue(ReadGameValues("@=hex:01,\\\r\n  02\r\n"), kRegBinary, Bytes({1, 2}));
}

TEST(UserRegData, BrokenDataLeavesAnEmptyValueAsWine) {
  // Wine 8 keeps the value, as REG_NONE with no data.
  for (const char* line : {"@=bogus\n", "@=\"C:\\\\Game\n", "@=hex:01,\\\n", "@=hex:100\n",
                           "@=hex:01;02\n", "@=hex(1:00\n", "@=\"C:\\\\Game\\\n"}) {
    SCOPED_TRACE(line);
    ExpectValue(ReadGameValues(line), kRegNone, {});
  }
  ExpectValue(ReadGameValues("@=\"C:\\\\One\\\\\"\n@=bogus\n"), kRegNone, {});
}

// --- Keys and value names.

TEST(UserRegKeys, MatchesKeyNamesIgnoringCase) {
  const std::string file = std::string(kHeader) +
                           "[SOFTWARE\\\\bramblyne\\\\\\x30cd\\x30d7\\x30ea\\x30b3]\n@=\"a\"\n"
                           "[\\xff21\\xff42\\x3a3\\x3c3\\x416\\x436\\xc9\\xe9]\n@=\"b\"\n";
  ExpectValue(Read(file), kRegSz, Utf16Le(u"a"));
  ExpectValue(Read(file, "ａＢσΣжЖéÉ"), kRegSz, Utf16Le(u"b"));
  // Written with escapes, and beside keys whose names leave ASCII where the
  // target's does not.
  const std::string escaped = std::string(kHeader) + "[\\x53oftware\\\\\\x42ramblyne\\\\\\x30cd\\x30d7\\x30ea\\x30b3]\n"
                              "@=\"a\"\n[\\xff33oftware]\n@=\"b\"\n[\\x17f\\x131]\n@=\"c\"\n";
  ExpectValue(Read(escaped), kRegSz, Utf16Le(u"a"));
  EXPECT_EQ(Read(escaped, "Software").outcome, Outcome::kNoValue);
  EXPECT_EQ(Read(escaped, "SI").outcome, Outcome::kNoValue);
  ExpectValue(Read(escaped, "Ｓoftware"), kRegSz, Utf16Le(u"b"));
  // Nor does anything beyond ASCII fold onto it, though the Unicode data
  // folds long s onto S and dotless i onto I (Wine 8), whether the name
  // parts from the target in ASCII or after a character beyond it.
  const std::string folds_not = std::string(kHeader) +
                                "[\\x17foftware\\\\Bramblyne\\\\\\x30cd\\x30d7\\x30ea\\x30b3]\n@=\"a\"\n"
                                "[\xc5\xbfoftware\\\\Bramblyne\\\\\\x30cd\\x30d7\\x30ea\\x30b3]\n@=\"b\"\n"
                                "[\\x30cdsi]\n@=\"c\"\n[\\x30cd\\x17f\\x131]\n@=\"d\"\n";
  for (const std::string_view key : {kGameKey, std::string_view("ネSI")}) {
    SCOPED_TRACE(key);
    for (const std::size_t buffer : kBuffers) {
      std::istringstream in(folds_not);
      const RegistryQuery q = wine::detail::ReadDefaultValue(in, key, buffer);
      if (key == kGameKey) {
        EXPECT_EQ(q.outcome, Outcome::kNoValue);
      } else {
        ExpectValue(q, kRegSz, Utf16Le(u"c"));
      }
    }
  }
  EXPECT_EQ(Read(file, "ネプリコ").outcome, Outcome::kNoValue);
}

TEST(UserRegKeys, TreatsSeparatorsAsWine) {
  // Key lines as a file may spell them, and what Wine 8's
  // `reg query 'HKCU\Software\Bramblyne\ネプリコ' /ve` (or `reg query HKCU
  // /ve` for the root) answered for each: wineserver skips an empty element,
  // so separators leading, doubled or trailing count for nothing.
  constexpr std::string_view kNeprico = "\\\\\\x30cd\\x30d7\\x30ea\\x30b3";
  const std::string software = "Software\\\\Bramblyne" + std::string(kNeprico);
  const std::string lines[] = {
      "[" + software + "]",
      "[\\\\" + software + "]",                                               // leading
      "[\\\\\\\\" + software + "]",                                           // two leading
      "[\\x5c" + software + "]",                                              // leading, escaped
      "[Software\\\\\\\\Bramblyne" + std::string(kNeprico) + "]",             // doubled
      "[Software\\\\Bramblyne\\\\" + std::string(kNeprico) + "]",             // doubled before the last
      "[" + software + "\\\\]",                                               // trailing
      "[" + software + "\\\\\\\\]",                                           // two trailing
      "[\\\\Software\\\\\\\\Bramblyne" + std::string(kNeprico) + "\\\\]",     // all three
  };
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    ExpectValue(Read(std::string(kHeader) + line + " 1797734079\n@=\"a\"\n"), kRegSz, Utf16Le(u"a"));
  }
  // A name of separators alone is the root's, as an empty one is (Wine 8).
  for (const std::string_view line : {"[]", "[\\\\]", "[\\\\\\\\]"}) {
    SCOPED_TRACE(line);
    ExpectValue(Read(std::string(kHeader) + std::string(line) + "\n@=\"root\"\n", ""), kRegSz, Utf16Le(u"root"));
  }
  // The path asked for is taken as wineserver opens a key below another
  // (key_lookup_name, lookup_named_object): runs of separators are one and
  // trailing ones do not count, but a leading one names no key.
  const std::string file = std::string(kHeader) + "[" + software + "]\n@=\"a\"\n";
  ExpectValue(Read(file, "Software\\\\Bramblyne\\ネプリコ\\"), kRegSz, Utf16Le(u"a"));
  EXPECT_EQ(Read(file, "\\Software\\Bramblyne\\ネプリコ").outcome, Outcome::kNoValue);
}

TEST(UserRegKeys, MergesAKeyWrittenTwiceLaterValuesWinning) {
  // As wineserver 8 loads such a file: one key, the last default value.
  const std::string twice = std::string(kHeader) + std::string(kKeyLine) +
                            "@=\"first\"\n\n[Other]\n@=\"other\"\n\n"
                            "[software\\\\BRAMBLYNE\\\\\\x30cd\\x30d7\\x30ea\\x30b3]\n@=\"second\"\n";
  ExpectValue(Read(twice), kRegSz, Utf16Le(u"second"));
  const std::string kept = std::string(kHeader) + std::string(kKeyLine) + "@=\"kept\"\n\n" +
                           std::string(kKeyLine) + "\"Named\"=\"y\"\n";
  ExpectValue(Read(kept), kRegSz, Utf16Le(u"kept"));
}

TEST(UserRegKeys, OnlyTheDefaultValueCounts) {
  EXPECT_EQ(ReadGameValues("\"InstallDir\"=\"C:\\\\Game\\\\\"\n").outcome, Outcome::kNoValue);
  EXPECT_EQ(ReadGameValues("\"@\"=\"x\"\n").outcome, Outcome::kNoValue);
  // The empty name is the default value's (Wine 8).
  ExpectValue(ReadGameValues("\"\"=\"empty name\"\n"), kRegSz, Utf16Le(u"empty name"));
  ExpectValue(ReadGameValues("  @ = \"spaces\"\n"), kRegSz, Utf16Le(u"spaces"));
  // A value of a key below or beside the game's is not its value.
  const std::string others = std::string(kHeader) +
                             "[Software\\\\Bramblyne\\\\\\x30cd\\x30d7\\x30ea\\x30b3\\\\Sub]\n@=\"sub\"\n"
                             "[Software\\\\Bramblyne]\n@=\"parent\"\n"
                             "[Software\\\\Bramblyne\\\\\\x30cd\\x30d7\\x30ea\\x30b3x]\n@=\"longer\"\n";
  EXPECT_EQ(Read(others).outcome, Outcome::kNoValue);
}

TEST(UserRegKeys, ValuesGoToTheLastGoodKeyLineOnly) {
  // After a broken key line the values have no key (Wine 8).
  EXPECT_EQ(Read(std::string(kHeader) + std::string(kKeyLine) + "[Unclosed\n@=\"x\"\n").outcome,
            Outcome::kNoValue);
  EXPECT_EQ(Read(std::string(kHeader) + "@=\"no key\"\n").outcome, Outcome::kNoValue);
  // A hex list continued onto the next line takes that line, whatever it
  // is, and fails with it (Wine 8).
  EXPECT_EQ(ReadGameValues("\"a\"=hex:00,\\\n@=\"swallowed\"\n").outcome, Outcome::kNoValue);
  // A broken list is not continued, so the next line is read as itself.
  ExpectValue(ReadGameValues("\"a\"=hex:100,\\\n@=\"b\"\n"), kRegSz, Utf16Le(u"b"));
  ExpectValue(ReadGameValues("\"a\"=hex:00,,01,\\\n@=\"b\"\n"), kRegSz, Utf16Le(u"b"));
  const std::string swallowed_key = std::string(kHeader) + "[Other]\n\"a\"=hex:00,\\\n" +
                                    std::string(kKeyLine) + "@=\"into Other\"\n";
  EXPECT_EQ(Read(swallowed_key).outcome, Outcome::kNoValue);
  ExpectValue(Read(swallowed_key, "Other"), kRegSz, Utf16Le(u"into Other"));
}

// --- Damaged files.

TEST(UserRegDamage, NeedsTheHeader) {
  const std::string body = std::string(kKeyLine) + "@=\"a\"\n";
  EXPECT_EQ(Read(body).outcome, Outcome::kNoValue);
  EXPECT_EQ(Read("\xef\xbb\xbf" + std::string(kHeader) + body).outcome, Outcome::kNoValue);
  EXPECT_EQ(Read("WINE REGISTRY Version 1\n" + body).outcome, Outcome::kNoValue);
  EXPECT_EQ(Read("").outcome, Outcome::kNoValue);
  ExpectValue(Read("WINE REGISTRY Version 2\r\n" + body), kRegSz, Utf16Le(u"a"));
}

TEST(UserRegDamage, StopsAtAnUnknownArchitecture) {
  const std::string file = "WINE REGISTRY Version 2\n#arch=win128\n" + std::string(kKeyLine) + "@=\"a\"\n";
  EXPECT_EQ(Read(file).outcome, Outcome::kNoValue);
}

TEST(UserRegDamage, ReadsATruncatedLastLine) {
  ExpectValue(ReadGameValues("@=\"C:\\\\Game\\\\\""), kRegSz, Utf16Le(u"C:\\Game\\"));
  ExpectValue(ReadGameValues("@=\"C:\\\\Ga"), kRegNone, {});
  ExpectValue(ReadGameValues("@=hex:01,02"), kRegBinary, Bytes({1, 2}));
}

TEST(UserRegDamage, ANulByteEndsItsLine) {
  ExpectValue(ReadGameValues(std::string("@=\"ab\0cd\"\n", 10)), kRegNone, {});
  ExpectValue(ReadGameValues(std::string("@=\"ab\"\0junk\n", 12)), kRegSz, Utf16Le(u"ab"));
}

TEST(UserRegDamage, FindsTheKeyAfterGarbage) {
  // Random bytes, and a real key cut and mutated at random, then a blank
  // line and the game's key: whatever the garbage was, wineserver loads
  // that key. The blank line ends the line a broken value was on, and any
  // hex list continued into it. The generator is seeded, so a failure
  // repeats.
  const std::string real = std::string(kKeyLine) + "@=hex(2):41,00,\\\n  00,00\n\"a\"=str(7):\"\\x30cd\\0\"\n";
  const std::string game = "\n\n" + std::string(kKeyLine) + "@=\"C:\\\\Game\\\\\"\n";
  std::mt19937 random(20240601);
  for (int round = 0; round < 2000; ++round) {
    std::string garbage = real.substr(0, random() % (real.size() + 1));
    for (int i = random() % 8; i > 0 && !garbage.empty(); --i) {
      garbage[random() % garbage.size()] = static_cast<char>(random());
    }
    if (round % 4 == 0) {
      garbage.resize(random() % 300);
      for (char& c : garbage) c = static_cast<char>(random());
    }
    const std::string file = std::string(kHeader) + garbage + game;
    SCOPED_TRACE(::testing::PrintToString(garbage));
    ExpectValue(Read(file), kRegSz, Utf16Le(u"C:\\Game\\"));
    for (const std::size_t buffer : {std::size_t{1}, std::size_t{7}}) {
      std::istringstream in(file);
      ExpectValue(wine::detail::ReadDefaultValue(in, kGameKey, buffer), kRegSz,
                  Utf16Le(u"C:\\Game\\"));
    }
  }
}

// --- Where the buffer splits the file.

TEST(UserRegBuffers, GiveOneAnswerWhateverTheBuffer) {
  // Files built at random from the lines the reader tells apart: key
  // lines good, broken, refused or long, indented or swallowed by a
  // continued hex list, and lines with backslashes, NULs and CRs. Each is
  // read through a buffer that holds it whole, then through buffers that
  // split it anywhere; the answers must agree.
  const std::string long_name(300, 'k');
  // Too long to continue, so the key line after it is read as one.
  const std::string long_hex = "[Other]\n\"L\"=hex:" + std::string(wine::kMaxSkippedLine, '0') + ",\\\n" +
                               std::string(kKeyLine.substr(0, kKeyLine.size() - 1));
  const std::string pieces[] = {
      std::string(kKeyLine.substr(0, kKeyLine.size() - 1)),
      "[software\\\\BRAMBLYNE\\\\\\x30cd\\x30d7\\x30ea\\x30b3]",
      "  \t[Software\\\\\\\\Bramblyne\\\\\\x30cd\\x30d7\\x30ea\\x30b3\\\\] 1",
      "[Other] 1797734079", "  [Other]", "[Control Panel\\\\Desktop]", "[Sz]", "[S\\x41]",
      "[Unclosed", "[\\\\Leading]", "[" + long_name + "]", "[C\\]x]", "[C\\\\\\]", "[C\xe3]", "[C\xe3] 1",
      std::string("[C\0x]", 5), "[Software]", "[\xc3\xa9]", "x [Other]", "[]",
      "[\xff" "Software\\\\Bramblyne\\\\\\x30cd\\x30d7\\x30ea\\x30b3]", "[\xff" "Other]",
      "@=\"value\"", "@=\"C:\\\\Game\\\\\"", "\"a\"=hex:00,01,\\", "  02,03,\\", "  04", "@=hex:00,\\",
      "\"a\"=hex:100,\\", "\"s\"=\"a\\\\b\"", "@=dword:1", "@=str(2):\"%A%\\\\\"", "#arch=win64",
      "#arch=bogus", ";; comment \\", "", "   ", std::string("\0[Other]", 8), "junk \\",
      "\"a\"=hex:00,\\ tail", std::string("@=\"x\"\0\\", 7), "\"p\"=\"x:\\\\\"", "  0x41, 0X42 ,\\",
      "@=hex(2):\\", "\"b\"=hex:\\", "[\\x30b2\\x30fc\\\\1]", "[\\x4fther]", "[\\x5cOther]", "[\\x0]", "[\\xg]",
      "[\\x53oftware\\\\Bramblyne\\\\\\x30cd\\x30d7\\x30ea\\x30b3]", "[Software\\\\Bramblyne\\\\\\x30cd\\x30d7x]",
      "[\\x53\\x7a]", "[\\xff33z]", "[\xe3\x82\xb2\\\\1]", "[\xf0\x9f\x98\x80kk]", "[\xe3\x82\xb2x]",
      "[Software\\\\Bramblyne\\\\\xe3\x83\x8d\xe3\x83\x97\xe3\x83\xaa\xe3\x82\xb3]", "[\xe3\x82\x53oftware]",
      "[\\x17foftware\\\\Bramblyne\\\\\\x30cd\\x30d7\\x30ea\\x30b3]", "[\\x17f\\x131]", "[\xc5\xbf\xc4\xb1]",
      "\"\"=\"empty name\"", "  \"\"=dword:2", "\"\"", "\"", "\"n\"=\"named\"", "\"n\"=hex:01,\\",
  };
  std::mt19937 random(20240611);
  for (int round = 0; round < 3000; ++round) {
    std::string file = round % 10 == 0 ? "" : std::string(kHeader);
    const int lines = 1 + random() % 40;
    for (int i = 0; i < lines; ++i) {
      file += round % 50 == 25 && i == lines / 2 ? long_hex : pieces[random() % std::size(pieces)];
      if (i + 1 < lines || random() % 2) file += random() % 4 == 0 ? "\r\n" : "\n";
    }
    for (int i = round % 3 == 0 ? random() % 4 : 0; i > 0; --i) {
      file[random() % file.size()] = "[]\\\n\0 x@\""[random() % 10];
    }
    SCOPED_TRACE(::testing::PrintToString(file.substr(0, 2000)));
    for (const std::string_view key : {kGameKey, std::string_view("Other"), std::string_view("Sz")}) {
      std::istringstream whole(file);
      const RegistryQuery expected = wine::detail::ReadDefaultValue(whole, key, 1 << 20);
      for (const std::size_t buffer : {std::size_t{1}, std::size_t{7}, std::size_t{64}}) {
        std::istringstream in(file);
        const RegistryQuery q = wine::detail::ReadDefaultValue(in, key, buffer);
        const auto where = ::testing::Message() << key << " through " << buffer;
        ASSERT_EQ(q.outcome, expected.outcome) << where;
        ASSERT_EQ(q.type, expected.type) << where;
        ASSERT_EQ(q.data, expected.data) << where;
      }
    }
  }
}

// --- Shapes a hostile file may take, each of which once cost far more
// than its size; small instances, for the answer.

std::string Repeat(std::string_view line, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += line;
  return text;
}

// Key lines of every length up to 140 bytes, each beside names whose end
// takes decoding to find: an escaped ']', a NUL, a lead byte among the last
// three, a leading backslash, the target's own name in other case.
std::string KeysOfEveryLength() {
  const std::string traps[] = {"[k\\]x]\n", std::string("[k\0k]\n", 7), "[k\xe3\x82]\n", "[\\\\k]\n",
                               "[k]", "[SOFTWARE\\\\bramblyne]\n", "[k\xe3\x82\xb2]\n"};
  std::string text;
  for (int length = 1; length <= 140; ++length) {
    text += "[" + std::string(length - 1, 'k') + "]\n";
    text += traps[length % std::size(traps)];
    text += "[" + std::string(length, 'k') + "] 1797734079\n";
  }
  return text;
}

TEST(UserRegShapes, GiveTheLineByLineAnswer) {
  const std::string game = std::string(kKeyLine) + "@=\"C:\\\\Game\\\\\"\n";
  const std::string other = "[Other] 1797734079\n";
  const std::string tiny = Repeat("[Tiny\\\\1]\n", 50);
  const std::string hex = "\"a\"=hex:00,\\\n";
  const std::string wine_hex(kWineHexLine);
  struct Case {
    const char* name;
    std::string file;
    bool found;  // the game's folder, or no value at all
  };
  const Case cases[] = {
      {"backslashes in other values' names", other + Repeat("\"\\\\Dev\\\\V1\"=\"C:\\\\x\"\n", 3000) + game, true},
      {"and in a hex list's last line", other + Repeat("\"a\\\\b\"=hex:00,\\\n 01\n", 2000) + game, true},
      {"a hex list swallowing the key line after them",
       other + Repeat("\"\\\\a\"=\"\\\\b\"\n", 2000) + "\"a\"=hex:00,\\\n" + game, false},
      {"lines that look continued but are not", other + Repeat("\"a\"=\"hex:\\\\\"\n", 3000) + game, true},
      {"hex lists that swallow the next value line",
       other + Repeat("\"a\"=hex:00,\\\n", 3001) + "\n" + game, true},
      {"a hex list continued over many lines",
       other + "\"a\"=hex:00,\\\n" + Repeat("  00,11,22,33,\\\n", 3000) + game, false},
      {"a hex list wrapped as Wine wraps it", other + hex + Repeat(wine_hex, 300) + "  00\n" + game, true},
      {"and a line of it broken in a digit, which ends the list",
       other + hex + Repeat(wine_hex, 100) + wine_hex.substr(0, 41) + "g" + wine_hex.substr(42) + game, true},
      {"in a comma", other + hex + Repeat(wine_hex, 100) + wine_hex.substr(0, 70) + "0" + wine_hex.substr(71) + game,
       true},
      {"in its indent", other + hex + Repeat(wine_hex, 100) + "ab" + wine_hex.substr(2) + game, true},
      {"and in its backslash", other + hex + Repeat(wine_hex, 100) + wine_hex.substr(0, 77) + "x\n" + game, true},
      {"and a line in capitals, which goes on", other + hex + Repeat(wine_hex, 100) + "  AA" + wine_hex.substr(4) + game,
       false},
      {"a wrapped list's line too long to keep, which ends it",
       other + "\"a\"=hex:00,\\\n" + Repeat("  00,\\\n", 100) + "  " + Repeat("00,", 22000) + "\\\n" + game, true},
      {"the game's key full of other values",
       std::string(kKeyLine) + Repeat("\"Name\"=\"v\"\n", 3000) + "\"\"=\"C:\\\\Game\\\\\"\n" +
           Repeat("\"b\"=\"\\\\\"\n", 3000),
       true},
      {"and a hex list of its own swallowing a later default value",
       game + Repeat("\"Name\"=\"v\"\n", 3000) + "\"a\"=hex:00,\\\n@=\"swallowed\"\n" + Repeat("\"c\"=\"v\"\n", 30),
       true},
      {"empty lines before any key", "\n" + Repeat("\n", 30000) + game, true},
      {"and an unknown architecture after them", Repeat("\n", 30000) + "#arch=bogus\n" + game, false},
      {"comments and lone values before any key",
       Repeat(";; \\\n#time=1\n@=\"x\"\n\"a\"=hex:00,\\\n", 2000) + game, true},
      {"empty lines in another key", other + Repeat("\n", 30000) + game, true},
      {"brackets that start no key", other + Repeat("\"[[\"=\"[[[[[[\"\n x [[\n", 3000) + game, true},
      {"many tiny keys", Repeat("[Tiny\\\\1]\n", 3000) + game, true},
      {"keys of every length beside names to read whole", Repeat(KeysOfEveryLength(), 3) + game, true},
      // Each of these names a key, so the hex list after it takes the game's
      // key line (Wine 8): a leading backslash counts for nothing, and a
      // UTF-8 sequence cut short before the ']' takes only the bytes that
      // continue it.
      {"a leading backslash among tiny keys", tiny + "[\\\\k]\n" + hex + game, false},
      {"a name cut short by a UTF-8 sequence among tiny keys", tiny + "[k\xe3]\n" + hex + game, false},
      {"and by a lead byte of four", tiny + "[kk\xf0\x9f]\n" + hex + game, false},
      {"and by one whose bad byte is the ']'", tiny + "[k\xe3\x82]\n" + hex + game, false},
      // Each of these names no key, so the hex list after it goes nowhere
      // and cannot take the game's key line; read as some other key's,
      // it would.
      {"a name with a NUL among tiny keys", tiny + std::string("[k\0k]\n", 7) + hex + game, true},
      {"an escaped ']' among tiny keys", tiny + "[kk\\]\n" + hex + game, true},
      {"many keys named in escapes", Repeat("[\\x30b2\\x30fc\\\\1]\n", 3000) + game, true},
      {"and in raw UTF-8", Repeat("[\xe3\x82\xb2\xe3\x83\xbc\\\\1]\n[\xe3\x82x]\n", 3000) + game, true},
      // Runs of short key lines that meet a line to be read whole.
      {"a long key line among tiny keys", Repeat("[Tiny\\\\1]\n[" + std::string(80, 'k') + "]\n", 300) + game, true},
      {"the game's key spelled shortest, in raw UTF-8, among tiny keys",
       tiny + "[software\\\\bramblyne\\\\\xe3\x83\x8d\xe3\x83\x97\xe3\x83\xaa\xe3\x82\xb3]\n@=\"C:\\\\Game\\\\\"\n",
       true},
      {"the game's key after blanks among tiny keys", tiny + " \t" + game, true},
      {"tiny keys with CRLF line ends", Repeat("[Tiny\\\\1]\r\n", 300) + game, true},
      {"a hex list as the last of four tiny keys' lines before the game's key", Repeat("[Tiny\\\\1]\n", 4) + "\"a\"=hex:00,\\\n" + game,
       false},
      // Plain key lines beside names whose end or meaning takes decoding.
      {"indented key lines among tiny keys", Repeat("[Tiny\\\\1]\n \t[Other]\n", 300) + game, true},
      {"an indented name cut short among tiny keys", tiny + " [k\xe3]\n" + hex + game, false},
      {"a name in escapes cut short among names in escapes",
       Repeat("[\\x30b2\\x30fc\\\\1]\n", 50) + "[\\x30b2\xe3]\n" + hex + game, false},
      {"the game's key with its first letter escaped among names in escapes",
       Repeat("[\\x30b2\\\\1]\n", 50) + "[\\x53oftware\\\\Bramblyne\\\\\\x30cd\\x30d7\\x30ea\\x30b3]\n@=\"C:\\\\Game\\\\\"\n",
       true},
      {"and in three digits", Repeat("[\\x30b2\\\\1]\n", 50) + "[\\x053oftware\\\\Bramblyne\\\\\\x30cd\\x30d7\\x30ea\\x30b3]\n@=\"C:\\\\Game\\\\\"\n",
       true},
      // A surrogate in UTF-8 is kept, so this is another key (Wine 8).
      {"the game's key after a surrogate among names in UTF-8",
       Repeat("[\xe3\x82\xb2\\\\1]\n", 50) +
           "[\xed\xa0\x80Software\\\\Bramblyne\\\\\\x30cd\\x30d7\\x30ea\\x30b3]\n@=\"C:\\\\Game\\\\\"\n",
       false},
  };
  const std::string header = kHeader.substr(0, kHeader.find("#arch"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = header + c.file;
    const RegistryQuery q = Read(file);
    if (c.found) {
      ExpectValue(q, kRegSz, Utf16Le(u"C:\\Game\\"));
    } else {
      EXPECT_EQ(q.outcome, Outcome::kNoValue);
    }
    for (const std::size_t buffer : kBuffers) {
      std::istringstream in(file);
      const RegistryQuery through = wine::detail::ReadDefaultValue(in, kGameKey, buffer);
      EXPECT_EQ(through.outcome, q.outcome) << buffer;
      EXPECT_EQ(through.data, q.data) << buffer;
    }
  }
}

// Reads file through a buffer that holds it whole and through one that
// splits it every few bytes: the game's folder must be found, or no value
// at all.
void ExpectToFindTheGame(const std::string& file, bool found) {
  for (const std::size_t buffer : {std::size_t{4096}, std::size_t{7}}) {
    std::istringstream in(file);
    const RegistryQuery q = wine::detail::ReadDefaultValue(in, kGameKey, buffer);
    if (found) {
      ASSERT_EQ(q.outcome, Outcome::kValue) << buffer;
      ASSERT_EQ(q.type, kRegSz) << buffer;
      ASSERT_EQ(q.data, Utf16Le(u"C:\\Game\\")) << buffer;
    } else {
      ASSERT_EQ(q.outcome, Outcome::kNoValue) << buffer;
    }
  }
}

TEST(UserRegShapes, NamesAtEveryOffset) {
  // After a first key line, a key line of every length before names whose
  // end takes decoding to find, so that their ']' falls at every offset
  // from the lines before. After a name
  // that names no key, a hex list goes nowhere and cannot take the game's
  // key line; after one that names some key, it does.
  const std::string game = std::string(kKeyLine) + "@=\"C:\\\\Game\\\\\"\n";
  const std::string header = kHeader.substr(0, kHeader.find("#arch"));
  const std::pair<std::string, bool> traps[] = {{"[kk\xe3]", false},
                                                {"[kkk\xe3\x82]x]", false},
                                                {"[kkkk\\]", true},
                                                {"[kkkk\\\\]", false},
                                                {"[" + std::string(300, 'k') + "]", true}};
  for (const auto& [trap, found] : traps) {
    for (int length = 0; length < 140; ++length) {
      const std::string file =
          header + "[a]\n[" + std::string(length, 'p') + "]\n" + trap + "\n\"a\"=hex:00,\\\n" + game;
      SCOPED_TRACE(::testing::PrintToString(trap) + " after a name of " + std::to_string(length));
      ExpectToFindTheGame(file, found);
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
}

TEST(UserRegShapes, NamesAmongRunsOfTinyKeys) {
  // Tiny key lines, as a file of many small keys has, and among them, at
  // every offset, a name whose end or meaning takes decoding. The hex list
  // after it goes nowhere when it names no key, and takes the
  // game's key line, three Wine-wrapped lines on, when it names one. Its
  // value's name holds a '[', a bracket that starts no key.
  const std::string wine_hex(kWineHexLine);
  const std::string game = std::string(kKeyLine) + "@=\"C:\\\\Game\\\\\"\n";
  const std::string header = kHeader.substr(0, kHeader.find("#arch"));
  const std::string tiny = Repeat("[Tiny\\\\42]\n", 14);
  const std::pair<std::string, bool> traps[] = {
      {"[kk\xe3]", false},
      {"[kkk\xe3\x82]x]", false},
      {"[kk\xf0\x90]", false},
      {"[kk\xf0\x90\x80]", false},
      {"[kkkk\\]", true},
      {"[kkkk\\\\]", false},
      {std::string("[k\0k]", 5), true},
      {"[kkkk", true},
      {"[]", false},
      {"  [Tiny]", false},
      {"[" + std::string(255, 'k') + "]", false},
      {"[" + std::string(257, 'k') + "]", true},
      {"[Software\\\\Bramble]", false},
      {"[software\\\\Bramblyne\\\\\\x30cd\\x30d7\\x30ea\\x30b3]", true},
      {"[\\x53oftware\\\\Bramblyne\\\\\\x30cd\\x30d7\\x30ea\\x30b3]", true},
      {"[\\x30b2\\\\1]", false},
      {"[\xe3\x82\xb2\\\\1]", false},
  };
  for (const auto& [trap, found] : traps) {
    for (int length = 0; length < 64; ++length) {
      const std::string file = header + "[a]\n" + tiny + "[" + std::string(length, 'p') + "]\n" + tiny + trap +
                               "\n\"a[\"=hex:00,\\\n" + Repeat(wine_hex, 3) + game;
      SCOPED_TRACE(::testing::PrintToString(trap) + " after a name of " + std::to_string(length));
      ExpectToFindTheGame(file, found);
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
}

TEST(UserRegShapes, KeyLinesAmongValuesAsInARealFile) {
  // Key lines with values around them, as in a real file, and at every
  // offset among them plain names and names whose end or meaning takes
  // decoding. After a name that names no key, the hex list after it goes
  // nowhere; after one that names some key, it takes the game's key line,
  // three Wine-wrapped lines further on (and after the game's own, keeps
  // the reader in the game's key, where its value follows). One name is
  // left open past its first 64 bytes, and the next line holds a ']' past
  // its first 128.
  const std::string values = "#time=1dd902f669ac068\n\"Setting\"=\"Value\"\n\"Count\"=dword:00000001\n";
  const std::string keys = Repeat("[Control Panel\\\\Desktop] 1797736115\n" + values +
                                      "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Run] 1797736115\n" +
                                      values,
                                  4);
  const std::string wine_hex(kWineHexLine);
  const std::string game = std::string(kKeyLine) + "@=\"C:\\\\Game\\\\\"\n";
  const std::string header = kHeader.substr(0, kHeader.find("#arch"));
  const std::pair<std::string, bool> traps[] = {
      {"[Software\\\\Microsoft]", false},
      {"[Control Panel\\\\Desktop]", false},
      {"[Software\\\\Bramble]", false},
      {"[Software\\\\kk\\]", true},
      {"[Software\\\\kk\\\\]", false},
      {"[Software\\\\k\xe3]", false},
      {"[Software\\\\k\xe3\x82]x]", false},
      {"[Software\\\\k\xe3k]", false},
      {"[Software\\\\k\xf0k]", false},
      {"[Software\\\\Unclosed", true},
      {"[Software\\\\" + std::string(70, 'k') + "\n\"b\"=\"" + std::string(50, 'x') + "]\"", true},
      {std::string("[Software\\\\k\0k]", 15), true},
      {"[\\\\Leading]", false},
      {"[Software\\\\" + std::string(300, 'k') + "]", true},
      {"[Software\\\\" + std::string(200, 'k') + "]", false},
      {"[SOFTWARE\\\\bramblyne]", false},
      {"[Software\\\\\\x42ramblyne\\\\\\x30cd\\x30d7\\x30ea\\x30b3]", true},
      {"[Software\\x5c\\x42ramblyne\\\\\\x30cd\\x30d7\\x30ea\\x30b3]", true},
  };
  for (const auto& [trap, found] : traps) {
    for (int length = 0; length < 64; ++length) {
      const std::string file = header + keys + "\"p\"=\"" + std::string(length, 'p') + "\"\n" + trap +
                               "\n\"a\"=hex:00,\\\n" + Repeat(wine_hex, 3) + game + keys;
      SCOPED_TRACE(::testing::PrintToString(trap) + " after a line of " + std::to_string(length + 5));
      ExpectToFindTheGame(file, found);
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
}

// --- Size limits.

TEST(UserRegLimits, SkipsLongLinesOfOtherValues) {
  const std::string long_text(3 * wine::kMaxSkippedLine, 'x');
  const std::string file = std::string(kHeader) + "[Other]\n\"Long\"=\"" + long_text + "\"\n" +
                           "[" + long_text + "]\n@=\"long key\"\n" + std::string(kKeyLine) +
                           "\"Long\"=\"" + long_text + "\"\n@=\"a\"\n";
  ExpectValue(Read(file), kRegSz, Utf16Le(u"a"));
}

TEST(UserRegLimits, ReadsLongValuesUpToTheLimit) {
  const std::size_t units = wine::kMaxValueData / 2 - 1;  // the NUL takes the last two bytes
  const RegistryQuery fits = ReadGameValues("@=\"" + std::string(units, 'a') + "\"\n");
  EXPECT_EQ(fits.outcome, Outcome::kValue);
  EXPECT_EQ(fits.data.size(), wine::kMaxValueData);
  const RegistryQuery over = ReadGameValues("@=\"" + std::string(units + 1, 'a') + "\"\n");
  EXPECT_EQ(over.outcome, Outcome::kReadFailed);
  EXPECT_TRUE(over.data.empty());
  const RegistryQuery over_line = ReadGameValues("@=\"" + std::string(wine::kMaxValueLine, 'a') + "\"\n");
  EXPECT_EQ(over_line.outcome, Outcome::kReadFailed);
  // A later good value still replaces it, as in Wine.
  ExpectValue(ReadGameValues("@=\"" + std::string(units + 1, 'a') + "\"\n@=\"b\"\n"), kRegSz,
              Utf16Le(u"b"));
}

TEST(UserRegLimits, TooLongAValueIsAReadError) {
  const std::string file = std::string(kHeader) + std::string(kKeyLine) + "@=\"" +
                           std::string(wine::kMaxValueData, 'a') + "\"\n";
  TempPrefix prefix;
  WriteFile(prefix.root() / "user.reg", file);
  EXPECT_EQ(RegistryErrorOf([] { ResolveCgFilePath(FindGame(*OpenSystemPlaces()).registry()); }),
            kReadFailedMessage);
}

TEST(UserRegLimits, AHundredMegabyteLineInAFileIsPassedOver) {
  // Written to disk and read through the file, so the reader's own
  // buffering meets it, not a stream that holds it whole.
  TempPrefix prefix;
  {
    std::ofstream out(prefix.root() / "user.reg", std::ios::binary);
    out << kHeader << "[Other] 1797734079\n\"Junk\"=\"";
    const std::string block(1 << 20, 'x');
    for (int i = 0; i < 100; ++i) out << block;
    out << "\"\n\n" << kKeyLine << "@=\"C:\\\\Game\\\\\"\n";
  }
  EXPECT_EQ(ResolveCgFilePath(FindGame(*OpenSystemPlaces()).registry()).bytes(),
            "C:\\Game\\" + std::string(kCgFileNameCp932));
}

// --- The file.

TEST(UserRegFile, MissingFileOrPrefixHoldsNoValue) {
  TempPrefix prefix;
  EXPECT_EQ(UserRegRegistry(prefix.root() / "user.reg").QueryDefaultValue(kGameKey).outcome,
            Outcome::kNoValue);
  EXPECT_EQ(UserRegRegistry(prefix.root() / "none" / "user.reg").QueryDefaultValue(kGameKey).outcome,
            Outcome::kNoValue);
  WriteFile(prefix.root() / "file", "x");
  EXPECT_EQ(UserRegRegistry(prefix.root() / "file" / "user.reg").QueryDefaultValue(kGameKey).outcome,
            Outcome::kNoValue);
  EXPECT_EQ(ResolveCgFilePath(FindGame(*OpenSystemPlaces()).registry()).bytes(), kCgFileNameCp932);
}

TEST(UserRegFile, AFolderInItsPlaceIsAnError) {
  TempPrefix prefix;
  const fs::path file = prefix.root() / "user.reg";
  fs::create_directory(file);
  EXPECT_EQ(RegistryErrorOf([&] { UserRegRegistry(file).QueryDefaultValue(kGameKey); }),
            "レジストリファイル " + file.string() + " を読めません（Is a directory）");
}

TEST(UserRegFile, AnUnreadableFileIsAnError) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads any file";
  TempPrefix prefix;
  const fs::path file = prefix.root() / "user.reg";
  WriteFile(file, std::string(kHeader));
  fs::permissions(file, fs::perms::none);
  EXPECT_EQ(RegistryErrorOf([&] { UserRegRegistry(file).QueryDefaultValue(kGameKey); }),
            "レジストリファイル " + file.string() + " を読めません（Permission denied）");
}

TEST(UserRegFile, AFifoInItsPlaceIsAnErrorNotAHang) {
  TempPrefix prefix;
  const fs::path file = prefix.root() / "user.reg";
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  EXPECT_EQ(RegistryErrorOf([&] { UserRegRegistry(file).QueryDefaultValue(kGameKey); }),
            "レジストリファイル " + file.string() + " を読めません（通常のファイルではありません）");
}

// Names a user.reg may be that no disk keeps: a file of /proc that
// stat says is empty and that reads as 256 GiB, one of /sys that stat says
// holds 4096 bytes, and a device that never ends.
std::vector<fs::path> FilesNoDiskKeeps() {
  std::vector<fs::path> files = {"/proc/self/pagemap", "/dev/zero"};
  if (fs::exists("/sys/kernel/uevent_seqnum")) files.emplace_back("/sys/kernel/uevent_seqnum");
  return files;
}

// A throwaway home folder, with no WINEPREFIX looked at.
class TempHome {
 public:
  TempHome() {
    std::string pattern = (fs::temp_directory_path() / "nepri-home-XXXXXX").string();
    root_ = ::mkdtemp(pattern.data());
  }
  ~TempHome() {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  const fs::path& root() const { return root_; }
  void Link(const fs::path& path, const fs::path& target) const {
    fs::create_directories((root_ / path).parent_path());
    fs::create_symlink(target, root_ / path);
  }
  FoundGame Find() const { return FindGame(*wine::OpenWinePlaces(wine::Environment::ForHome(root_))); }

 private:
  fs::path root_;
};

TEST(UserRegFile, AFileNoDiskKeepsIsRefusedBeforeItIsRead) {
  for (const fs::path& target : FilesNoDiskKeeps()) {
    SCOPED_TRACE(target);
    {
      // As ~/.wine's, when nothing else holds the game: the registry error.
      TempHome home;
      home.Link(".wine/user.reg", target);
      const fs::path file = home.root() / ".wine" / "user.reg";
      EXPECT_EQ(RegistryErrorOf([&] { ResolveCgFilePath(home.Find().registry()); }),
                "レジストリファイル " + file.string() + " を読めません（通常のファイルではありません）");
      EXPECT_FALSE(wine::detail::MentionsGame(file));
    }
    {
      // As a launcher's prefix's: passed over, and the game found in another.
      TempHome home;
      const fs::path prefixes = ".local/share/wineprefixes";
      home.Link(prefixes / "a-kernel-file" / "user.reg", target);
      WriteFile(home.root() / prefixes / "b-game" / "user.reg", GameUserReg("@=\"C:\\\\Game\\\\\"\n"));
      FoundGame game = home.Find();
      ASSERT_TRUE(game.search().taken);
      EXPECT_EQ(fs::path(game.search().taken->prefix), home.root() / prefixes / "b-game");
      EXPECT_EQ(ResolveCgFilePath(game.registry()).bytes(), "C:\\Game\\" + std::string(kCgFileNameCp932));
    }
  }
}

}  // namespace
}  // namespace cgdata::testing
