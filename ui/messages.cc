#include "ui/messages.h"

#include <string_view>

namespace ui {
namespace {

using cgdata::FoundKind;
using cgdata::PathProblem;
using cgdata::WriteStatus;
using cgdata::WriteStep;

std::string_view Headline(WriteStatus status) {
  // There is no default, so a compiler can warn when a new status has no headline. kWritten falls
  // through to the empty text.
  switch (status) {
    case WriteStatus::kWritten:
      break;
    case WriteStatus::kPathUnusable:
      return "ＣＧデータファイルの場所がわかりません";
    case WriteStatus::kNotFound:
      return "ＣＧデータファイルが見つかりません";
    case WriteStatus::kNotRegularFile:
    case WriteStatus::kAccessDenied:
      return "ＣＧデータファイルを開けません";
    case WriteStatus::kBackupFailed:
      return "バックアップを作れませんでした";
    case WriteStatus::kWriteFailed:
      return "ＣＧデータファイルに書き込めませんでした";
  }
  return {};
}

}  // namespace

std::string PathProblemText(PathProblem problem, const std::string& subject) {
  switch (problem) {
    case PathProblem::kNone:
      break;
    case PathProblem::kEmpty:
      return "ゲームのフォルダがレジストリから読めませんでした";
    case PathProblem::kNotInCodePage:
      return "フォルダ名に Shift-JIS で表せない文字があります";
    case PathProblem::kTooLong:
      return "パスが 255 バイトを超えます";
    case PathProblem::kNotCp932:
      return "Shift-JIS として読めないパスです";
    case PathProblem::kNul:
      return "NUL 文字を含むパスです";
    case PathProblem::kDevice:
      return "デバイスを指すパスには書き込みません";
    case PathProblem::kNetwork:
      return "ネットワーク上のパスには書き込みません";
    case PathProblem::kNoDrive:
      return "ドライブ名のないパスです";
    case PathProblem::kNoSuchDrive:
      return "ドライブ " + subject + ": がこのプレフィックスにありません";
    case PathProblem::kInvalidName:
      return "パスに Windows では使えない名前があります（* ? < > | \" や制御文字を含む名前、「...」など）";
    case PathProblem::kForeignLink:
      return subject + " はほかのユーザーのシンボリックリンクです。思わぬファイルを書き換えないように、"
                       "このリンクはたどりません";
    case PathProblem::kForeignFolder:
      return "プレフィックスの中のフォルダ " + subject + " はほかのユーザーのものなので、その中のファイルには"
             "書き込みません";
    case PathProblem::kRelativeWinePrefix:
      return "WINEPREFIX（" + subject + "）は / で始まるパスではないので使いません。Wine もこの指定は使いません。/ で始まるパスで指定してください";
    case PathProblem::kNoHome:
      return "HOME が空なので、ホームフォルダがわかりません";
    case PathProblem::kRelativeHome:
      return "HOME（" + subject + "）が / で始まるパスではないので、どのプレフィックスも使いません。Wine も同じです";
    case PathProblem::kNotOwnPrefix:
      // The start-up lines put where a launcher's place was found in
      // brackets after its path: no space stands after a bracket.
      return "プレフィックス " + subject + (subject.ends_with("）") ? "" : " ") +
             "はほかのユーザーのものなので使いません。Wine もほかのユーザーのプレフィックスは使いません";
  }
  return {};
}

namespace {

std::string_view FoundText(FoundKind found) {
  switch (found) {
    case FoundKind::kNone:
      break;
    case FoundKind::kFolder:
      return "フォルダです";
    case FoundKind::kSymbolicLink:
      return "シンボリックリンクです";
    case FoundKind::kReparsePoint:
      return "リンク（リパースポイント）です";
    case FoundKind::kNotRegularFile:
      return "通常のファイルではありません";
    case FoundKind::kTheDataFile:
      return "ＣＧデータファイル自身へのハードリンクです";
    case FoundKind::kOthersFile:
      return "ほかのユーザーのファイルです";
    case FoundKind::kOtherNames:
      return "ほかの名前（ハードリンク）もあるファイルです";
    case FoundKind::kUnreadable:
      return "読み取りの許可がないファイルです";
    case FoundKind::kLargerThanFile:
      return "ＣＧデータファイルより大きいファイルです";
  }
  return {};
}

// What the player does when the backup's name is taken.
std::string_view TakenNameAdvice(FoundKind found) {
  if (found == FoundKind::kOthersFile) {
    return "このファイルはバックアップとしては使えません。持ち主に削除してもらうか、自分でほかの場所へ"
           "移動すれば、次のＣＧフルでバックアップを作ります。";
  }
  return "中身を確かめてから、ほかの場所へ移動してください。次のＣＧフルでバックアップを作ります。";
}

// What a backup step was doing when the system refused it; the file's own
// steps need no words beside the headline.
std::string StepText(WriteStep step, const std::string& backup) {
  switch (step) {
    case WriteStep::kBackupName:
      return backup + " を確かめられません";
    case WriteStep::kReadOriginal:
      return "元のファイルを読めません";
    case WriteStep::kTempFile:
      return "一時ファイルを作れません";
    case WriteStep::kCopy:
      return "バックアップにコピーできません";
    case WriteStep::kTempWrite:
      return "一時ファイルに書き込めません";
    case WriteStep::kLink:
      return "バックアップを " + backup + " として保存できません";
    case WriteStep::kNone:
    case WriteStep::kName:
    case WriteStep::kProbe:
    case WriteStep::kOpen:
    case WriteStep::kWrite:
    case WriteStep::kNoProgress:
    case WriteStep::kFlush:
    case WriteStep::kClose:
      break;
  }
  return {};
}

// The system's words after a step, in "（" "）": Windows ends its messages
// with a full stop, which does not stand before the closing bracket.
std::string InBrackets(std::string_view text) {
  for (const std::string_view stop : {"。", "."}) {
    if (text.size() > stop.size() && text.substr(text.size() - stop.size()) == stop) {
      text.remove_suffix(stop.size());
      break;
    }
  }
  return "（" + std::string(text) + "）";
}

}  // namespace

std::string FailureReason(const cgdata::WriteResult& result) {
  const cgdata::FailureCause& cause = result.cause;
  if (cause.step == WriteStep::kName) return PathProblemText(cause.path_problem, cause.subject);
  if (cause.step == WriteStep::kNoProgress) return "書き込みが進みません";
  if (cause.found != FoundKind::kNone) {
    const std::string found(FoundText(cause.found));
    return cause.step == WriteStep::kBackupName ? result.backup + " は" + found : found;
  }
  if (cause.error.text.empty()) return {};
  const std::string step = StepText(cause.step, result.backup);
  return step.empty() ? cause.error.text : step + InBrackets(cause.error.text);
}

std::optional<std::string> DescribeWriteResult(const cgdata::WriteResult& result) {
  if (result.ok()) return std::nullopt;
  std::string text(Headline(result.status));
  if (!result.location.empty()) text += "\n" + result.location;
  if (const std::string reason = FailureReason(result); !reason.empty()) text += "\n" + reason;
  if (result.cause.step == WriteStep::kBackupName && result.cause.found != FoundKind::kNone) {
    text += "\n" + std::string(TakenNameAdvice(result.cause.found));
  }
  if (result.status == WriteStatus::kWriteFailed && result.bytes_written > 0) {
    text += "\n書き換える " + std::to_string(cgdata::kCgFullImageSize) + " バイトのうち、先頭の " +
            std::to_string(result.bytes_written) + " バイトは書き換わっています。";
  }
  if (result.status != WriteStatus::kBackupFailed && !result.backup.empty() &&
      result.bytes_written > 0) {
    text += "\n元の内容は " + result.backup + " にあります。";
  }
  return text;
}

std::string RegistryFileProblem(const cgdata::ERegistryException& error) {
  return error.found() != FoundKind::kNone ? std::string(FoundText(error.found()))
                                           : error.system_error().text;
}

std::string RegistryErrorMessage(const cgdata::ERegistryException& error) {
  using Error = cgdata::ERegistryException::Error;
  switch (error.error()) {
    case Error::kBadType:
      return "'" + error.name() + "' のﾃﾞｰﾀ型が不正です";
    case Error::kReadFailed:
      return "'" + error.name() + "' の取得に失敗しました";
    case Error::kFileUnreadable:
      return "レジストリファイル " + error.name() + " を読めません" + InBrackets(RegistryFileProblem(error));
  }
  return error.what();
}

}  // namespace ui
