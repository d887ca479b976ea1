// CG full against real files inside a throwaway Wine prefix.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <map>

#include "cgdata/cgdata.h"
#include "cgdata/platform.h"
#include "temp_prefix.h"

namespace {

namespace fs = std::filesystem;
using cgdata::WriteStatus;
using cgdata::testing::Image;
using cgdata::testing::ReadFile;
using cgdata::testing::TempPrefix;
using cgdata::testing::WriteFile;

const std::string kWindowsPath = std::string("C:\\Game\\") + std::string(cgdata::kCgFileNameCp932);

std::string Pattern(std::size_t size) {
  std::string content(size, '\0');
  for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<char>('a' + i % 26);
  return content;
}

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
    ASSERT_EQ(result.status, WriteStatus::kWritten) << result.reason;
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
    EXPECT_EQ(result.status, c.status) << result.reason;
    EXPECT_FALSE(result.reason.empty());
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
  EXPECT_EQ(result.status, WriteStatus::kAccessDenied) << result.reason;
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
  EXPECT_FALSE(result.reason.empty());
  EXPECT_EQ(ReadFile(File()), old);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), {}), 1);
}

TEST_F(WriterTest, AFailedWriteIsReportedWithHowMuchLanded) {
  // A file size limit of 100 bytes makes the write past it fail with EFBIG,
  // as a full disk would, on an ordinary file.
  WriteFile(File(), "");
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{100, 100};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const cgdata::WriteResult result = Write();
    const int report[2] = {static_cast<int>(result.status), static_cast<int>(result.bytes_written)};
    (void)!::write(pipe_fds[1], report, sizeof report);
    ::_exit(0);
  }
  int report[2] = {-1, -1};
  ::close(pipe_fds[1]);
  ASSERT_EQ(::read(pipe_fds[0], report, sizeof report), static_cast<ssize_t>(sizeof report));
  ::close(pipe_fds[0]);
  ::waitpid(child, nullptr, 0);
  EXPECT_EQ(report[0], static_cast<int>(WriteStatus::kWriteFailed));
  EXPECT_EQ(report[1], 100);
  EXPECT_EQ(ReadFile(File()), Image().substr(0, 100));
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
  WriteFile(prefix_.root() / "user.reg",
            "WINE REGISTRY Version 2\n"
            ";; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000\n"
            "\n#arch=win32\n"
            "\n[Software\\\\Bramblyne\\\\\\x30cd\\x30d7\\x30ea\\x30b3] 1797734079\n"
            "#time=1dc5b0a3c1a5f36\n"
            "@=\"C:\\\\GAME\\\\\"\n");
  const std::string old = Pattern(1000);
  WriteFile(File(), old);
  WriteFile(prefix_.drive_c() / "Other" / "ネプリコCG.QRX", old);
  auto expected = Snapshot(prefix_.root());

  // Through the system's platform, which WINEPREFIX points at the prefix.
  const std::unique_ptr<cgdata::Platform> platform = cgdata::OpenSystemPlatform();
  const cgdata::CgFilePath path = cgdata::ResolveCgFilePath(platform->registry());
  EXPECT_EQ(path.bytes(), "C:\\GAME\\" + std::string(cgdata::kCgFileNameCp932));
  ASSERT_TRUE(cgdata::WriteCgFullImage(path, platform->files()).ok());

  const fs::path relative = fs::relative(File(), prefix_.root());
  expected[relative] = Image() + old.substr(226);
  expected[relative.string() + ".bak"] = old;
  EXPECT_EQ(Snapshot(prefix_.root()), expected);
}

}  // namespace
