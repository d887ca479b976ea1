// CG full against real files inside a throwaway Wine prefix.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <map>

#include "cgdata/backup.h"
#include "cgdata/cgdata.h"
#include "cgdata/find_game.h"
#include "cgdata/platform/file.h"
#include "cgdata/platform/game_places.h"
#include "tests/support/temp_prefix.h"
#include "tests/support/user_reg_text.h"
#include "ui/messages.h"

namespace {

namespace fs = std::filesystem;
using cgdata::WriteStatus;
using cgdata::testing::GameUserReg;
using cgdata::testing::Image;
using cgdata::testing::Pattern;
using cgdata::testing::ReadFile;
using cgdata::testing::TempPrefix;
using cgdata::testing::WriteFile;

const std::string kWindowsPath = std::string("C:\\Game\\") + std::string(cgdata::kCgFileNameCp932);
// What the box says to do when the backup's name holds something else.
const std::string kMoveItAway =
    "中身を確かめてから、ほかの場所へ移動してください。次のＣＧフルでバックアップを作ります。";
// The second user where the tests run as root.
constexpr uid_t kNobody = 65534;

// True only when chattr exits with 0. Its error text is discarded because failure is an expected
// answer here: callers that set the flag skip the test, and callers that clear it ignore the
// result.
bool Chattr(const char* flag, const fs::path& path) {
  const std::string command = std::string("chattr ") + flag + " '" + path.string() + "' 2>/dev/null";
  return std::system(command.c_str()) == 0;
}

// Every file under a folder with its content, to see what a run touched.
std::map<fs::path, std::string> Snapshot(const fs::path& root) {
  std::map<fs::path, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    // This check comes first because is_regular_file() follows links, so a link to a regular file
    // would be recorded as if its content lived here too. Links, folders, FIFOs and sockets leave
    // no entry in the map, so comparing two snapshots says nothing about them.
    if (entry.is_symlink()) continue;
    if (entry.is_regular_file()) files[fs::relative(entry.path(), root)] = ReadFile(entry.path());
  }
  return files;
}

