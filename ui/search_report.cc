/*
 * Turns a finished search into Japanese lines in a fixed order: the prefix taken or what stopped
 * the search, other prefixes holding the key, refusals, then the WINEPREFIX hint. The helpers
 * return fragments without line ends, which DescribeSearch joins, and nothing is kept between
 * calls.
 */
#include "ui/search_report.h"

#include "ui/messages.h"

namespace ui {
namespace {

using cgdata::PlaceSource;
using cgdata::TakenBecause;

// Where a place came from, to follow "（" in a line.
std::string Origin(const cgdata::PlaceOrigin& origin) {
  switch (origin.source) {
    case PlaceSource::kWinePrefix:
      return "WINEPREFIX で指定されたもの";
    case PlaceSource::kDefaultPrefix:
      return "Wine の既定の場所";
    case PlaceSource::kLauncher:
      return origin.launcher + " の " + origin.named_by + " で見つけたもの";
    case PlaceSource::kSystem:
      return "この Windows のレジストリ";
  }
  return {};
}

// Each non-empty reason opens with "。" because it continues the bracket after Origin's words. A
// default prefix holding the key reads "（Wine の既定の場所。ゲームが登録されているので、ほかは探していません）"; a named one adds
// nothing.
std::string Why(TakenBecause because) {
  switch (because) {
    case TakenBecause::kNamed:
      return "";
    case TakenBecause::kDefaultHoldsKey:
      return "。ゲームが登録されているので、ほかは探していません";
    case TakenBecause::kNewestCgFile:
      return "。ゲームが登録されているもののうち、ネプリコCG.QRX の更新がいちばん新しいものです";
    case TakenBecause::kFirstHoldingKey:
      return "。ゲームが登録されているもののうち最初のものです。どれにもまだ ネプリコCG.QRX がありません";
    case TakenBecause::kNoneHoldsKey:
      return "。ゲームはどこにも登録されていないので、ネプリコCG.QRX は起動したフォルダで探します";
    case TakenBecause::kNothingTaken:
      break;
  }
  return {};
}

std::string Refusal(const cgdata::RefusedPlace& refused) {
  std::string line = PathProblemText(refused.reason, refused.prefix);
  // The other sources add no bracket; a launcher's path is one the player may never have typed, so
  // its finder is named.
  if (refused.origin.source == PlaceSource::kLauncher) line += "（" + Origin(refused.origin) + "）";
  return line;
}

}  // namespace

std::vector<std::string> DescribeSearch(const cgdata::GameSearch& search) {
  std::vector<std::string> lines;
  // A place taken wins over stopped_by; with neither set, the list starts at the lines below.
  if (search.taken) {
    lines.push_back("使う Wine 環境: " + search.taken->prefix + "（" + Origin(search.taken->origin) +
                    Why(search.because) + "）");
  } else if (search.stopped_by) {
    lines.push_back("使える Wine 環境がありません: " + Refusal(*search.stopped_by));
  }
  for (const cgdata::GamePlace& other : search.others_holding_key) {
    lines.push_back("ゲームが登録されているほかの Wine 環境: " + other.prefix + "（" + Origin(other.origin) + "）");
  }
  for (const cgdata::RefusedPlace& refused : search.refused) {
    // The refusal that stopped the search may be in this list too, and the first line has already
    // told it.
    if (search.stopped_by && refused == *search.stopped_by) continue;
    lines.push_back("使いません: " + Refusal(refused));
  }
  // A player who set WINEPREFIX needs no hint. It is still given when nothing was taken.
  if (search.because != TakenBecause::kNamed) {
    // A real prefix holding the key makes the better example; the fixed path stands in when there
    // is none.
    const std::string example =
        !search.others_holding_key.empty() ? search.others_holding_key.front().prefix : "~/Games/nepuriko";
    lines.push_back("ほかの Wine 環境を使うには、WINEPREFIX にそのフォルダを設定して起動します（例: WINEPREFIX=" +
                    example + " nepriedit）");
  }
  return lines;
}

}  // namespace ui
