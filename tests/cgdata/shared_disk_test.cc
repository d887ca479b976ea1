// A shared games disk with two users on it: the player, who runs the
// program, and another user, who can rename, remove and plant names in every
// folder of the disk that is writable by all. Each row lays the disk out,
// starts the program as the player, lets the other user change the disk
// between start-up and OK, and then checks which file the image went to, or
// why none did, and that nothing else changed.
//
// Players are ordinary users, so the player's side runs in a child with the
// player's ids; the other user's changes run in a child of their own ids.
// Both need root to take those ids; without it the rows are skipped.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "cgdata/cgdata.h"
#include "cgdata/find_game.h"
#include "cgdata/platform/game_places.h"
#include "tests/support/file_contents.h"
#include "tests/support/user_reg_text.h"
#include "ui/messages.h"

namespace {

namespace fs = std::filesystem;
using cgdata::WriteStatus;
using cgdata::testing::GameUserReg;
using cgdata::testing::FilesUnder;
using cgdata::testing::Image;
using cgdata::testing::Pattern;
using cgdata::testing::ReadFile;
using cgdata::testing::UserRegHeader;
using cgdata::testing::WriteFile;

const std::string kGame = "drive_c/Game/ネプリコCG.QRX";
const std::string kBashrc = "home/.bashrc";

// Two user ids no account on this machine has: the kernel needs no more
// than the numbers, and nothing is added to the system's user list that a
// test run killed half-way could leave behind or that tests running at the
// same time could race for.
struct Users {
  uid_t player = 0;
  uid_t other = 0;
};

std::optional<Users> TwoUsers() {
  if (::geteuid() != 0) return std::nullopt;
  Users users;
  uid_t* next = &users.player;
  for (uid_t id = 61000; id < 65000 && next; ++id) {
    if (::getpwuid(id) || ::getgrgid(id)) continue;
    *next = id;
    next = next == &users.player ? &users.other : nullptr;
  }
  if (next) return std::nullopt;
  return users;
}

constexpr const char* kNeedsRoot =
    "two users on one disk need root here, to take a player's and another user's ids";

// Takes id as user and group, and no other groups, for good.
bool Become(uid_t id) {
  return ::setgroups(0, nullptr) == 0 && ::setresgid(id, id, id) == 0 && ::setresuid(id, id, id) == 0;
}

// The disk: a throwaway folder all may enter, with the player's home in it.
class Disk {
 public:
  explicit Disk(const Users& users) : users_(users) {
    std::string pattern = (fs::temp_directory_path() / "nepri-shared-XXXXXX").string();
    root_ = ::mkdtemp(pattern.data());
    ::chmod(root_.c_str(), 0755);
    Folder("home", users_.player, 0755);
    File(kBashrc, "export PS1='$ '\n" + Pattern(300), users_.player, 0644);
  }
  ~Disk() {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  Disk(const Disk&) = delete;
  Disk& operator=(const Disk&) = delete;

  const fs::path& root() const { return root_; }
  fs::path operator/(const std::string& path) const { return root_ / path; }
  const Users& users() const { return users_; }

  void Folder(const std::string& path, uid_t owner, mode_t mode) const {
    fs::create_directories(root_ / path);
    Own(path, owner, mode);
  }
  void File(const std::string& path, const std::string& content, uid_t owner, mode_t mode) const {
    WriteFile(root_ / path, content);
    Own(path, owner, mode);
  }
  void Link(const std::string& path, const std::string& target, uid_t owner) const {
    ASSERT_EQ(::symlink(target.c_str(), (root_ / path).c_str()), 0) << path;
    ASSERT_EQ(::lchown((root_ / path).c_str(), owner, owner), 0);
  }
  // A prefix as Wine makes one, every name in it owner's, folders of mode;
  // with the game in C:\Game\ and its CG data file when game is set.
  void Prefix(const std::string& path, uid_t owner, mode_t mode, bool game = true) const {
    Folder(path + "/drive_c/Game", owner, mode);
    Own(path, owner, mode);
    Own(path + "/drive_c", owner, mode);
    Folder(path + "/dosdevices", owner, mode);
    Link(path + "/dosdevices/c:", "../drive_c", owner);
    File(path + "/user.reg", game ? GameUserReg("@=\"C:\\\\Game\\\\\"\n") : UserRegHeader(), owner, 0644);
    if (game) File(path + "/" + kGame, Pattern(1000), owner, 0644);
  }

 private:
  void Own(const std::string& path, uid_t owner, mode_t mode) const {
    ASSERT_EQ(::lchown((root_ / path).c_str(), owner, owner), 0) << path;
    ASSERT_EQ(::chmod((root_ / path).c_str(), mode), 0) << path;
  }

  Users users_;
  fs::path root_;
};

struct Outcome {
  WriteStatus status = WriteStatus::kWritten;
  std::string location;
  std::string reason;
  bool ran = false;
};

bool WriteAll(int fd, const std::string& bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::string ReadAll(int fd) {
  std::string bytes;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<std::size_t>(n));
  return bytes;
}

// Runs what as user id in a child; true when it says so.
bool RunAs(uid_t id, const std::function<bool()>& what) {
  const pid_t pid = ::fork();
  if (pid == 0) _exit(Become(id) && what() ? 0 : 1);
  int status = 0;
  return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The program as the player: start-up in cwd with env, then, once the
// other user has made their changes and changed has seen them, CG full and
// OK.
Outcome StartChangeAndWrite(const Disk& disk, const std::map<std::string, std::string>& env,
                            const fs::path& cwd, const std::function<bool()>& change,
                            const std::function<void()>& changed) {
  int started[2], go[2], result[2];
  if (::pipe(started) != 0 || ::pipe(go) != 0 || ::pipe(result) != 0) return {};
  const pid_t player = ::fork();
  if (player == 0) {
    ::close(started[0]);
    ::close(go[1]);
    ::close(result[0]);
    if (!Become(disk.users().player) || ::chdir(cwd.c_str()) != 0) _exit(1);
    for (const char* name : {"WINEPREFIX", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) ::unsetenv(name);
    for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
    cgdata::FoundGame game = cgdata::FindGame(*cgdata::OpenSystemPlaces());
    cgdata::CgFilePath path;
    try {
      path = cgdata::ResolveCgFilePath(game.registry());
    } catch (const cgdata::ERegistryException&) {
    }
    char byte = 0;
    if (::write(started[1], "s", 1) != 1 || ::read(go[0], &byte, 1) != 1) _exit(1);
    const cgdata::WriteResult written = cgdata::WriteCgFullImage(path, game.files());
    const std::string report = std::to_string(static_cast<int>(written.status)) + '\0' + written.location +
                               '\0' + ui::FailureReason(written);
    _exit(WriteAll(result[1], report) ? 0 : 1);
  }
  ::close(started[1]);
  ::close(go[0]);
  ::close(result[1]);
  Outcome outcome;
  char byte = 0;
  if (player > 0 && ::read(started[0], &byte, 1) == 1) {
    EXPECT_TRUE(RunAs(disk.users().other, change)) << "the other user's changes failed";
    changed();
    if (::write(go[1], "g", 1) == 1) {
      const std::string report = ReadAll(result[0]);
      const std::size_t a = report.find('\0');
      const std::size_t b = a == std::string::npos ? a : report.find('\0', a + 1);
      if (b != std::string::npos) {
        outcome.status = static_cast<WriteStatus>(std::stoi(report.substr(0, a)));
        outcome.location = report.substr(a + 1, b - a - 1);
        outcome.reason = report.substr(b + 1);
        outcome.ran = true;
      }
    }
  }
  ::close(started[0]);
  ::close(go[1]);
  ::close(result[0]);
  int status = 0;
  if (player > 0) ::waitpid(player, &status, 0);
  return outcome;
}

// Renames from to to, as the other user.
bool Rename(const fs::path& from, const fs::path& to) { return ::rename(from.c_str(), to.c_str()) == 0; }
bool Symlink(const std::string& target, const fs::path& at) { return ::symlink(target.c_str(), at.c_str()) == 0; }

struct Row {
  const char* name;
  // The disk before start-up.
  std::function<void(const Disk&)> lay_out;
  // What the other user does between start-up and OK.
  std::function<bool(const Disk&)> change;
  // Environment of the program; "$DISK" stands for the disk's root.
  std::map<std::string, std::string> env;
  const char* cwd;  // where the program is started, under the disk
  // The file that receives the image (and a backup beside it); empty when
  // nothing may be written.
  std::string written;
  // Else, words of the reason (each "$DISK" expanded).
  std::vector<std::string> reason = {};
  // Where the backup appears, when not beside written: beside the name
  // the path gives, when that is a link to the file.
  std::string backup = {};
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

std::string Expand(std::string text, const Disk& disk) {
  for (std::size_t at; (at = text.find("$DISK")) != std::string::npos;) text.replace(at, 5, disk.root().string());
  return text;
}

const Row kRows[] = {
    // The player's prefix sits in a folder writable by all; the other user
    // puts a link to their own prefix in its place.
    {"PrefixSwappedForALink",
     [](const Disk& d) {
       d.Folder("shared", d.users().other, 0777);
       d.Prefix("shared/prefix", d.users().player, 0755);
       d.Prefix("theirs", d.users().other, 0777);
       ::chmod((d / ("theirs/" + kGame)).c_str(), 0666);
     },
     [](const Disk& d) {
       return Rename(d / "shared/prefix", d / "shared/prefix.old") &&
              Symlink((d / "theirs").string(), d / "shared/prefix");
     },
     {{"WINEPREFIX", "$DISK/shared/prefix"}, {"HOME", "$DISK/home"}}, "home", "shared/prefix.old/" + kGame},
    // The same one folder further up.
    {"ParentOfThePrefixSwapped",
     [](const Disk& d) {
       d.Folder("shared", d.users().other, 0777);
       d.Folder("shared/games", d.users().player, 0755);
       d.Prefix("shared/games/prefix", d.users().player, 0755);
       d.Folder("theirs", d.users().other, 0777);
       d.Prefix("theirs/prefix", d.users().other, 0777);
       ::chmod((d / ("theirs/prefix/" + kGame)).c_str(), 0666);
     },
     [](const Disk& d) {
       return Rename(d / "shared/games", d / "shared/games.old") &&
              Symlink((d / "theirs").string(), d / "shared/games");
     },
     {{"WINEPREFIX", "$DISK/shared/games/prefix"}, {"HOME", "$DISK/home"}}, "home",
     "shared/games.old/prefix/" + kGame},
    // A prefix whose folders are all writable by all, as a games disk made
    // with umask 000 has them: a folder in it swapped for one of the other
    // user's is theirs, and is not written into.
    {"FolderInsideThePrefixSwapped",
     [](const Disk& d) {
       d.Prefix("prefix", d.users().player, 0777);
     },
     [](const Disk& d) {
       if (!Rename(d / "prefix/drive_c/Game", d / "prefix/drive_c/Game.old")) return false;
       if (::mkdir((d / "prefix/drive_c/Game").c_str(), 0777) != 0 ||
           ::chmod((d / "prefix/drive_c/Game").c_str(), 0777) != 0) {
         return false;
       }
       WriteFile(d / ("prefix/" + kGame), Pattern(500));
       return ::chmod((d / ("prefix/" + kGame)).c_str(), 0666) == 0;
     },
     {{"WINEPREFIX", "$DISK/prefix"}, {"HOME", "$DISK/home"}}, "home", "",
     {"$DISK/prefix/drive_c/Game", "フォルダ", "ほかのユーザー"}},
    // A link there instead, to a folder of the other user's.
    {"LinkInsideThePrefixPlanted",
     [](const Disk& d) {
       d.Prefix("prefix", d.users().player, 0777);
       d.Prefix("theirs", d.users().other, 0777);
       ::chmod((d / ("theirs/" + kGame)).c_str(), 0666);
     },
     [](const Disk& d) {
       return Rename(d / "prefix/drive_c/Game", d / "prefix/drive_c/Game.old") &&
              Symlink((d / "theirs/drive_c/Game").string(), d / "prefix/drive_c/Game");
     },
     {{"WINEPREFIX", "$DISK/prefix"}, {"HOME", "$DISK/home"}}, "home", "",
     {"$DISK/prefix/drive_c/Game", "シンボリックリンク", "ほかのユーザー"}},
    // The drive's own link replaced.
    {"DriveLinkReplaced",
     [](const Disk& d) {
       d.Prefix("prefix", d.users().player, 0777);
       d.Prefix("theirs", d.users().other, 0777);
       ::chmod((d / ("theirs/" + kGame)).c_str(), 0666);
     },
     [](const Disk& d) {
       return ::unlink((d / "prefix/dosdevices/c:").c_str()) == 0 &&
              Symlink((d / "theirs/drive_c").string(), d / "prefix/dosdevices/c:");
     },
     {{"WINEPREFIX", "$DISK/prefix"}, {"HOME", "$DISK/home"}}, "home", "",
     {"$DISK/prefix/dosdevices/c:", "シンボリックリンク", "ほかのユーザー"}},
    // The CG data file itself replaced by a link to the player's .bashrc,
    // in a game folder writable by all.
    {"LinkToThePlayersFileAsTheCgFile",
     [](const Disk& d) {
       d.Prefix("home/.wine", d.users().player, 0755);
       ::chmod((d / "home/.wine/drive_c/Game").c_str(), 0777);
     },
     [](const Disk& d) {
       return ::unlink((d / ("home/.wine/" + kGame)).c_str()) == 0 &&
              Symlink((d / kBashrc).string(), d / ("home/.wine/" + kGame));
     },
     {{"HOME", "$DISK/home"}}, "home", "",
     {"$DISK/home/.wine/" + kGame, "シンボリックリンク", "ほかのユーザー"}},
    // The same in the folder the program was started from, where the bare
    // name is looked for when no prefix holds the game.
    {"LinkToThePlayersFileInTheStartUpFolder",
     [](const Disk& d) {
       d.Prefix("home/.wine", d.users().player, 0755, false);
       d.Folder("shared", d.users().other, 0777);
       d.File("shared/ネプリコCG.QRX", Pattern(1000), d.users().player, 0644);
     },
     [](const Disk& d) {
       return ::unlink((d / "shared/ネプリコCG.QRX").c_str()) == 0 &&
              Symlink((d / kBashrc).string(), d / "shared/ネプリコCG.QRX");
     },
     {{"HOME", "$DISK/home"}}, "shared", "",
     {"$DISK/shared/ネプリコCG.QRX", "シンボリックリンク", "ほかのユーザー"}},
    // Of two launchers' prefixes, the one whose CG data file is newest is
    // taken; a link the other user planted as the file gives it no time,
    // since the write would not follow it.
    {"PlantedLinkMakesNoPrefixTheNewest",
     [](const Disk& d) {
       d.Prefix("home/Games/a", d.users().player, 0755);
       const timespec long_ago[2] = {{946684800, 0}, {946684800, 0}};
       ::utimensat(AT_FDCWD, (d / ("home/Games/a/" + kGame)).c_str(), long_ago, 0);
       d.Prefix("home/Games/b", d.users().player, 0755);
       ::chmod((d / "home/Games/b/drive_c/Game").c_str(), 0777);
       ::unlink((d / ("home/Games/b/" + kGame)).c_str());
       d.Folder("theirs", d.users().other, 0755);
       d.File("theirs/new.QRX", Pattern(1000), d.users().other, 0666);
       d.Link("home/Games/b/" + kGame, (d / "theirs/new.QRX").string(), d.users().other);
     },
     [](const Disk&) { return true; }, {{"HOME", "$DISK/home"}}, "home", "home/Games/a/" + kGame},
    // Without any change the player's own files are written, whoever owns
    // the folders above the prefix.
    {"NothingChanged",
     [](const Disk& d) {
       d.Folder("shared", d.users().other, 0777);
       d.Prefix("shared/prefix", d.users().player, 0777);
     },
     [](const Disk&) { return true; }, {{"WINEPREFIX", "$DISK/shared/prefix"}, {"HOME", "$DISK/home"}}, "home",
     "shared/prefix/" + kGame},
    // Links the player made, and root's, are followed wherever they point.
    {"ThePlayersAndRootsLinksAreFollowed",
     [](const Disk& d) {
       d.Prefix("home/.wine", d.users().player, 0755);
       d.Folder("home/saves", d.users().player, 0755);
       d.File("home/saves/real.QRX", Pattern(1000), d.users().player, 0644);
       d.Folder("media", 0, 0755);
       d.Link("media/saves", (d / "home/saves").string(), 0);
       ::unlink((d / ("home/.wine/" + kGame)).c_str());
       d.Link("home/.wine/" + kGame, (d / "media/saves/real.QRX").string(), d.users().player);
     },
     [](const Disk&) { return true; }, {{"HOME", "$DISK/home"}}, "home", "home/saves/real.QRX", {},
     "home/.wine/" + kGame + ".bak"},
};

class SharedDiskTest : public ::testing::TestWithParam<Row> {};

TEST_P(SharedDiskTest, OnlyThePlayersOwnFileIsWritten) {
  const Row& row = GetParam();
  const std::optional<Users> users = TwoUsers();
  if (!users) GTEST_SKIP() << kNeedsRoot;
  const Disk disk(*users);
  row.lay_out(disk);
  if (HasFatalFailure()) return;

  std::map<std::string, std::string> env;
  for (const auto& [name, value] : row.env) env[name] = Expand(value, disk);
  // What the disk held once the other user was done: only the row's file
  // may change from it, and its backup appear.
  std::map<std::string, std::string> expected;
  const Outcome outcome = StartChangeAndWrite(
      disk, env, disk / row.cwd, [&] { return row.change(disk); }, [&] { expected = FilesUnder(disk.root()); });
  ASSERT_TRUE(outcome.ran) << "the player's side did not report";
  if (!row.written.empty()) {
    ASSERT_TRUE(expected.contains(row.written)) << row.written;
    const std::string old = expected[row.written];
    expected[row.backup.empty() ? row.written + ".bak" : row.backup] = old;
    expected[row.written] = Image() + old.substr(cgdata::kCgFullImageSize);
  }
  EXPECT_EQ(FilesUnder(disk.root()), expected);
  if (row.written.empty()) {
    EXPECT_NE(outcome.status, WriteStatus::kWritten);
    for (const std::string& words : row.reason) {
      EXPECT_NE(outcome.reason.find(Expand(words, disk)), std::string::npos)
          << "no \"" << Expand(words, disk) << "\" in: " << outcome.reason;
    }
  } else {
    EXPECT_EQ(outcome.status, WriteStatus::kWritten) << outcome.location << "\n" << outcome.reason;
  }
  EXPECT_EQ(ReadFile(disk / kBashrc), "export PS1='$ '\n" + Pattern(300));
}

INSTANTIATE_TEST_SUITE_P(TwoUsers, SharedDiskTest, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
