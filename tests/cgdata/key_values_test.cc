/*
 * Feeds Steam library-folder text through the parser and then the path extractor, and checks the
 * resulting list of paths. A table of small inputs covers accepted layouts, malformed text and the
 * nesting limit, while a second test uses very large inputs. Both go through one helper that keeps
 * a failed parse distinct from a successful parse that finds no libraries.
 */
#include "cgdata/platform/linux/key_values.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using cgdata::wine::ParseKeyValues;
using cgdata::wine::SteamLibraryPaths;

// Returns nullopt only when parsing fails. Well-formed text without libraries, even the empty
// string, gives an empty vector, so the two outcomes never compare equal.
std::optional<std::vector<std::string>> Libraries(const std::string& text) {
  const auto root = ParseKeyValues(text);
  if (!root) return std::nullopt;
  return SteamLibraryPaths(*root);
}

TEST(SteamLibraryFolders, ReadsEachLayoutSteamHasWritten) {
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::vector<std::string>> paths;  // nothing: malformed
  };
  // Paths are compared in file order. In the first case the "228980" under "apps" must not count
  // as a library, although its key is a number.
  const Case cases[] = {
      {"current",
       "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"/home/u/.local/share/Steam\"\n"
       "\t\t\"apps\"\n\t\t{\n\t\t\t\"228980\"\t\t\"1\"\n\t\t}\n\t}\n"
       "\t\"1\"\n\t{\n\t\t\"label\"\t\t\"\"\n\t\t\"path\"\t\t\"/mnt/games/SteamLibrary\"\n\t}\n}\n",
       {{"/home/u/.local/share/Steam", "/mnt/games/SteamLibrary"}}},
      {"older, numbered values",
       "\"LibraryFolders\"\n{\n\t\"TimeNextStatsReport\"\t\t\"1700000000\"\n"
       "\t\"ContentStatsID\"\t\t\"-1\"\n\t\"1\"\t\t\"/mnt/games/SteamLibrary\"\n}\n",
       {{"/mnt/games/SteamLibrary"}}},
      {"escapes, comments, conditions and bare words",
       "// written by hand\nlibraryfolders { 0 { path \"/mnt/a \\\"quoted\\\" \\\\ b\" [$LINUX] }\n"
       "  \"1\" { \"PATH\" \"/mnt/c\" } // trailing\n}",
       {{"/mnt/a \"quoted\" \\ b", "/mnt/c"}}},
      {"no libraries", "\"libraryfolders\"\n{\n}\n", std::vector<std::string>{}},
      {"another file", "\"AppState\"\n{\n\t\"appid\"\t\t\"228980\"\n}\n", std::vector<std::string>{}},
      {"empty", "", std::vector<std::string>{}},
      {"unclosed block", "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"/mnt/a\"\n", std::nullopt},
      {"unclosed string", "\"libraryfolders\" { \"0\" { \"path\" \"/mnt/a } }", std::nullopt},
      {"stray brace", "\"libraryfolders\" { } }", std::nullopt},
      {"key without value", "\"libraryfolders\" { \"0\" }", std::nullopt},
      {"brace for a key", "{ \"a\" \"b\" }", std::nullopt},
      {"too deep", std::string(100, '{'), std::nullopt},
      {"as deep as allowed",
       "\"libraryfolders\" { \"0\" { \"path\" \"/mnt/a\" " + [] {
         // The two enclosing blocks use up two levels, hence the minus 2: were the limit 10, eight
         // nested blocks would bring the depth to exactly 10.
         std::string nested;
         for (int i = 0; i < cgdata::wine::kMaxKeyValuesDepth - 2; ++i) nested += "\"k\" { ";
         return nested + std::string(cgdata::wine::kMaxKeyValuesDepth - 2, '}');
       }() + " } }",
       {{"/mnt/a"}}},
  };
  for (const Case& c : cases) {
    // EXPECT lets the remaining cases run after a mismatch, and the name tells which one failed.
    EXPECT_EQ(Libraries(c.text), c.paths) << c.name;
  }
}

TEST(SteamLibraryFolders, TakesTimeLinearInTheText) {
  // A million unclosed blocks would recurse that deep if the depth were not
  // bounded; a long flat file parses in one pass.
  EXPECT_FALSE(ParseKeyValues(std::string(1 << 20, '{')).has_value());
  std::string flat = "\"libraryfolders\" {\n";
  // Keys k0 to k99999 are not numbers, so none of their values may appear among the paths; only
  // the final "1" does.
  for (int i = 0; i < 100000; ++i) flat += "\"k" + std::to_string(i) + "\" \"v\"\n";
  flat += "\"1\" \"/mnt/last\"\n}\n";
  EXPECT_EQ(Libraries(flat), std::vector<std::string>{"/mnt/last"});
}

}  // namespace
