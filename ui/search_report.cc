#include "ui/search_report.h"

#include "ui/messages.h"

namespace ui {
namespace {

using cgdata::PathProblem;
using cgdata::PlaceSource;
using cgdata::TakenBecause;

// Where a place came from, to stand in "（" "）" after its path.
std::string Origin(const cgdata::PlaceOrigin& origin) {
  switch (origin.source) {
    case PlaceSource::kWinePrefix:
      return "WINEPREFIX で指定";
    case PlaceSource::kDefaultPrefix:
      return "Wine の標準の場所";
    case PlaceSource::kLauncher:
      return origin.launcher + " の " + origin.named_by + " から";
    case PlaceSource::kSystem:
      return "この Windows のレジストリ";
  }
  return {};
}

std::string Why(TakenBecause because) {
  switch (because) {
    case TakenBecause::kDefaultHoldsKey:
      return "ゲームが登録されているので、ほかは探していません。";
    case TakenBecause::kNewestCgFile:
      return "ゲームが登録されているプレフィックスのうち、ネプリコCG.QRX の更新日時がいちばん新しいものです。";
    case TakenBecause::kFirstHoldingKey:
      return "ゲームが登録されているプレフィックスのうち、最初に見つけたものです（どれにもまだ ネプリコCG.QRX がありません）。";
    case TakenBecause::kNamed:
    case TakenBecause::kNoneHoldsKey:
    case TakenBecause::kNothingTaken:
      break;
  }
  return {};
}

// A launcher's place names where it was found right after its path, before
// the reason's own sentences; other reasons carry it at the end.
std::string Refusal(const cgdata::RefusedPlace& refused) {
  if (refused.origin.source != PlaceSource::kLauncher) return PathProblemText(refused.reason, refused.prefix) + "。";
  const std::string origin = "（" + Origin(refused.origin) + "）";
  if (refused.reason == PathProblem::kNotOwnPrefix) {
    return PathProblemText(refused.reason, refused.prefix + origin) + "。";
  }
  return PathProblemText(refused.reason, refused.prefix) + origin + "。";
}

// The taken place's registry file could not be read: whether the game is
// registered there is not known, and nothing will be written.
std::string Unreadable(const cgdata::GameSearch& search, const cgdata::ERegistryException& error) {
  const std::string why = RegistryFileProblem(error);
  std::string line = "プレフィックス " + search.taken->prefix + "（" + Origin(search.taken->origin) +
                     "）のレジストリファイル " + error.name() + " を読めません（" + why + "）。";
  if (search.because == TakenBecause::kNoneHoldsKey) {
    line += "ほかのプレフィックスにもゲームの登録が見つからないので、";
  }
  return line + "ＣＧフルは何も書き込みません。";
}

std::string Nowhere(const StartUp& start_up) {
  const std::string folder =
      start_up.current_folder.empty() ? "起動したフォルダ" : "起動したフォルダ " + start_up.current_folder + " ";
  return "ゲームはどのプレフィックスにも登録されていません。ＣＧフルは、" + folder + "に ネプリコCG.QRX があれば、それに書き込みます。";
}

}  // namespace

std::string ShellWord(std::string_view word) {
  // A leading ~ is left for the shell to expand, as the player would type it.
  constexpr std::string_view kSpecial = " \t\n'\"\\$`!*?[]{}()<>|&;#";
  if (!word.empty() && word.find_first_of(kSpecial) == std::string_view::npos) return std::string(word);
  std::string quoted = "'";
  for (const char c : word) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

std::vector<std::string> DescribeSearch(const cgdata::GameSearch& search, const StartUp& start_up) {
  const auto& registry_error = start_up.registry_error;
  const bool unreadable =
      registry_error && registry_error->error() == cgdata::ERegistryException::Error::kFileUnreadable;
  std::vector<std::string> lines;
  if (search.taken && unreadable) {
    lines.push_back(Unreadable(search, *registry_error));
  } else if (search.taken && search.because == TakenBecause::kNoneHoldsKey) {
    lines.push_back(Nowhere(start_up));
  } else if (search.taken) {
    lines.push_back("プレフィックス " + search.taken->prefix + " を使います（" + Origin(search.taken->origin) +
                    "）。" + Why(search.because));
    if (registry_error) {
      lines.push_back("レジストリのゲームの値からフォルダがわからないので、ＣＧフルは何も書き込みません（" +
                      RegistryErrorMessage(*registry_error) + "）。");
    }
  } else if (search.stopped_by) {
    lines.push_back("使えるプレフィックスがありません。" + Refusal(*search.stopped_by));
  }
  for (const cgdata::GamePlace& other : search.others_holding_key) {
    lines.push_back("ゲームはプレフィックス " + other.prefix + " にも登録されています（" + Origin(other.origin) + "）。");
  }
  for (const cgdata::RefusedPlace& refused : search.refused) {
    if (search.stopped_by && refused == *search.stopped_by) continue;
    lines.push_back(Refusal(refused));
  }

  // How to choose: another place than the one taken, or the game's own
  // when none was; a relative WINEPREFIX already says what to do.
  const std::string example =
      !search.others_holding_key.empty() ? ShellWord(search.others_holding_key.front().prefix) : "~/Games/nepuriko";
  const std::string command = "例：WINEPREFIX=" + example + " " + ShellWord(start_up.command);
  if (search.taken && search.because != TakenBecause::kNamed && search.because != TakenBecause::kNoneHoldsKey &&
      !unreadable) {
    lines.push_back("ほかのプレフィックスを使うときは、WINEPREFIX にそのパスを指定して起動します。" + command);
  } else if (search.because == TakenBecause::kNoneHoldsKey ||
             (search.stopped_by && search.stopped_by->reason != PathProblem::kRelativeWinePrefix)) {
    lines.push_back("ゲームのプレフィックスを使うときは、WINEPREFIX に / で始まるそのパスを指定して起動します。" + command);
  }
  return lines;
}

}  // namespace ui
