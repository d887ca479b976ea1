#include "ui/search_report.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace {

using cgdata::ERegistryException;
using cgdata::GamePlace;
using cgdata::GameSearch;
using cgdata::PathProblem;
using cgdata::PlaceOrigin;
using cgdata::PlaceSource;
using cgdata::RefusedPlace;
using cgdata::TakenBecause;

const PlaceOrigin kNamed{PlaceSource::kWinePrefix, "", ""};
const PlaceOrigin kDefault{PlaceSource::kDefaultPrefix, "", ""};
const PlaceOrigin kSteam{PlaceSource::kLauncher, "Steam", "/home/u/.local/share/Steam/steamapps/compatdata"};
const PlaceOrigin kLutris{PlaceSource::kLauncher, "Lutris", "/home/u/.config/lutris/games/neprico.yml"};
const std::string kOther = "ほかのプレフィックスを使うときは、WINEPREFIX にそのパスを指定して起動します。例：WINEPREFIX=";
const std::string kGames =
    "ゲームのプレフィックスを使うときは、WINEPREFIX に / で始まるそのパスを指定して起動します。"
    "例：WINEPREFIX=~/Games/nepuriko ./nepriedit";
const ui::StartUp kStarted{"./nepriedit", "/home/u/ダウンロード", std::nullopt};

ui::StartUp WithError(ERegistryException error) {
  ui::StartUp start_up = kStarted;
  start_up.registry_error = std::move(error);
  return start_up;
}

struct Case {
  const char* name;
  GameSearch search;
  ui::StartUp start_up;
  // In order: the place taken or what stopped the search, other places, refusals, then the hint,
  // which is absent when WINEPREFIX named the place taken.
  std::vector<std::string> lines;
};