// What run returns, run in a child process: for what the test process
// must not change about itself (its user, its locale).
std::string InChild(const std::function<std::string()>& run) {
  int out[2];
  EXPECT_EQ(::pipe(out), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(out[0]);
    const std::string report = run();
    (void)!::write(out[1], report.data(), report.size());
    ::_exit(0);
  }
  ::close(out[1]);
  std::string report;
  char buffer[4096];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) report.append(buffer, n);
  ::close(out[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  return report;
}

// Googletest builds a new fixture for each test, so each one starts with its own prefix. There is
// no SetUp(): a test has to create File() itself, and its absence is a state some tests rely on.
class WriterTest : public ::testing::Test {
 protected:
  fs::path File() const { return prefix_.drive_c() / "Game" / "ネプリコCG.QRX"; }
  // The suffix is appended to the whole name, giving "ネプリコCG.QRX.bak"; the extension is not
  // replaced.
  fs::path Backup() const { return File().string() + ".bak"; }
  cgdata::WriteResult Write() { return Write(cgdata::CgFilePath(kWindowsPath)); }
  cgdata::WriteResult Write(const cgdata::CgFilePath& path) {
    return cgdata::WriteCgFullImage(path, prefix_.files());
  }

  TempPrefix prefix_;
};

TEST_F(WriterTest, OverwritesTheHeadKeepsTheRestAndBacksUpOnce) {
  // The image is 226 bytes long, so these sizes cover an empty file, shorter ones including one
  // byte short, an exact fit and a longer file. With 100 the file grows to 226 bytes; with 1000 it
  // stays at 1000, bytes 226 to 999 being the old ones.
  for (const std::size_t size : {0, 100, 225, 226, 1000}) {
    SCOPED_TRACE(size);
    const std::string old = Pattern(size);
    WriteFile(File(), old);
    // The previous size left its backup here, and an existing backup is kept, so without this the
    // comparison with the new old content would fail from the second size on.
    fs::remove(Backup());

    const cgdata::WriteResult result = Write();
    ASSERT_EQ(result.status, WriteStatus::kWritten) << ui::FailureReason(result);
    EXPECT_EQ(result.bytes_written, 226u);
    // The result reports the path with links resolved, so the expected value has to be canonical
    // too; the temporary folder may itself be reached through a link.
    EXPECT_EQ(result.location, fs::canonical(File()).string());
    EXPECT_EQ(result.backup, fs::canonical(File()).string() + ".bak");

    // The size test is needed because substr(226) throws std::out_of_range on a string shorter
    // than 226 bytes.
    const std::string expected = Image() + (size > 226 ? old.substr(226) : "");
    EXPECT_EQ(ReadFile(File()), expected);
    EXPECT_EQ(ReadFile(Backup()), old);

    // A second run changes nothing, and the backup keeps the oldest state.
    ASSERT_TRUE(Write().ok());
    EXPECT_EQ(ReadFile(File()), expected);
    EXPECT_EQ(ReadFile(Backup()), old);
  }
}

TEST_F(WriterTest, AnExistingBackupIsNeverReplaced) {
  WriteFile(File(), Pattern(300));
  WriteFile(Backup(), "older");
  ASSERT_TRUE(Write().ok());
  EXPECT_EQ(ReadFile(Backup()), "older");
  // No temporary file is left behind either.
  EXPECT_EQ(std::distance(fs::directory_iterator(File().parent_path()), {}), 2);
}

// What is at NAME.bak decides: a regular file of its own that could hold
// the whole old content is an earlier backup and stays; anything else would
// leave the old content with no copy, so nothing is written and the box
// says why and what to do.
TEST_F(WriterTest, OnlyARegularFileOfItsOwnCountsAsTheBackup) {
  const std::string old = Pattern(1000);
  struct Case {
    const char* what;
    std::function<void(const fs::path& file, const fs::path& bak)> make;
    const char* why;  // empty: kept as the backup
  };
  const Case cases[] = {
      {"a regular file of other content",
       [](const fs::path&, const fs::path& bak) { WriteFile(bak, "older"); }, ""},
      {"a folder", [](const fs::path&, const fs::path& bak) { fs::create_directory(bak); },
       "フォルダです"},
      {"a FIFO",
       [](const fs::path&, const fs::path& bak) { ASSERT_EQ(::mkfifo(bak.c_str(), 0600), 0); },
       "通常のファイルではありません"},
      {"a socket",
       [](const fs::path&, const fs::path& bak) {
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         ASSERT_LT(bak.string().size(), sizeof address.sun_path);
         std::strcpy(address.sun_path, bak.c_str());
         const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
         ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
         ::close(sock);
       },
       "通常のファイルではありません"},
      {"a device",
       [](const fs::path&, const fs::path& bak) {
         if (::mknod(bak.c_str(), S_IFCHR | 0600, ::makedev(1, 3)) != 0) {
           fs::create_symlink("/dev/null", bak);  // no right to make one: a link to one
         }
       },
       nullptr},
      {"a dangling symbolic link",
       [](const fs::path&, const fs::path& bak) { fs::create_symlink("nowhere", bak); },
       "シンボリックリンクです"},
      {"a symbolic link to the file itself",
       [](const fs::path& file, const fs::path& bak) { fs::create_symlink(file.filename(), bak); },
       "シンボリックリンクです"},
      {"a symbolic link to another file",
       [](const fs::path& file, const fs::path& bak) {
         WriteFile(file.parent_path() / "other", "older");
         fs::create_symlink("other", bak);
       },
       "シンボリックリンクです"},
      {"a hard link to the file itself",
       [](const fs::path& file, const fs::path& bak) { fs::create_hard_link(file, bak); },
       "ＣＧデータファイル自身へのハードリンクです"},
      {"a second name of another file",
       [](const fs::path& file, const fs::path& bak) {
         WriteFile(file.parent_path() / "other", "older");
         fs::create_hard_link(file.parent_path() / "other", bak);
       },
       "ほかの名前（ハードリンク）もあるファイルです"},
      {"a file its owner may not read",
       [](const fs::path&, const fs::path& bak) {
         WriteFile(bak, "older");
         fs::permissions(bak, fs::perms::owner_write);
       },
       "読み取りの許可がないファイルです"},
      {"a file longer than the CG data file",
       [](const fs::path&, const fs::path& bak) { WriteFile(bak, Pattern(1001)); },
       "ＣＧデータファイルより大きいファイルです"},
      // As every file on a disk without Unix permissions shows.
      {"a file anyone may write",
       [](const fs::path&, const fs::path& bak) {
         WriteFile(bak, "older");
         fs::permissions(bak, fs::perms::all);
       },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(File().parent_path());
    WriteFile(File(), old);
    c.make(File(), Backup());
    const auto before = Snapshot(prefix_.root());
    struct stat bak_before;
    ASSERT_EQ(::lstat(Backup().c_str(), &bak_before), 0);

    const cgdata::WriteResult result = Write();
    struct stat bak_after;
    ASSERT_EQ(::lstat(Backup().c_str(), &bak_after), 0);
    EXPECT_EQ(bak_after.st_ino, bak_before.st_ino);
    if (c.why && !*c.why) {
      EXPECT_TRUE(result.ok()) << ui::FailureReason(result);
      EXPECT_EQ(ReadFile(File()), Image() + old.substr(226));
      EXPECT_EQ(ReadFile(Backup()), "older");
      continue;
    }
    EXPECT_EQ(result.status, WriteStatus::kBackupFailed);
    EXPECT_EQ(result.cause.step, cgdata::WriteStep::kBackupName);
    EXPECT_EQ(result.bytes_written, 0u);
    EXPECT_EQ(Snapshot(prefix_.root()), before);
    const std::string text = ui::DescribeWriteResult(result).value_or("");
    const std::string bak = fs::canonical(File()).string() + ".bak";
    const std::string why = c.why                         ? c.why
                            : S_ISLNK(bak_before.st_mode) ? "シンボリックリンクです"
                                                          : "通常のファイルではありません";
    EXPECT_EQ(text, "バックアップを作れませんでした\n" + fs::canonical(File()).string() + "\n" +
                        bak + " は" + why + "\n" + kMoveItAway);
  }
}

// A game folder shared through a group: another user put an empty file of
// theirs at the backup's name before the first CG full. It is no backup of
// the player's, so nothing is written and the box says whose it is.
TEST_F(WriterTest, ABackupAnotherUserPlantedIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "a player and another user need root to be made";
  // The player is an ordinary user of the folder's group; the other is nobody.
  constexpr uid_t kPlayer = 61234;
  constexpr gid_t kGroup = 61234;
  const std::string old = Pattern(1000);
  WriteFile(File(), old);
  const fs::path folder = File().parent_path();
  for (fs::path p = folder; p != prefix_.root().parent_path(); p = p.parent_path()) {
    ASSERT_EQ(::chown(p.c_str(), kPlayer, kGroup), 0);
  }
  ASSERT_EQ(::chown(File().c_str(), kPlayer, kGroup), 0);
  ASSERT_EQ(::chmod(folder.c_str(), 02775), 0);
  WriteFile(Backup(), "");
  ASSERT_EQ(::chown(Backup().c_str(), kNobody, kGroup), 0);
  ASSERT_EQ(::chmod(Backup().c_str(), 0600), 0);

  // One CG full as the player: status, what was found, and the box.
  auto write_as_player = [&] {
    return InChild([&] {
      if (::setresgid(kGroup, kGroup, kGroup) != 0 || ::setresuid(kPlayer, kPlayer, kPlayer) != 0) {
        return std::string("could not become the player");
      }
      const cgdata::WriteResult result = Write();
      return std::to_string(static_cast<int>(result.status)) + " " +
             std::to_string(static_cast<int>(result.cause.found)) + "\n" +
             ui::DescribeWriteResult(result).value_or("");
    });
  };

  const std::string report = write_as_player();
  EXPECT_EQ(report.substr(0, report.find('\n')),
            std::to_string(static_cast<int>(WriteStatus::kBackupFailed)) + " " +
                std::to_string(static_cast<int>(cgdata::FoundKind::kOthersFile)));
  EXPECT_EQ(ReadFile(File()), old);
  struct stat bak;
  ASSERT_EQ(::lstat(Backup().c_str(), &bak), 0);
  EXPECT_EQ(bak.st_uid, kNobody);
  EXPECT_EQ(bak.st_size, 0);
  EXPECT_NE(report.find(fs::canonical(File()).string() + ".bak はほかのユーザーのファイルです\n"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("持ち主に削除してもらうか"), std::string::npos) << report;

  // Once it is gone, the next CG full makes the player's own backup.
  fs::remove(Backup());
  EXPECT_EQ(write_as_player(), std::to_string(static_cast<int>(WriteStatus::kWritten)) + " 0\n");
  ASSERT_EQ(::lstat(Backup().c_str(), &bak), 0);
  EXPECT_EQ(bak.st_uid, kPlayer);
  EXPECT_EQ(ReadFile(Backup()), old);
}

// The box's last line is the system's reason in the user's language; in a
// locale of another character set (EUC-JP, as older Japanese setups have
// it) it still reaches the box as UTF-8.
TEST_F(WriterTest, TheSystemsReasonIsUtf8InAnEucJpLocale) {
  const auto reason_in = [&](const char* locale) {
    return InChild([&] {
      if (!std::setlocale(LC_ALL, locale)) return std::string("no locale");
      const cgdata::WriteResult result = Write();  // there is no file
      return result.cause.error.text;
    });
  };
  if (::geteuid() == 0) {
    if (reason_in("ja_JP.eucJP") == "no locale") {
      std::system("localedef -f EUC-JP -i ja_JP ja_JP.eucJP >/dev/null 2>&1");
    }
    if (reason_in("ja_JP.UTF-8") == "no locale") {
      std::system("localedef -f UTF-8 -i ja_JP ja_JP.UTF-8 >/dev/null 2>&1");
    }
  }
  const std::string euc = reason_in("ja_JP.eucJP");
  const std::string utf8 = reason_in("ja_JP.UTF-8");
  if (euc == "no locale" || utf8 == "no locale") {
    GTEST_SKIP() << "ja_JP.eucJP or ja_JP.UTF-8 is not installed, and making it needs root";
  }
  if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return (c & 0x80) == 0; })) {
    GTEST_SKIP() << "glibc has no Japanese messages here (libc-l10n): " << utf8;
  }
  EXPECT_EQ(utf8, "そのようなファイルやディレクトリはありません");
  EXPECT_EQ(euc, utf8);
}

