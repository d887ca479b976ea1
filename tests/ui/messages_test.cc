// The words of every message after a failed start-up or CG full, from what
// the core reports.
#include "ui/messages.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace {

using cgdata::FailureCause;
using cgdata::FoundKind;
using cgdata::PathProblem;
using cgdata::WriteResult;
using cgdata::WriteStatus;
using cgdata::WriteStep;

// The status is left as a new WriteResult has it, so this also pins that a fresh result counts as
// success. The location, the backup and the byte count are filled in to show that none of them
// brings up a message by itself.
TEST(DescribeWriteResultTest, SuccessIsSilent) {
  WriteResult result;
  result.location = "/games/ネプリコCG.QRX";
  result.backup = "/games/ネプリコCG.QRX.bak";
  result.bytes_written = cgdata::kCgFullImageSize;
  EXPECT_FALSE(ui::DescribeWriteResult(result).has_value());
}

// Headline, location and reason are joined by line breaks, in that order. Two statuses share the
// headline ＣＧデータファイルを開けません, so the headline streamed on a failure does not tell those two rows
// apart.
TEST(DescribeWriteResultTest, EachFailureNamesWhatFailedWhereAndWhy) {
  struct Case {
    WriteStatus status;
    const char* headline;
  };
  const Case cases[] = {
      {WriteStatus::kPathUnusable, "ＣＧデータファイルの場所がわかりません"},
      {WriteStatus::kNotFound, "ＣＧデータファイルが見つかりません"},
      {WriteStatus::kNotRegularFile, "ＣＧデータファイルを開けません"},
      {WriteStatus::kAccessDenied, "ＣＧデータファイルを開けません"},
      {WriteStatus::kBackupFailed, "バックアップを作れませんでした"},
      {WriteStatus::kWriteFailed, "ＣＧデータファイルに書き込めませんでした"},
  };
  for (const Case& c : cases) {
    WriteResult result;
    result.status = c.status;
    result.location = "/p/drive_c/Game/ネプリコCG.QRX";
    // kOpen shows the system's words bare, which makes the third line exactly 理由. A step such as
    // kTempFile would put its own words and a colon before them.
    result.cause.step = cgdata::WriteStep::kOpen;
    result.cause.error = {EIO, "理由"};
    const auto text = ui::DescribeWriteResult(result);
    // An ASSERT, because the next line dereferences the optional.
    ASSERT_TRUE(text.has_value()) << c.headline;
    EXPECT_EQ(*text, std::string(c.headline) + "\n/p/drive_c/Game/ネプリコCG.QRX\n理由");
  }
}

TEST(DescribeWriteResultTest, LeavesOutWhatIsNotKnown) {
  WriteResult result;
  result.status = WriteStatus::kPathUnusable;
  // With no location and no cause the headline stands alone, without a trailing line break. The
  // optional is compared as it is: an empty one is unequal to the text, so the check fails
  // cleanly.
  EXPECT_EQ(ui::DescribeWriteResult(result), "ＣＧデータファイルの場所がわかりません");
  // The reason now follows the headline directly: the location is still unknown, and no blank line
  // stands in for it.
  result.cause.step = cgdata::WriteStep::kName;
  result.cause.path_problem = cgdata::PathProblem::kEmpty;
  EXPECT_EQ(ui::DescribeWriteResult(result),
            "ＣＧデータファイルの場所がわかりません\n"
            "ゲームのフォルダがレジストリから読めませんでした");
}

TEST(DescribeWriteResultTest, APartialWriteSaysHowFarItGotAndWhereTheOldContentIs) {
  WriteResult result;
  result.status = WriteStatus::kWriteFailed;
  result.location = "/g/ネプリコCG.QRX";
  result.cause.step = cgdata::WriteStep::kWrite;
  result.cause.error = {ENOSPC, "No space left on device"};
  result.bytes_written = 100;
  result.backup = "/g/ネプリコCG.QRX.bak";
  EXPECT_EQ(ui::DescribeWriteResult(result),
            "ＣＧデータファイルに書き込めませんでした\n/g/ネプリコCG.QRX\n"
            "No space left on device\n"
            "書き換える 226 バイトのうち、先頭の 100 バイトは書き換わっています。\n"
            "元の内容は /g/ネプリコCG.QRX.bak にあります。");

  // Nothing written: the file is as it was, so the backup is not worth a word.
  result.bytes_written = 0;
  EXPECT_EQ(ui::DescribeWriteResult(result),
            "ＣＧデータファイルに書き込めませんでした\n/g/ネプリコCG.QRX\n"
            "No space left on device");

  // A failed backup does not exist, whatever its name.
  result.status = WriteStatus::kBackupFailed;
  result.cause.step = cgdata::WriteStep::kTempFile;
  result.cause.error = {EACCES, "Permission denied"};
  result.bytes_written = 0;
  EXPECT_EQ(ui::DescribeWriteResult(result),
            "バックアップを作れませんでした\n/g/ネプリコCG.QRX\n一時ファイルを作れません（Permission denied）");
}

