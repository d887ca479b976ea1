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

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>

#include "cgdata/cgdata.h"
#include "cgdata/find_game.h"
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

bool Chattr(const char* flag, const fs::path& path) {
  const std::string command = std::string("chattr ") + flag + " '" + path.string() + "' 2>/dev/null";
  return std::system(command.c_str()) == 0;
}

// Every file under a folder with its content, to see what a run touched.
std::map<fs::path, std::string> Snapshot(const fs::path& root) {
  std::map<fs::path, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_symlink()) continue;
    if (entry.is_regular_file()) files[fs::relative(entry.path(), root)] = ReadFile(entry.path());
  }
  return files;
}

class WriterTest : public ::testing::Test {
 protected:
  fs::path File() const { return prefix_.drive_c() / "Game" / "ネプリコCG.QRX"; }
  fs::path Backup() const { return File().string() + ".bak"; }
  cgdata::WriteResult Write() { return Write(cgdata::CgFilePath(kWindowsPath)); }
  cgdata::WriteResult Write(const cgdata::CgFilePath& path) {
    return cgdata::WriteCgFullImage(path, prefix_.files());
  }

  TempPrefix prefix_;
};

TEST_F(WriterTest, OverwritesTheHeadKeepsTheRestAndBacksUpOnce) {
  for (const std::size_t size : {0, 100, 225, 226, 1000}) {
    SCOPED_TRACE(size);
    const std::string old = Pattern(size);
    WriteFile(File(), old);
    fs::remove(Backup());

    const cgdata::WriteResult result = Write();
    ASSERT_EQ(result.status, WriteStatus::kWritten) << ui::FailureReason(result);
    EXPECT_EQ(result.bytes_written, 226u);
    EXPECT_EQ(result.location, fs::canonical(File()).string());
    EXPECT_EQ(result.backup, fs::canonical(File()).string() + ".bak");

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

// What is at NAME.bak decides: a regular file of its own is an earlier
// backup and stays; anything else would leave the old content with no copy,
// so nothing is written and the box says why.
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
                        bak + " は" + why);
  }
}

TEST_F(WriterTest, FilesThatCannotBeWrittenAreLeftAsTheyWere) {
  fs::create_directories(File().parent_path());
  struct Case {
    const char* name;
    void (*make)(const fs::path&);
    WriteStatus status;
  };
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
  if (::geteuid() != 0) {
    fs::permissions(File(), fs::perms::owner_read);
  } else if (!Chattr("+i", File())) {
    GTEST_SKIP() << "root ignores permissions and this file system has no immutable flag";
  }
  const cgdata::WriteResult result = Write();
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
    const pid_t child = ::fork();
    if (child == 0) {
      ::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{c.limit, c.limit};
      ::setrlimit(RLIMIT_FSIZE, &limit);
      const cgdata::WriteResult result = Write();
      const int report[2] = {static_cast<int>(result.status),
                             static_cast<int>(result.bytes_written)};
      (void)!::write(pipe_fds[1], report, sizeof report);
      ::_exit(0);
    }
    int report[2] = {-1, -1};
    ::close(pipe_fds[1]);
    ASSERT_EQ(::read(pipe_fds[0], report, sizeof report), static_cast<ssize_t>(sizeof report));
    ::close(pipe_fds[0]);
    ::waitpid(child, nullptr, 0);
    EXPECT_EQ(report[0], static_cast<int>(c.status));
    EXPECT_EQ(report[1], c.bytes_written);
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
    ASSERT_EQ(::pwrite(fd, middle.data(), middle.size(), kSize / 2),
              static_cast<ssize_t>(middle.size()));
    ASSERT_EQ(::ftruncate(fd, kSize), 0);
    ::close(fd);
  }
  ASSERT_EQ(::chmod(File().c_str(), 0640), 0);
  const struct timespec times[2] = {{1000000000, 123456789}, {1200000000, 987654321}};
  ASSERT_EQ(::utimensat(AT_FDCWD, File().c_str(), times, 0), 0);
  const off_t allocated = Allocated(File());

  ASSERT_TRUE(Write().ok());

  struct stat bak;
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
  EXPECT_EQ(::pread(fd, got.data(), got.size(), kSize / 2 - 1), static_cast<ssize_t>(got.size()));
  EXPECT_EQ(got, std::string(1, '\0') + middle + std::string(1, '\0'));
  ::close(fd);
}

// Whether some extent of the file is shared with another file.
bool SharesBlocks(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  alignas(fiemap) char buffer[sizeof(fiemap) + 32 * sizeof(fiemap_extent)] = {};
  auto* map = reinterpret_cast<fiemap*>(buffer);
  map->fm_length = FIEMAP_MAX_OFFSET;
  map->fm_extent_count = 32;
  const bool mapped = ::ioctl(fd, FS_IOC_FIEMAP, map) == 0;
  ::close(fd);
  if (!mapped) return false;
  for (unsigned i = 0; i < map->fm_mapped_extents; ++i) {
    if (map->fm_extents[i].fe_flags & FIEMAP_EXTENT_SHARED) return true;
  }
  return false;
}

TEST_F(WriterTest, OnACopyOnWriteFileSystemTheBackupSharesTheBlocks) {
  const std::string old = Pattern(1 << 20);
  WriteFile(File(), old);
  {
    // Can this file system clone at all?
    const fs::path probe = File().parent_path() / "probe";
    WriteFile(probe, "x");
    const int from = ::open(File().c_str(), O_RDONLY);
    const int to = ::open(probe.c_str(), O_WRONLY | O_TRUNC);
    const int cloned = ::ioctl(to, FICLONE, from);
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
  EXPECT_EQ(Write(cgdata::CgFilePath("Q:\\x")).status, WriteStatus::kNotFound);
  EXPECT_EQ(Snapshot(prefix_.root()), before);
}

TEST_F(WriterTest, TheWholeChainWritesTheFileTheRegistryNamesAndNothingElse) {
  WriteFile(prefix_.root() / "user.reg", GameUserReg("@=\"C:\\\\GAME\\\\\"\n"));
  const std::string old = Pattern(1000);
  WriteFile(File(), old);
  WriteFile(prefix_.drive_c() / "Other" / "ネプリコCG.QRX", old);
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

}  // namespace