// The backup is the player's alone: its permission bits are the file's
// without the group's and others' write, even where the file is a hard link
// of another user's file that anyone may write.
TEST_F(WriterTest, NobodyElseMayWriteTheBackup) {
  struct Case {
    mode_t file;
    mode_t backup;
    bool of_another_user;
  };
  const Case cases[] = {
      {0600, 0600, false}, {0640, 0640, false}, {0644, 0644, false},
      {0664, 0644, false}, {0666, 0644, false}, {0777, 0755, false},
      {0666, 0644, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.file) + (c.of_another_user ? " of another user" : ""));
    fs::remove_all(File().parent_path());
    const std::string old = Pattern(500);
    if (c.of_another_user) {
      if (::geteuid() != 0) {
        std::cout << "skipped: a hard link of another user's file needs root\n";
        continue;
      }
      const fs::path theirs = prefix_.root() / "theirs";
      WriteFile(theirs, old);
      ASSERT_EQ(::chown(theirs.c_str(), kNobody, kNobody), 0);
      ASSERT_EQ(::chmod(theirs.c_str(), c.file), 0);
      fs::create_directories(File().parent_path());
      fs::create_hard_link(theirs, File());
    } else {
      WriteFile(File(), old);
      ASSERT_EQ(::chmod(File().c_str(), c.file), 0);
    }
    ASSERT_TRUE(Write().ok());
    struct stat bak;
    ASSERT_EQ(::stat(Backup().c_str(), &bak), 0);
    EXPECT_EQ(bak.st_mode & 07777, c.backup);
    EXPECT_EQ(bak.st_uid, ::geteuid());
    EXPECT_EQ(ReadFile(Backup()), old);
    fs::remove(prefix_.root() / "theirs");
  }
}