// A name that is no backup: what is there, then what to do about it.
TEST(DescribeWriteResultTest, ATakenBackupNameSaysWhatIsThereAndWhatToDo) {
  WriteResult result;
  result.status = WriteStatus::kBackupFailed;
  result.location = "/g/ネプリコCG.QRX";
  result.backup = "/g/ネプリコCG.QRX.bak";
  result.cause.step = cgdata::WriteStep::kBackupName;
  result.cause.found = FoundKind::kOthersFile;
  EXPECT_EQ(ui::DescribeWriteResult(result),
            "バックアップを作れませんでした\n/g/ネプリコCG.QRX\n"
            "/g/ネプリコCG.QRX.bak はほかのユーザーのファイルです\n"
            "このファイルはバックアップとしては使えません。持ち主に削除してもらうか、自分でほかの場所へ"
            "移動すれば、次のＣＧフルでバックアップを作ります。");
  result.cause.found = FoundKind::kFolder;
  EXPECT_EQ(ui::DescribeWriteResult(result),
            "バックアップを作れませんでした\n/g/ネプリコCG.QRX\n/g/ネプリコCG.QRX.bak はフォルダです\n"
            "中身を確かめてから、ほかの場所へ移動してください。次のＣＧフルでバックアップを作ります。");
}

// The base of the three builders below. Only the step is set; the other fields keep their
// defaults, so each row of the table differs from a blank cause in just what it names.
FailureCause Cause(WriteStep step) {
  FailureCause cause;
  cause.step = step;
  return cause;
}
// Path problems go with the step kName. The subject is the piece of the path that the words quote:
// "Q" comes out as ドライブ Q:, and "pfx/ネ" appears in brackets.
FailureCause Problem(PathProblem problem, std::string subject = {}) {
  FailureCause cause = Cause(WriteStep::kName);
  cause.path_problem = problem;
  cause.subject = std::move(subject);
  return cause;
}
// For something that exists but is of the wrong kind: there is no system error to quote, so the
// words come from the kind.
FailureCause Found(WriteStep step, FoundKind found) {
  FailureCause cause = Cause(step);
  cause.found = found;
  return cause;
}
// Only the text reaches the reason. Code 5 with アクセスが拒否されました。 gives that sentence and no number.
FailureCause SystemSaid(WriteStep step, int code, std::string text) {
  FailureCause cause = Cause(step);
  cause.error = {code, std::move(text)};
  return cause;
}

