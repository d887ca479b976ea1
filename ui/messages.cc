#include "ui/messages.h"

#include <string_view>

namespace ui {
namespace {

using cgdata::FoundKind;
using cgdata::PathProblem;
using cgdata::WriteStatus;
using cgdata::WriteStep;

std::string_view Headline(WriteStatus status) {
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
      return "フォルダ名にシフトJISで表せない文字があります";
    case PathProblem::kTooLong:
      return "パスが 255 バイトを超えます";
    case PathProblem::kNotCp932:
      return "シフトJISとして読めないパスです";
    case PathProblem::kNul:
      return "NUL 文字を含むパスです";
    case PathProblem::kDevice:
      return "デバイスのパスは開きません";
    case PathProblem::kNetwork:
      return "ネットワーク上のパスは開きません";
    case PathProblem::kNoDrive:
      return "ドライブ名のないパスです";
    case PathProblem::kNoSuchDrive:
      return "ドライブ " + subject + ": がこの Wine 環境にありません";
    case PathProblem::kInvalidName:
      return "パスに Windows では使えない名前があります（* ? < > | \" や制御文字を含む名前、「...」など）";
    case PathProblem::kForeignLink:
      return subject + " はほかのユーザーが作ったシンボリックリンクです。知らないファイルを書き換えないよう、"
                       "このリンクはたどりません";
    case PathProblem::kForeignFolder:
      return "プレフィックスの中のフォルダ " + subject + " はほかのユーザーのものです。ほかのユーザーのフォルダには"
             "書き込みません";
    case PathProblem::kRelativeWinePrefix:
      return "WINEPREFIX が絶対パスではありません（" + subject + "）。Wine と同じく、この設定では開きません";
    case PathProblem::kNoHome:
      return "ホームフォルダがわかりません（HOME が空です）";
    case PathProblem::kRelativeHome:
      return "HOME が絶対パスではありません（" + subject + "）。Wine と同じく、この設定では開きません";
    case PathProblem::kNotOwnPrefix:
      return "Wine 環境 " + subject + " はほかのユーザーのものです。Wine と同じく、ここでは開きません";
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
      return "ＣＧデータファイルそのもの（ハードリンク）です";
  }
  return {};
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
      return "バックアップに写せません";
    case WriteStep::kTempWrite:
      return "一時ファイルに書き込めません";
    case WriteStep::kLink:
      return backup + " を置けません";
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

}  // namespace

std::string FailureReason(const cgdata::WriteResult& result) {
  const cgdata::FailureCause& cause = result.cause;
  if (cause.step == WriteStep::kName) return PathProblemText(cause.path_problem, cause.subject);
  if (cause.step == WriteStep::kNoProgress) return "書き込みが進みません";
  if (cause.found != FoundKind::kNone) {
    const std::string found(FoundText(cause.found));
    return cause.step == WriteStep::kBackupName ? result.backup + ": " + found : found;
  }
  if (cause.error.text.empty()) return {};
  const std::string step = StepText(cause.step, result.backup);
  return step.empty() ? cause.error.text : step + ": " + cause.error.text;
}

std::optional<std::string> DescribeWriteResult(const cgdata::WriteResult& result) {
  if (result.ok()) return std::nullopt;
  std::string text(Headline(result.status));
  if (!result.location.empty()) text += "\n" + result.location;
  if (const std::string reason = FailureReason(result); !reason.empty()) text += "\n" + reason;
  if (result.status == WriteStatus::kWriteFailed && result.bytes_written > 0) {
    text += "\nファイルの先頭 " + std::to_string(result.bytes_written) + " バイト（" +
            std::to_string(cgdata::kCgFullImageSize) + " バイト中）は書き換えられています。";
  }
  if (result.status != WriteStatus::kBackupFailed && !result.backup.empty() &&
      result.bytes_written > 0) {
    text += "\n元の内容は " + result.backup + " にあります。";
  }
  return text;
}

std::string RegistryErrorMessage(const cgdata::ERegistryException& error) {
  using Error = cgdata::ERegistryException::Error;
  switch (error.error()) {
    case Error::kBadType:
      return "'" + error.name() + "' のﾃﾞｰﾀ型が不正です";
    case Error::kReadFailed:
      return "'" + error.name() + "' の取得に失敗しました";
    case Error::kFileUnreadable: {
      const std::string why = error.found() != FoundKind::kNone
                                  ? std::string(FoundText(error.found()))
                                  : error.system_error().text;
      return "レジストリファイル " + error.name() + " を読めません: " + why;
    }
  }
  return error.what();
}

}  // namespace ui