TEST_F(WriterTest, FilesThatCannotBeWrittenAreLeftAsTheyWere) {
  // The folder exists in all cases, so "missing" tests an absent file and not an absent folder.
  fs::create_directories(File().parent_path());
  struct Case {
    const char* name;
    void (*make)(const fs::path&);
    WriteStatus status;
  };
  // Links at the file's own name are judged by their target, unlike links at the backup's name:
  // one to a device is not a regular file, and a dangling one counts as not found. Writes to
  // /dev/full fail with ENOSPC, so a run that got as far as writing would report another status.
  const Case cases[] = {
      {"missing", [](const fs::path&) {}, WriteStatus::kNotFound},
      {"folder", [](const fs::path& p) { fs::create_directory(p); }, WriteStatus::kNotRegularFile},
      {"fifo", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); },
       WriteStatus::kNotRegularFile},
      {"device", [](const fs::path& p) { fs::create_symlink("/dev/full", p); },
       WriteStatus::kNotRegularFile},
      {"dangling link", [](const fs::path& p) { fs::create_symlink("nowhere", p); },
       WriteStatus::kNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // remove_all() deletes a link and not its target, so /dev/full is not touched, and it also
    // copes with the folder made by an earlier case.
    fs::remove_all(File());
    c.make(File());
    const auto before = Snapshot(prefix_.root());
    const cgdata::WriteResult result = Write();
    EXPECT_EQ(result.status, c.status) << ui::FailureReason(result);
    EXPECT_FALSE(ui::FailureReason(result).empty());
    EXPECT_EQ(result.bytes_written, 0u);
    EXPECT_EQ(Snapshot(prefix_.root()), before);
    EXPECT_FALSE(fs::exists(Backup()));
  }
}

