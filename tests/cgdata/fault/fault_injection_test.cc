// Fails every system call of a CG full in turn, with an I/O error, a full
// disk, or a short write, and checks what the program says and what is left
// on disk: the file untouched, whole, or partly written and said so; the
// backup whole or absent.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "../temp_prefix.h"
#include "cgdata/cgdata.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using cgdata::WriteStatus;
using cgdata::testing::Image;
using cgdata::testing::ReadFile;
using cgdata::testing::TempPrefix;
using cgdata::testing::WriteFile;

struct DriverRun {
  int status = -1;
  std::size_t bytes_written = 0;
  std::vector<std::string> calls;
  std::string message;
};

DriverRun RunDriver(const std::string& windows_path, int fail_at, int error, bool short_write) {
  std::vector<std::string> env_strings = {
      "LD_PRELOAD=" FAULTY_IO_LIBRARY,
      "FAULT_AT=" + std::to_string(fail_at),
      "FAULT_ERRNO=" + std::to_string(error),
      std::string("FAULT_SHORT=") + (short_write ? "1" : "0"),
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
  std::string output;
  char buffer[4096];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) output.append(buffer, n);
  ::close(out[0]);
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
  reset();
  const DriverRun clean = RunDriver(windows_path, 0, 0, false);
  ASSERT_EQ(clean.status, static_cast<int>(WriteStatus::kWritten)) << clean.message;
  ASSERT_EQ(ReadFile(file), whole);
  ASSERT_GE(clean.calls.size(), 10u);

  struct Fault {
    const char* name;
    int error;
    bool short_write;
  };
  const Fault faults[] = {{"EIO", EIO, false}, {"ENOSPC", ENOSPC, false}, {"short", 0, true}};
  std::ostringstream table;
  table << "call\terror\tstatus\tmessage\tfile\tbackup\n";
  for (std::size_t at = 1; at <= clean.calls.size(); ++at) {
    const std::string& call = clean.calls[at - 1];
    for (const Fault& fault : faults) {
      if (fault.short_write && call != "write" && call != "pwrite") continue;
      SCOPED_TRACE(std::to_string(at) + " " + call + " " + fault.name);
      reset();
      const DriverRun run = RunDriver(windows_path, static_cast<int>(at), fault.error, fault.short_write);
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
        EXPECT_NE(run.message.find(std::to_string(run.bytes_written) + " バイト"), std::string::npos)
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

      const std::string headline = run.message.substr(0, run.message.find('\n'));
      table << call << '\t' << fault.name << '\t' << run.status << '\t'
            << (headline.empty() ? "(none)" : headline) << '\t' << state << '\t' << backup_state
            << '\n';
    }
  }
  std::cout << table.str();
  if (const char* report = std::getenv("FAULT_TABLE")) std::ofstream(report) << table.str();
}

}  // namespace