// Each reason as both windows show it: the system's words where a call
// failed, after what the backup was doing; the backup's name where it is
// what the reason is about.
TEST(FailureReasonTest, EachCauseHasItsWords) {
  struct Case {
    FailureCause cause;
    const char* reason;
  };
  const Case cases[] = {
      {Problem(PathProblem::kEmpty), "ゲームのフォルダがレジストリから読めませんでした"},
      {Problem(PathProblem::kNotInCodePage), "フォルダ名に Shift-JIS で表せない文字があります"},
      {Problem(PathProblem::kTooLong), "パスが 255 バイトを超えます"},
      {Problem(PathProblem::kNotCp932), "Shift-JIS として読めないパスです"},
      {Problem(PathProblem::kNul), "NUL 文字を含むパスです"},
      {Problem(PathProblem::kDevice), "デバイスを指すパスには書き込みません"},
      {Problem(PathProblem::kNetwork), "ネットワーク上のパスには書き込みません"},
      {Problem(PathProblem::kNoDrive), "ドライブ名のないパスです"},
      {Problem(PathProblem::kNoSuchDrive, "Q"), "ドライブ Q: がこのプレフィックスにありません"},
      {Problem(PathProblem::kInvalidName),
       "パスに Windows では使えない名前があります（* ? < > | \" や制御文字を含む名前、「...」など）"},
      {Problem(PathProblem::kForeignLink, "/games/p/drive_c/Game/ネプリコCG.QRX"),
       "/games/p/drive_c/Game/ネプリコCG.QRX はほかのユーザーのシンボリックリンクです。"
       "思わぬファイルを書き換えないように、このリンクはたどりません"},
      {Problem(PathProblem::kForeignFolder, "/games/p/drive_c/Game"),
       "プレフィックスの中のフォルダ /games/p/drive_c/Game はほかのユーザーのものなので、"
       "その中のファイルには書き込みません"},
      {Problem(PathProblem::kRelativeWinePrefix, "pfx/ネ"),
       "WINEPREFIX（pfx/ネ）は / で始まるパスではないので使いません。Wine もこの指定は使いません。/ で始まるパスで指定してください"},
      {Problem(PathProblem::kNoHome), "HOME が空なので、ホームフォルダがわかりません"},
      {Problem(PathProblem::kRelativeHome, "h"),
       "HOME（h）が / で始まるパスではないので、どのプレフィックスも使いません。Wine も同じです"},
      {Problem(PathProblem::kNotOwnPrefix, "/p"),
       "プレフィックス /p はほかのユーザーのものなので使いません。Wine もほかのユーザーのプレフィックスは使いません"},
      {Found(WriteStep::kProbe, FoundKind::kFolder), "フォルダです"},
      {Found(WriteStep::kOpen, FoundKind::kNotRegularFile), "通常のファイルではありません"},
      {Found(WriteStep::kBackupName, FoundKind::kFolder), "/g/x.bak はフォルダです"},
      {Found(WriteStep::kBackupName, FoundKind::kSymbolicLink), "/g/x.bak はシンボリックリンクです"},
      {Found(WriteStep::kBackupName, FoundKind::kReparsePoint),
       "/g/x.bak はリンク（リパースポイント）です"},
      {Found(WriteStep::kBackupName, FoundKind::kNotRegularFile),
       "/g/x.bak は通常のファイルではありません"},
      {Found(WriteStep::kBackupName, FoundKind::kTheDataFile),
       "/g/x.bak はＣＧデータファイル自身へのハードリンクです"},
      {Found(WriteStep::kBackupName, FoundKind::kOthersFile), "/g/x.bak はほかのユーザーのファイルです"},
      {Found(WriteStep::kBackupName, FoundKind::kOtherNames),
       "/g/x.bak はほかの名前（ハードリンク）もあるファイルです"},
      {Found(WriteStep::kBackupName, FoundKind::kUnreadable),
       "/g/x.bak は読み取りの許可がないファイルです"},
      {Found(WriteStep::kBackupName, FoundKind::kLargerThanFile),
       "/g/x.bak はＣＧデータファイルより大きいファイルです"},
      {SystemSaid(WriteStep::kProbe, ENOENT, "No such file or directory"),
       "No such file or directory"},
      {SystemSaid(WriteStep::kOpen, 5, "アクセスが拒否されました。"), "アクセスが拒否されました。"},
      {SystemSaid(WriteStep::kBackupName, EIO, "E"), "/g/x.bak を確かめられません（E）"},
      {SystemSaid(WriteStep::kReadOriginal, EIO, "E"), "元のファイルを読めません（E）"},
      {SystemSaid(WriteStep::kTempFile, EIO, "E"), "一時ファイルを作れません（E）"},
      // Windows ends its words with a full stop; the bracket closes without it.
      {SystemSaid(WriteStep::kTempFile, 5, "アクセスが拒否されました。"), "一時ファイルを作れません（アクセスが拒否されました）"},
      {SystemSaid(WriteStep::kTempFile, 5, "Access denied."), "一時ファイルを作れません（Access denied）"},
      {SystemSaid(WriteStep::kCopy, EIO, "E"), "バックアップにコピーできません（E）"},
      {SystemSaid(WriteStep::kTempWrite, EIO, "E"), "一時ファイルに書き込めません（E）"},
      {SystemSaid(WriteStep::kLink, EEXIST, "E"), "バックアップを /g/x.bak として保存できません（E）"},
      {SystemSaid(WriteStep::kWrite, ENOSPC, "E"), "E"},
      {SystemSaid(WriteStep::kFlush, EIO, "E"), "E"},
      {SystemSaid(WriteStep::kClose, EIO, "E"), "E"},
      {Cause(WriteStep::kNoProgress), "書き込みが進みません"},
      {Cause(WriteStep::kNone), ""},
  };
  for (const Case& c : cases) {
    WriteResult result;
    result.status = WriteStatus::kBackupFailed;
    result.backup = "/g/x.bak";
    result.cause = c.cause;
    EXPECT_EQ(ui::FailureReason(result), c.reason) << static_cast<int>(c.cause.step);
  }
}

TEST(RegistryErrorMessageTest, TheFormLibrarysWordsWithTheValueName) {
  using Error = cgdata::ERegistryException::Error;
  EXPECT_EQ(ui::RegistryErrorMessage({Error::kBadType, ""}), "'' のﾃﾞｰﾀ型が不正です");
  EXPECT_EQ(ui::RegistryErrorMessage({Error::kReadFailed, ""}), "'' の取得に失敗しました");
  EXPECT_EQ(ui::RegistryErrorMessage({Error::kBadType, "パス"}), "'パス' のﾃﾞｰﾀ型が不正です");
  // The log's what() says the same in English.
  EXPECT_STREQ(cgdata::ERegistryException(Error::kReadFailed, "").what(),
               "registry value '' could not be read");
  // Wine's registry file, with the system's words or what the name is.
  EXPECT_EQ(ui::RegistryErrorMessage({"/p/user.reg", cgdata::SystemError{EACCES, "Permission denied"}}),
            "レジストリファイル /p/user.reg を読めません（Permission denied）");
  EXPECT_EQ(ui::RegistryErrorMessage({"/p/user.reg", FoundKind::kNotRegularFile}),
            "レジストリファイル /p/user.reg を読めません（通常のファイルではありません）");
}

}  // namespace