TEST_F(WriterTest, AccessDeniedWhenTheFileRefusesWriters) {
  const std::string old = Pattern(500);
  WriteFile(File(), old);
  // Permission bits do not stop root, so root needs the immutable flag to get the same refusal.
  // Where neither works the test is skipped, since the write would succeed.
  if (::geteuid() != 0) {
    fs::permissions(File(), fs::perms::owner_read);
  } else if (!Chattr("+i", File())) {
    GTEST_SKIP() << "root ignores permissions and this file system has no immutable flag";
  }
  const cgdata::WriteResult result = Write();
  // The flag has to go before the prefix is cleaned up, because an immutable file cannot be
  // deleted. For an ordinary user it was not set, and the result is ignored.
  Chattr("-i", File());
  EXPECT_EQ(result.status, WriteStatus::kAccessDenied) << ui::FailureReason(result);
  EXPECT_EQ(ReadFile(File()), old);
  EXPECT_FALSE(fs::exists(Backup()));
}

TEST_F(WriterTest, NoBackupMeansNoWrite) {
  const std::string old = Pattern(500);
  WriteFile(File(), old);
  const fs::path folder = File().parent_path();
  if (::geteuid() != 0) {
    // Without write permission the folder takes no new entry, but it can still be searched and the
    // file in it is still writable. A failure therefore comes from the backup and not from opening
    // the file.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
  } else if (!Chattr("+i", folder)) {
    GTEST_SKIP() << "root ignores permissions and this file system has no immutable flag";
  }
  const cgdata::WriteResult result = Write();
  Chattr("-i", folder);
  fs::permissions(folder, fs::perms::owner_all);
  EXPECT_EQ(result.status, WriteStatus::kBackupFailed);
  EXPECT_FALSE(ui::FailureReason(result).empty());
  EXPECT_EQ(ReadFile(File()), old);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), {}), 1);
}

