// Fails every system call of a CG full in turn, with an I/O error, a full
// disk, or a short write, and checks what the program says and what is left
// on disk: the file untouched, whole, or partly written and said so; the
// backup whole or absent; and that the next run finishes the job and leaves
// nothing else in the folder. Once on a file system with nameless temporary
// files and kernel copies, once on one without.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "cgdata/cgdata.h"
#include "tests/support/temp_prefix.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using cgdata::WriteStatus;
using cgdata::testing::Image;
using cgdata::testing::Names;
using cgdata::testing::ReadFile;
using cgdata::testing::TempPrefix;
using cgdata::testing::WriteFile;

struct DriverRun {
  int status = -1;
  std::size_t bytes_written = 0;
  std::vector<std::string> calls;
  std::string message;
};

// Starts the driver with the fault library preloaded; out is the read end
// of its standard output.
// refuse: 0 a file system with everything, 1 without O_TMPFILE and kernel
// copies, 2 and without hard links or rename without replace.
pid_t StartDriver(const std::string& windows_path, int fail_at, int error, bool short_write,
                  int refuse, int& out_fd) {
  std::vector<std::string> env_strings = {
      "LD_PRELOAD=" FAULTY_IO_LIBRARY,
      "FAULT_AT=" + std::to_string(fail_at),
      "FAULT_ERRNO=" + std::to_string(error),
      std::string("FAULT_SHORT=") + (short_write ? "1" : "0"),
      "FAULT_REFUSE=" + std::to_string(refuse),
      // The sanitizer runtime need not come first for this child.
      "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0",
  };
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (entry.rfind("LD_PRELOAD=", 0) != 0 && entry.rfind("ASAN_OPTIONS=", 0) != 0) {
      env_strings.push_back(entry);
    }
  }
  std::vector<char*> envp;
  for (std::string& e : env_strings) envp.push_back(e.data());
  envp.push_back(nullptr);

  int out[2];
  EXPECT_EQ(::pipe(out), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::string driver = CGFULL_DRIVER;
  std::string argument = windows_path;
  char* argv[] = {driver.data(), argument.data(), nullptr};
  pid_t pid = 0;
  EXPECT_EQ(posix_spawn(&pid, driver.c_str(), &actions, nullptr, argv, envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  out_fd = out[0];
  return pid;
}

DriverRun RunDriver(const std::string& windows_path, int fail_at, int error, bool short_write,
                    int refuse) {
  int out = -1;
  const pid_t pid = StartDriver(windows_path, fail_at, error, short_write, refuse, out);
  std::string output;
  char buffer[4096];
  for (ssize_t n; (n = ::read(out, buffer, sizeof buffer)) > 0;) output.append(buffer, n);
  ::close(out);
  int wait_status = 0;
  ::waitpid(pid, &wait_status, 0);
  EXPECT_TRUE(WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0) << output;

  DriverRun run;
  std::istringstream lines(output);
  lines >> run.status >> run.bytes_written;
  std::string line;
  std::getline(lines, line);
  std::getline(lines, line);
  std::istringstream calls(line);
  for (std::string call; calls >> call;) run.calls.push_back(call);
  run.message.assign(std::istreambuf_iterator<char>(lines), {});
  while (!run.message.empty() && run.message.back() == '\n') run.message.pop_back();
  return run;
}

TEST(FaultInjection, EveryFailingCallEndsWithTheTruthOnDiskAndOnScreen) {
  TempPrefix prefix;
  const fs::path folder = prefix.drive_c() / "Game";
  const fs::path file = folder / "ネプリコCG.QRX";
  const fs::path backup = file.string() + ".bak";
  const std::string windows_path = "C:\\Game\\" + std::string(cgdata::kCgFileNameCp932);
  std::string old(1000, '\0');
  for (std::size_t i = 0; i < old.size(); ++i) old[i] = static_cast<char>(i * 7);
  const std::string whole = Image() + old.substr(226);

  auto reset = [&] {
    fs::remove_all(folder);
    WriteFile(file, old);
  };
  const std::vector<std::string> finished = {"ネプリコCG.QRX", "ネプリコCG.QRX.bak"};

  struct Fault {
    const char* name;
    int error;
    bool short_write;
  };
  const Fault faults[] = {{"EIO", EIO, false}, {"ENOSPC", ENOSPC, false}, {"short", 0, true}};
  struct FileSystem {
    const char* name;
    int refuse;
  };
  const FileSystem file_systems[] = {
      {"O_TMPFILE", 0}, {"named temporary", 1}, {"no hard links", 2}};
  std::ostringstream table;
  table << "temporary\tcall\terror\tstatus\tmessage\tfile\tbackup\n";
  for (const FileSystem& fs_kind : file_systems) {
    SCOPED_TRACE(fs_kind.name);
    reset();
    const DriverRun clean = RunDriver(windows_path, 0, 0, false, fs_kind.refuse);
    ASSERT_EQ(clean.status, static_cast<int>(WriteStatus::kWritten)) << clean.message;
    ASSERT_EQ(ReadFile(file), whole);
    ASSERT_EQ(Names(folder), finished);
    ASSERT_GE(clean.calls.size(), 10u);
    // Both ways of copying are walked.
    const auto made = [&](const char* call) {
      return std::find(clean.calls.begin(), clean.calls.end(), call) != clean.calls.end();
    };
    EXPECT_EQ(made("mkostemp") && made("pread"), fs_kind.refuse != 0);
    EXPECT_EQ(made("linkat"), fs_kind.refuse == 0);
    // Without either atomic way, the whole copy is renamed into a free name.
    EXPECT_EQ(made("renameat2"), fs_kind.refuse == 2);
    EXPECT_EQ(made("rename"), fs_kind.refuse == 2);

    for (std::size_t at = 1; at <= clean.calls.size(); ++at) {
      const std::string& call = clean.calls[at - 1];
      for (const Fault& fault : faults) {
        if (fault.short_write && call != "write" && call != "pwrite" && call != "copy_file_range") {
          continue;
        }
        SCOPED_TRACE(std::to_string(at) + " " + call + " " + fault.name);
        reset();
        const DriverRun run = RunDriver(windows_path, static_cast<int>(at), fault.error,
                                        fault.short_write, fs_kind.refuse);
        const auto status = static_cast<WriteStatus>(run.status);
        const std::string content = ReadFile(file);

        // Success and silence go together.
        EXPECT_EQ(status == WriteStatus::kWritten, run.message.empty()) << run.message;
        // The file is untouched, whole, or holds exactly what the result says.
        std::string state;
        if (content == old) {
          state = "untouched";
          EXPECT_EQ(run.bytes_written, 0u);
        } else if (content == whole) {
          state = "whole image";
          EXPECT_EQ(run.bytes_written, 226u);
        } else {
          state = "first " + std::to_string(run.bytes_written) + " bytes";
          EXPECT_EQ(content, Image().substr(0, run.bytes_written) + old.substr(run.bytes_written));
          EXPECT_NE(run.message.find(std::to_string(run.bytes_written) + " バイト"),
                    std::string::npos)
              << run.message;
        }
        if (status == WriteStatus::kWritten) {
          EXPECT_EQ(state, "whole image");
        }
        if (status == WriteStatus::kBackupFailed) {
          EXPECT_EQ(state, "untouched");
        }
        // The backup is whole or absent, and there is one before any byte lands.
        std::string backup_state = "absent";
        if (fs::exists(backup)) {
          EXPECT_EQ(ReadFile(backup), old);
          backup_state = "whole";
        }
        if (state != "untouched") {
          EXPECT_EQ(backup_state, "whole");
        }
        // A temporary name stays only where removing it was the call that failed.
        std::vector<std::string> names = Names(folder);
        if (call != "unlink") {
          EXPECT_EQ(names.size(), backup_state == "whole" ? 2u : 1u);
        }

        // The next run cleans up and ends where a clean run ends.
        const DriverRun next = RunDriver(windows_path, 0, 0, false, fs_kind.refuse);
        EXPECT_EQ(next.status, static_cast<int>(WriteStatus::kWritten)) << next.message;
        EXPECT_EQ(ReadFile(file), whole);
        EXPECT_EQ(ReadFile(backup), old);
        EXPECT_EQ(Names(folder), finished);

        const std::string headline = run.message.substr(0, run.message.find('\n'));
        table << fs_kind.name << '\t' << call << '\t' << fault.name << '\t' << run.status << '\t'
              << (headline.empty() ? "(none)" : headline) << '\t' << state << '\t' << backup_state
              << '\n';
      }
    }
  }
  std::cout << table.str();
  if (const char* report = std::getenv("FAULT_TABLE")) std::ofstream(report) << table.str();
}

// The large file's content, a MiB at a time: one block of noise with the
// chunk's offset stamped on it, so that a chunk out of place shows.
std::string BigChunk(std::size_t offset, std::size_t size) {
  static const std::string noise = [] {
    std::string block(1 << 20, '\0');
    std::uint32_t x = 2463534242u;
    for (char& c : block) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      c = static_cast<char>(x);
    }
    return block;
  }();
  std::string chunk = noise.substr(0, size);
  const std::string stamp = std::to_string(offset);
  if (chunk.size() >= 300 + stamp.size()) chunk.replace(300, stamp.size(), stamp);
  return chunk;
}

// Whether a file holds exactly the large content of size bytes, with the
// image over its head when with_image is set.
bool HoldsBig(const fs::path& path, std::size_t size, bool with_image) {
  std::ifstream in(path, std::ios::binary);
  constexpr std::size_t kChunk = 1 << 20;
  std::string got(kChunk, '\0');
  for (std::size_t at = 0; at < size; at += kChunk) {
    const std::size_t n = std::min(kChunk, size - at);
    if (!in.read(got.data(), static_cast<std::streamsize>(n))) return false;
    std::string expected = BigChunk(at, n);
    if (with_image && at == 0) expected.replace(0, 226, Image());
    if (got.compare(0, n, expected) != 0) return false;
  }
  return in.peek() == std::char_traits<char>::eof();
}

// A kill -9 at any moment of a CG full on a large file leaves either the
// file as it was with no backup, or the image with a whole backup; the next
// run removes what the killed one left and nothing else.
TEST(KillTest, AKillAtAnyMomentLeavesTheOldFileOrTheImageWithAWholeBackup) {
  TempPrefix prefix;
  const fs::path folder = prefix.drive_c() / "Game";
  const fs::path file = folder / "ネプリコCG.QRX";
  const fs::path backup = file.string() + ".bak";
  const std::string windows_path = "C:\\Game\\" + std::string(cgdata::kCgFileNameCp932);
  constexpr std::size_t kSize = 48 << 20;
  fs::create_directories(folder);
  {
    std::ofstream out(file, std::ios::binary);
    for (std::size_t at = 0; at < kSize; at += 1 << 20) out << BigChunk(at, 1 << 20);
  }
  // Names a clean-up must never take: not this program's pattern, or not a
  // regular file of this user.
  const std::vector<std::string> others = {
      ".ネプリコCG.QRX.bak.12345",    // five characters
      ".ネプリコCG.QRX.bak.1234567",  // seven
      ".ネプリコCG.QRX.bak.ab_def",   // a character mkostemp never uses
      ".other.bak.abcdef",
      "ネプリコCG.QRX.bak.abcdef",  // not hidden
  };
  const std::string folder_of_pattern = ".ネプリコCG.QRX.bak.Folder";
  const std::string link_of_pattern = ".ネプリコCG.QRX.bak.Link00";
  const std::string leftover = ".ネプリコCG.QRX.bak.Kill00";

  std::ostringstream seen;
  const char* const kinds[] = {"O_TMPFILE", "named", "no hard links"};
  for (const int refuse : {0, 1, 2}) {
    for (const int delay_ms : {0, 2, 5, 10, 20, 40, 80, 160, 320}) {
      SCOPED_TRACE(std::string(kinds[refuse]) + ", kill after " + std::to_string(delay_ms) + " ms");
      int out = -1;
      const pid_t pid = StartDriver(windows_path, 0, 0, false, refuse, out);
      ::usleep(static_cast<useconds_t>(delay_ms) * 1000);
      ::kill(pid, SIGKILL);
      int wait_status = 0;
      ::waitpid(pid, &wait_status, 0);
      ::close(out);

      std::vector<std::string> names = Names(folder);
      const bool has_backup = fs::exists(backup);
      if (has_backup) {
        EXPECT_TRUE(HoldsBig(backup, kSize, false));
      }
      const bool old = HoldsBig(file, kSize, false);
      EXPECT_TRUE(old || HoldsBig(file, kSize, true));
      if (!old) {
        EXPECT_TRUE(has_backup);
      }
      if (refuse || WIFEXITED(wait_status)) {
        seen << kinds[refuse] << ' ' << delay_ms << " ms: "
             << (WIFEXITED(wait_status) ? "finished"
                 : old                  ? (has_backup ? "old, backup" : "old")
                                        : "image")
             << ", " << names.size() << " names\n";
      }
      if (!refuse) {
        // Nameless: nothing but the file, and the backup once it is whole.
        EXPECT_EQ(names.size(), has_backup ? 2u : 1u);
      }

      // Beside what the kill left, one more leftover and the names to spare.
      std::ofstream(folder / leftover) << "left by a kill";
      for (const std::string& name : others) std::ofstream(folder / name) << "not ours";
      fs::create_directory(folder / folder_of_pattern);
      fs::create_symlink(file.filename(), folder / link_of_pattern);
      const DriverRun next = RunDriver(windows_path, 0, 0, false, refuse);
      EXPECT_EQ(next.status, static_cast<int>(WriteStatus::kWritten)) << next.message;
      EXPECT_TRUE(HoldsBig(file, kSize, true));
      EXPECT_TRUE(HoldsBig(backup, kSize, false));
      std::vector<std::string> expected = {"ネプリコCG.QRX", "ネプリコCG.QRX.bak",
                                           folder_of_pattern, link_of_pattern};
      expected.insert(expected.end(), others.begin(), others.end());
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(Names(folder), expected);

      // Back to the old file with no backup for the next kill.
      for (const std::string& name : others) fs::remove(folder / name);
      fs::remove(folder / folder_of_pattern);
      fs::remove(folder / link_of_pattern);
      fs::remove(backup);
      std::fstream head(file, std::ios::binary | std::ios::in | std::ios::out);
      head << BigChunk(0, 1 << 20).substr(0, 226);
    }
  }
  std::cout << seen.str();
}

}  // namespace
