/*
 * Checks, as a table, the Japanese lines that ui::DescribeSearch makes from a finished search for
 * the game's Wine environment. Each case builds a GameSearch by hand and compares the whole
 * returned vector, so wording, line count and order all matter. The search results are literals,
 * so the paths in them need not exist on the machine running the test.
 */
#include "ui/search_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using cgdata::GamePlace;
using cgdata::GameSearch;
using cgdata::PathProblem;
using cgdata::PlaceOrigin;
using cgdata::PlaceSource;
using cgdata::RefusedPlace;
using cgdata::TakenBecause;

const PlaceOrigin kNamed{PlaceSource::kWinePrefix, "", ""};
const PlaceOrigin kDefault{PlaceSource::kDefaultPrefix, "", ""};
// The launcher's name and the path where it was found are printed as given, not worked out from
// the place: the refused /games/steamapps/compatdata/2/pfx is still reported under this /home/u
// path.
const PlaceOrigin kSteam{PlaceSource::kLauncher, "Steam", "/home/u/.local/share/Steam/steamapps/compatdata"};
const PlaceOrigin kLutris{PlaceSource::kLauncher, "Lutris", "/home/u/.config/lutris/games/neprico.yml"};
// Stops inside an open parenthesis, right after WINEPREFIX=, so each case must add an example
// folder, the command and the closing bracket. The folder is another place holding the key when
// the case has one, else ~/Games/nepuriko.
const std::string kChoose =
    "ほかの Wine 環境を使うには、WINEPREFIX にそのフォルダを設定して起動します（例: WINEPREFIX=";

struct Case {
  const char* name;
  // Filled by position: the place taken, the reason, other places holding the key, refusals, and
  // the refusal that stopped the search.
  GameSearch search;
  // In order: the place taken or what stopped the search, other places, refusals, then the hint,
  // which is absent when WINEPREFIX named the place taken.
  std::vector<std::string> lines;
};

// The line for the place taken says why; every other place holding the key
// and every refusal gets a line of its own, the place that stopped the
// search only once; paths stand byte for byte, UTF-8 or not.
TEST(DescribeSearchTest, OneLineForTheTakenPlaceAndOneForEachOtherAndEachRefusal) {
  // The newest case gives 1 taken + 1 other + 2 refused + 1 hint = 5 lines. Its byte 0xFF can't
  // occur in UTF-8, so any re-encoding of the path would show. The last case lists one refusal
  // twice, in the list and as the stop, yet expects one line for it plus the hint.
  const Case cases[] = {
      {"named",
       {GamePlace{"/w", kNamed}, TakenBecause::kNamed, {}, {}, std::nullopt},
       {"使う Wine 環境: /w（WINEPREFIX で指定されたもの）"}},
      {"default",
       {GamePlace{"/home/u/.wine", kDefault}, TakenBecause::kDefaultHoldsKey, {}, {}, std::nullopt},
       {"使う Wine 環境: /home/u/.wine（Wine の既定の場所。ゲームが登録されているので、ほかは探していません）",
        kChoose + "~/Games/nepuriko nepriedit）"}},
      {"newest among launchers",
       {GamePlace{"/home/u/wine/\xff", kLutris},
        TakenBecause::kNewestCgFile,
        {GamePlace{"/home/u/.local/share/Steam/steamapps/compatdata/1/pfx", kSteam}},
        {RefusedPlace{"/home/u/.wine", kDefault, PathProblem::kNotOwnPrefix},
         RefusedPlace{"/games/steamapps/compatdata/2/pfx", kSteam, PathProblem::kNotOwnPrefix}},
        std::nullopt},
       {"使う Wine 環境: /home/u/wine/\xff（Lutris の /home/u/.config/lutris/games/neprico.yml で見つけたもの。"
        "ゲームが登録されているもののうち、ネプリコCG.QRX の更新がいちばん新しいものです）",
        "ゲームが登録されているほかの Wine 環境: /home/u/.local/share/Steam/steamapps/compatdata/1/pfx（Steam の "
        "/home/u/.local/share/Steam/steamapps/compatdata で見つけたもの）",
        "使いません: Wine 環境 /home/u/.wine はほかのユーザーのものです。Wine と同じく、ここでは開きません",
        "使いません: Wine 環境 /games/steamapps/compatdata/2/pfx はほかのユーザーのものです。Wine と同じく、"
        "ここでは開きません（Steam の /home/u/.local/share/Steam/steamapps/compatdata で見つけたもの）",
        kChoose + "/home/u/.local/share/Steam/steamapps/compatdata/1/pfx nepriedit）"}},
      {"first without a file",
       {GamePlace{"/p", kSteam}, TakenBecause::kFirstHoldingKey, {}, {}, std::nullopt},
       {"使う Wine 環境: /p（Steam の /home/u/.local/share/Steam/steamapps/compatdata で見つけたもの。"
        "ゲームが登録されているもののうち最初のものです。どれにもまだ ネプリコCG.QRX がありません）",
        kChoose + "~/Games/nepuriko nepriedit）"}},
      {"nowhere",
       {GamePlace{"/home/u/.wine", kDefault}, TakenBecause::kNoneHoldsKey, {}, {}, std::nullopt},
       {"使う Wine 環境: /home/u/.wine（Wine の既定の場所。ゲームはどこにも登録されていないので、"
        "ネプリコCG.QRX は起動したフォルダで探します）",
        kChoose + "~/Games/nepuriko nepriedit）"}},
      {"refused WINEPREFIX",
       {std::nullopt, TakenBecause::kNothingTaken, {},
        {RefusedPlace{"wine", kNamed, PathProblem::kRelativeWinePrefix}},
        RefusedPlace{"wine", kNamed, PathProblem::kRelativeWinePrefix}},
       {"使える Wine 環境がありません: WINEPREFIX が絶対パスではありません（wine）。Wine と同じく、この設定では開きません",
        kChoose + "~/Games/nepuriko nepriedit）"}},
  };
  for (const Case& c : cases) {
    // EXPECT rather than ASSERT, so one wrong case doesn't hide the rest; the name tells which
    // failed.
    EXPECT_EQ(ui::DescribeSearch(c.search), c.lines) << c.name;
  }
}

}  // namespace