TEST_F(WriterTest, AFileSizeLimitFailsTheWriteOrTheBackupAndSaysSo) {
  // With SIGXFSZ ignored, as the program does, a write past the limit fails
  // with EFBIG like one on a full disk.
  struct Case {
    std::size_t size;
    rlim_t limit;
    WriteStatus status;
    int bytes_written;
  };
  // In the first case the empty backup needs no bytes, then the image stops at 100 of its 226
  // bytes. In the second the copy of 1000 bytes hits the limit at 500, so the file itself is not
  // touched.
  const Case cases[] = {
      {0, 100, WriteStatus::kWriteFailed, 100},    // the backup fits, the image does not
      {1000, 500, WriteStatus::kBackupFailed, 0},  // the backup does not fit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    fs::remove_all(File().parent_path());
    const std::string old = Pattern(c.size);
    WriteFile(File(), old);
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    // The limit and the signal setting apply to a whole process, and an ordinary user cannot raise
    // a lowered hard limit again, so each case runs in a child. It leaves through _exit(), which
    // runs no destructors, so the prefix is still there for the parent to inspect.
    const pid_t child = ::fork();
    if (child == 0) {
      ::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{c.limit, c.limit};
      ::setrlimit(RLIMIT_FSIZE, &limit);
      const cgdata::WriteResult result = Write();
      // The result exists only in the child's memory, so the two numbers that the parent checks go
      // back through the pipe.
      const int report[2] = {static_cast<int>(result.status),
                             static_cast<int>(result.bytes_written)};
      (void)!::write(pipe_fds[1], report, sizeof report);
      ::_exit(0);
    }
    int report[2] = {-1, -1};
    ::close(pipe_fds[1]);
    // The parent has closed its own writing end by now. If the child dies without reporting,
    // read() returns 0 and the assertion fails instead of waiting for ever.
    ASSERT_EQ(::read(pipe_fds[0], report, sizeof report), static_cast<ssize_t>(sizeof report));
    ::close(pipe_fds[0]);
    ::waitpid(child, nullptr, 0);
    EXPECT_EQ(report[0], static_cast<int>(c.status));
    EXPECT_EQ(report[1], c.bytes_written);
    // With size 0 and 100 bytes written this is the first 100 image bytes plus nothing; min()
    // keeps substr() from starting past the end. With 0 bytes written it is the whole old content.
    EXPECT_EQ(ReadFile(File()), Image().substr(0, c.bytes_written) +
                                    old.substr(std::min<std::size_t>(c.bytes_written, c.size)));
    // A backup that fits is whole; one that does not leaves nothing behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(File().parent_path()), {}),
              c.status == WriteStatus::kBackupFailed ? 1 : 2);
  }
}

// Blocks the file system really allocates for a file.
off_t Allocated(const fs::path& path) {
  struct stat st;
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
  // st_blocks counts units of 512 bytes, whatever block size the file system uses.
  return static_cast<off_t>(st.st_blocks) * 512;
}