// The first line says what this run will use, or that it uses none and
// what CG full will then do; every other place holding the key and every
// refusal gets a line of its own, the place that stopped the search only
// once; the last says how to choose, with the command as it was started.
// Paths stand byte for byte, UTF-8 or not.
TEST(DescribeSearchTest, SaysWhatThisRunUsesAndHowToChooseAnother) {
  const Case cases[] = {
      {"named",
       {GamePlace{"/w", kNamed}, TakenBecause::kNamed, {}, {}, std::nullopt},
       kStarted,
       {"プレフィックス /w を使います（WINEPREFIX で指定）。"}},
      {"default",
       {GamePlace{"/home/u/.wine", kDefault}, TakenBecause::kDefaultHoldsKey, {}, {}, std::nullopt},
       kStarted,
       {"プレフィックス /home/u/.wine を使います（Wine の標準の場所）。ゲームが登録されているので、ほかは探していません。",
        kOther + "~/Games/nepuriko ./nepriedit"}},
      {"newest among launchers",
       {GamePlace{"/home/u/wine/\xff", kLutris},
        TakenBecause::kNewestCgFile,
        {GamePlace{"/home/u/.local/share/Steam/steamapps/compatdata/1/pfx", kSteam}},
        {RefusedPlace{"/home/u/.wine", kDefault, PathProblem::kNotOwnPrefix},
         RefusedPlace{"/games/steamapps/compatdata/2/pfx", kSteam, PathProblem::kNotOwnPrefix}},
        std::nullopt},
       kStarted,
       {"プレフィックス /home/u/wine/\xff を使います（Lutris の /home/u/.config/lutris/games/neprico.yml から）。"
        "ゲームが登録されているプレフィックスのうち、ネプリコCG.QRX の更新日時がいちばん新しいものです。",
        "ゲームはプレフィックス /home/u/.local/share/Steam/steamapps/compatdata/1/pfx にも登録されています"
        "（Steam の /home/u/.local/share/Steam/steamapps/compatdata から）。",
        "プレフィックス /home/u/.wine はほかのユーザーのものなので使いません。Wine もほかのユーザーのプレフィックスは使いません。",
        "プレフィックス /games/steamapps/compatdata/2/pfx（Steam の /home/u/.local/share/Steam/steamapps/compatdata から）"
        "はほかのユーザーのものなので使いません。Wine もほかのユーザーのプレフィックスは使いません。",
        kOther + "/home/u/.local/share/Steam/steamapps/compatdata/1/pfx ./nepriedit"}},
      {"first without a file",
       {GamePlace{"/p", kSteam}, TakenBecause::kFirstHoldingKey, {}, {}, std::nullopt},
       kStarted,
       {"プレフィックス /p を使います（Steam の /home/u/.local/share/Steam/steamapps/compatdata から）。"
        "ゲームが登録されているプレフィックスのうち、最初に見つけたものです（どれにもまだ ネプリコCG.QRX がありません）。",
        kOther + "~/Games/nepuriko ./nepriedit"}},
      {"nowhere: no prefix is used, the start-up folder is named",
       {GamePlace{"/home/u/.wine", kDefault}, TakenBecause::kNoneHoldsKey, {}, {}, std::nullopt},
       kStarted,
       {"ゲームはどのプレフィックスにも登録されていません。"
        "ＣＧフルは、起動したフォルダ /home/u/ダウンロード に ネプリコCG.QRX があれば、それに書き込みます。",
        kGames}},
      {"nowhere, the start-up folder gone",
       {GamePlace{"/home/u/.wine", kDefault}, TakenBecause::kNoneHoldsKey, {}, {}, std::nullopt},
       {"nepriedit", "", std::nullopt},
       {"ゲームはどのプレフィックスにも登録されていません。ＣＧフルは、起動したフォルダに ネプリコCG.QRX があれば、それに書き込みます。",
        "ゲームのプレフィックスを使うときは、WINEPREFIX に / で始まるそのパスを指定して起動します。"
        "例：WINEPREFIX=~/Games/nepuriko nepriedit"}},
      {"the usual place's registry unreadable: not 'registered nowhere'",
       {GamePlace{"/home/u/.wine", kDefault}, TakenBecause::kNoneHoldsKey, {}, {}, std::nullopt},
       WithError({"/home/u/.wine/user.reg", cgdata::SystemError{EACCES, "許可がありません"}}),
       {"プレフィックス /home/u/.wine（Wine の標準の場所）のレジストリファイル /home/u/.wine/user.reg を読めません"
        "（許可がありません）。ほかのプレフィックスにもゲームの登録が見つからないので、ＣＧフルは何も書き込みません。",
        kGames}},
      {"the named place's registry is a folder",
       {GamePlace{"/w", kNamed}, TakenBecause::kNamed, {}, {}, std::nullopt},
       WithError({"/w/user.reg", cgdata::FoundKind::kFolder}),
       {"プレフィックス /w（WINEPREFIX で指定）のレジストリファイル /w/user.reg を読めません（フォルダです）。"
        "ＣＧフルは何も書き込みません。"}},
      {"a malformed value in the place taken",
       {GamePlace{"/home/u/.wine", kDefault}, TakenBecause::kDefaultHoldsKey, {}, {}, std::nullopt},
       WithError({ERegistryException::Error::kBadType, ""}),
       {"プレフィックス /home/u/.wine を使います（Wine の標準の場所）。ゲームが登録されているので、ほかは探していません。",
        "レジストリのゲームの値からフォルダがわからないので、ＣＧフルは何も書き込みません（'' のﾃﾞｰﾀ型が不正です）。",
        kOther + "~/Games/nepuriko ./nepriedit"}},
      {"refused WINEPREFIX: the reason says what to do",
       {std::nullopt, TakenBecause::kNothingTaken, {},
        {RefusedPlace{"wine", kNamed, PathProblem::kRelativeWinePrefix}},
        RefusedPlace{"wine", kNamed, PathProblem::kRelativeWinePrefix}},
       kStarted,
       {"使えるプレフィックスがありません。WINEPREFIX（wine）は / で始まるパスではないので使いません。Wine もこの指定は使いません。"
        "/ で始まるパスで指定してください。"}},
      {"the usual place another user's, no launcher's holds the game",
       {std::nullopt, TakenBecause::kNothingTaken, {},
        {RefusedPlace{"/home/u/.wine", kDefault, PathProblem::kNotOwnPrefix}},
        RefusedPlace{"/home/u/.wine", kDefault, PathProblem::kNotOwnPrefix}},
       kStarted,
       {"使えるプレフィックスがありません。プレフィックス /home/u/.wine はほかのユーザーのものなので使いません。"
        "Wine もほかのユーザーのプレフィックスは使いません。",
        kGames}},
      {"paths the shell would split are quoted",
       {GamePlace{"/home/u/.wine", kDefault}, TakenBecause::kNewestCgFile,
        {GamePlace{"/mnt/Steam Library/pfx", kSteam}}, {}, std::nullopt},
       {"/home/u/My Games/it's/nepriedit", "/", std::nullopt},
       {"プレフィックス /home/u/.wine を使います（Wine の標準の場所）。"
        "ゲームが登録されているプレフィックスのうち、ネプリコCG.QRX の更新日時がいちばん新しいものです。",
        "ゲームはプレフィックス /mnt/Steam Library/pfx にも登録されています"
        "（Steam の /home/u/.local/share/Steam/steamapps/compatdata から）。",
        kOther + "'/mnt/Steam Library/pfx' '/home/u/My Games/it'\\''s/nepriedit'"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ui::DescribeSearch(c.search, c.start_up), c.lines) << c.name;
  }
}

}  // namespace