TEST_F(WriterTest, TheBackupKeepsHolesTimesAndPermissions) {
  // 1 GiB that is almost all hole: data at the start, in the middle and a
  // hole at the end.
  constexpr off_t kSize = off_t{1} << 30;
  const std::string head = Pattern(1000);
  const std::string middle = "in the middle";
  WriteFile(File(), head);
  {
    const int fd = ::open(File().c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    // Writing at 512 MiB leaves a hole after the first 1000 bytes, and ftruncate() then extends
    // the file to 1 GiB without adding data.
    ASSERT_EQ(::pwrite(fd, middle.data(), middle.size(), kSize / 2),
              static_cast<ssize_t>(middle.size()));
    ASSERT_EQ(::ftruncate(fd, kSize), 0);
    ::close(fd);
  }
  ASSERT_EQ(::chmod(File().c_str(), 0640), 0);
  const struct timespec times[2] = {{1000000000, 123456789}, {1200000000, 987654321}};
  // The times are set after the content, since writing would change the modification time. The
  // access time is the older of the two, so on a relatime mount reading the file for the copy may
  // move it: the backup must get the value from before that read.
  ASSERT_EQ(::utimensat(AT_FDCWD, File().c_str(), times, 0), 0);
  const off_t allocated = Allocated(File());

  ASSERT_TRUE(Write().ok());

  struct stat bak;
  // Taken before the backup is read below, because that read may change its access time.
  ASSERT_EQ(::stat(Backup().c_str(), &bak), 0);
  EXPECT_EQ(bak.st_size, kSize);
  // Holes stay holes: no more blocks than the file itself had.
  EXPECT_LE(Allocated(Backup()), allocated);
  EXPECT_EQ(bak.st_mode & 07777, 0640u);
  EXPECT_EQ(bak.st_atim.tv_sec, times[0].tv_sec);
  EXPECT_EQ(bak.st_atim.tv_nsec, times[0].tv_nsec);
  EXPECT_EQ(bak.st_mtim.tv_sec, times[1].tv_sec);
  EXPECT_EQ(bak.st_mtim.tv_nsec, times[1].tv_nsec);
  const int fd = ::open(Backup().c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  std::string got(head.size(), '\0');
  EXPECT_EQ(::pread(fd, got.data(), got.size(), 0), static_cast<ssize_t>(got.size()));
  EXPECT_EQ(got, head);
  got.assign(middle.size() + 2, '\0');
  // Starts one byte before the text and ends one byte after it, 15 bytes for a text of 13. The
  // zero bytes on both sides show that it sits at exactly the same offset.
  EXPECT_EQ(::pread(fd, got.data(), got.size(), kSize / 2 - 1), static_cast<ssize_t>(got.size()));
  EXPECT_EQ(got, std::string(1, '\0') + middle + std::string(1, '\0'));
  ::close(fd);
}

// Whether some extent of the file is shared with another file.
bool SharesBlocks(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  // fiemap ends in an array without a size, so the buffer adds room for 32 extents. Zero filling
  // also sets the start offset and the flags to 0.
  alignas(fiemap) char buffer[sizeof(fiemap) + 32 * sizeof(fiemap_extent)] = {};
  auto* map = reinterpret_cast<fiemap*>(buffer);
  map->fm_length = FIEMAP_MAX_OFFSET;
  map->fm_extent_count = 32;
  const bool mapped = ::ioctl(fd, FS_IOC_FIEMAP, map) == 0;
  ::close(fd);
  // False therefore also covers a file system that cannot list extents, and only the first 32
  // extents are looked at.
  if (!mapped) return false;
  for (unsigned i = 0; i < map->fm_mapped_extents; ++i) {
    if (map->fm_extents[i].fe_flags & FIEMAP_EXTENT_SHARED) return true;
  }
  return false;
}

TEST_F(WriterTest, OnACopyOnWriteFileSystemTheBackupSharesTheBlocks) {
  // 1 MiB spans many blocks, so most of them can stay shared after the image has changed the start
  // of the file.
  const std::string old = Pattern(1 << 20);
  WriteFile(File(), old);
  {
    // Can this file system clone at all?
    const fs::path probe = File().parent_path() / "probe";
    WriteFile(probe, "x");
    const int from = ::open(File().c_str(), O_RDONLY);
    const int to = ::open(probe.c_str(), O_WRONLY | O_TRUNC);
    const int cloned = ::ioctl(to, FICLONE, from);
    // Saved at once, because the close() calls may overwrite errno before the skip message uses
    // it.
    const int err = errno;
    ::close(from);
    ::close(to);
    fs::remove(probe);
    if (cloned != 0) {
      GTEST_SKIP() << "the file system of " << prefix_.root()
                   << " cannot clone files (FICLONE: " << std::strerror(err) << ")";
    }
  }
  ASSERT_TRUE(Write().ok());
  EXPECT_EQ(ReadFile(Backup()), old);
  // The image took a block of its own; the rest is still shared with the file.
  EXPECT_TRUE(SharesBlocks(Backup()));
  EXPECT_EQ(ReadFile(File()), Image() + old.substr(226));
}

TEST_F(WriterTest, PathsThatNameNoFileWriteNothing) {
  const auto before = Snapshot(prefix_.root());
  EXPECT_EQ(Write(cgdata::CgFilePath()).status, WriteStatus::kPathUnusable);
  EXPECT_EQ(Write(cgdata::CgFilePath("\\\\server\\share\\x")).status,
            WriteStatus::kPathUnusable);
  // A drive letter with no link in the prefix counts as not found, while the empty path and the
  // network path above are refused for their form.
  EXPECT_EQ(Write(cgdata::CgFilePath("Q:\\x")).status, WriteStatus::kNotFound);
  EXPECT_EQ(Snapshot(prefix_.root()), before);
}

TEST_F(WriterTest, TheWholeChainWritesTheFileTheRegistryNamesAndNothingElse) {
  // Backslashes are doubled inside registry text, so the value means C:\GAME\. The folder on disk
  // is "Game", so the chain works only if names match whatever their case.
  WriteFile(prefix_.root() / "user.reg", GameUserReg("@=\"C:\\\\GAME\\\\\"\n"));
  const std::string old = Pattern(1000);
  WriteFile(File(), old);
  // A file of the same name in another folder, which must come through unchanged.
  WriteFile(prefix_.drive_c() / "Other" / "ネプリコCG.QRX", old);
  // Taken once user.reg is in place, so the final comparison also proves that the registry file
  // was not altered. Only the two entries set below may differ.
  auto expected = Snapshot(prefix_.root());

  // Through the system's places, of which WINEPREFIX names the prefix.
  cgdata::FoundGame game = cgdata::FindGame(*cgdata::OpenSystemPlaces());
  const cgdata::CgFilePath path = cgdata::ResolveCgFilePath(game.registry());
  EXPECT_EQ(path.bytes(), "C:\\GAME\\" + std::string(cgdata::kCgFileNameCp932));
  ASSERT_TRUE(cgdata::WriteCgFullImage(path, game.files()).ok());

  const fs::path relative = fs::relative(File(), prefix_.root());
  expected[relative] = Image() + old.substr(226);
  expected[relative.string() + ".bak"] = old;
  EXPECT_EQ(Snapshot(prefix_.root()), expected);
}

// The folders the search checked are held: whatever is renamed above them
// after start-up, or swapped for a link, the write and its backup go to the
// file the search found, and the Windows name is read as Wine reads it.
TEST_F(WriterTest, ThePrefixHeldAtStartUpIsWrittenWhateverIsRenamedAboveIt) {
  const std::string old = Pattern(1000);
  WriteFile(File(), old);
  TempPrefix other;
  WriteFile(other.drive_c() / "Game" / "ネプリコCG.QRX", old);
  const fs::path moved = prefix_.root().string() + ".moved";
  fs::rename(prefix_.root(), moved);
  fs::create_directory_symlink(other.root(), prefix_.root());

  // "Game." is the folder "Game", as Wine takes it.
  const cgdata::WriteResult result =
      Write(cgdata::CgFilePath(std::string("C:\\Game.\\") + std::string(cgdata::kCgFileNameCp932)));
  const fs::path file = moved / "drive_c" / "Game" / "ネプリコCG.QRX";
  const std::string written = ReadFile(file);
  const std::string backup = ReadFile(file.string() + ".bak");
  const bool other_untouched = ReadFile(other.drive_c() / "Game" / "ネプリコCG.QRX") == old &&
                               !fs::exists(other.drive_c() / "Game" / "ネプリコCG.QRX.bak");
  fs::remove(prefix_.root());
  fs::rename(moved, prefix_.root());

  EXPECT_TRUE(result.ok()) << ui::FailureReason(result);
  EXPECT_EQ(written, Image() + old.substr(226));
  EXPECT_EQ(backup, old);
  EXPECT_TRUE(other_untouched);
}

// The backup goes beside the file opened, in the folder held since the name
// was looked up, even when that folder is renamed and another put in its
// place in between.
TEST_F(WriterTest, TheBackupGoesIntoTheFolderOfTheFileOpened) {
  const std::string old = Pattern(1000);
  WriteFile(File(), old);
  cgdata::platform::OpenedFile opened = prefix_.files().Open(cgdata::CgFilePath(kWindowsPath));
  ASSERT_TRUE(opened.outcome.ok());
  const fs::path game = File().parent_path();
  fs::rename(game, game.string() + ".moved");
  fs::create_directory(game);
  std::string backup;
  ASSERT_TRUE(cgdata::EnsureBackup(*opened.file, backup).ok());
  EXPECT_EQ(backup, fs::canonical(game).string() + "/ネプリコCG.QRX.bak");  // as the player would look for it
  EXPECT_EQ(ReadFile(game.string() + ".moved/ネプリコCG.QRX.bak"), old);
  EXPECT_TRUE(fs::is_empty(game));
}

}  // namespace
