// CG full on the disks players keep games on besides their home: exFAT (a
// Steam Deck's card, a USB games disk), FAT and NTFS, each in an image made
// here and loop-mounted, with the kernel's driver where it has one and
// through FUSE where not. Needs root, the mkfs tools and /dev/fuse or the
// driver; skipped with the reason otherwise.
#include <fcntl.h>
#include <stdio.h>
#include <gtest/gtest.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdlib>
#include <algorithm>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "cgdata/cgdata.h"
#include "tests/support/temp_prefix.h"
#include "ui/messages.h"

namespace {

namespace fs = std::filesystem;
using cgdata::WriteStatus;
using cgdata::testing::Image;
using cgdata::testing::Pattern;
using cgdata::testing::Names;
using cgdata::testing::ReadFile;
using cgdata::testing::TempPrefix;
using cgdata::testing::WriteFile;

std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// Whether a copy can be given a name in one step in folder: a hard link, or
// a rename that replaces nothing. Drivers differ (Debian 12's exfat-fuse has
// neither, Debian 13's renames).
bool NamesInOneStep(const fs::path& folder) {
  const fs::path a = folder / "probe-a", b = folder / "probe-b", c = folder / "probe-c";
  WriteFile(a, "x");
  const bool linked = ::link(a.c_str(), b.c_str()) == 0;
  const bool renamed =
      !linked && ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, c.c_str(), RENAME_NOREPLACE) == 0;
  std::error_code ec;
  for (const fs::path& p : {a, b, c}) fs::remove(p, ec);
  return linked || renamed;
}

bool Run(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// The command's standard output, without the line break.
std::string Output(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    ::pclose(pipe);
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

bool KernelHas(const std::string& type) {
  std::ifstream in("/proc/filesystems");
  for (std::string line; std::getline(in, line);) {
    if (line.size() > type.size() && line.compare(line.size() - type.size(), type.size(), type) == 0 &&
        line[line.size() - type.size() - 1] == '\t') {
      return true;
    }
  }
  return false;
}

struct DiskKind {
  const char* name;
  const char* mkfs;    // given the image
  const char* kernel;  // the kernel's file system, for mount -t
  const char* fuse;    // the FUSE mount command, given the device and the folder
  // FUSE's FAT driver reads long Japanese names but cannot make them: the
  // file is put into the image as Windows would, and the backup may fail.
  bool makes_japanese_names;
};

// A file system of one kind in an image, loop-mounted at a folder while it
// lives; unmounted and detached however the test ends.
class MountedImage {
 public:
  // seed, when not empty, is put into the image's root before it is mounted.
  MountedImage(const DiskKind& kind, const fs::path& work, const fs::path& at, const fs::path& seed)
      : at_(at) {
    if (::geteuid() != 0) {
      skipped_ = "loop mounts need root";
      return;
    }
    const std::string mkfs = std::string(kind.mkfs).substr(0, std::string(kind.mkfs).find(' '));
    const std::string fuse = std::string(kind.fuse).substr(0, std::string(kind.fuse).find(' '));
    const bool kernel = KernelHas(kind.kernel);
    const int fuse_device = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fuse_device >= 0) ::close(fuse_device);
    if (!Run("command -v " + mkfs) || !Run("command -v losetup")) {
      skipped_ = mkfs + " or losetup is not installed";
      return;
    }
    if (!kernel && (fuse_device < 0 || !Run("command -v " + fuse))) {
      skipped_ = std::string("the kernel has no ") + kind.kernel + " and " + fuse +
                 " or /dev/fuse cannot be used";
      return;
    }
    const fs::path image = work / (std::string(kind.name) + ".img");
    if (!Run("truncate -s 64M " + Quoted(image)) || !Run(std::string(kind.mkfs) + " " + Quoted(image))) {
      skipped_ = std::string("could not make the ") + kind.name + " image";
      return;
    }
    if (!kernel && !kind.makes_japanese_names &&
        !Run("LC_ALL=C.UTF-8 mcopy -i " + Quoted(image) + " " + Quoted(seed) + " ::/")) {
      skipped_ = "mcopy (mtools) could not put the file into the image";
      return;
    }
    loop_ = Output("losetup --find --show " + Quoted(image));
    if (loop_.empty()) {
      skipped_ = "no loop device could be set up";
      return;
    }
    fs::create_directories(at);
    const bool mounted =
        kernel ? Run(std::string("mount -t ") + kind.kernel + " " + loop_ + " " + Quoted(at))
               : Run(std::string(kind.fuse) + " " + loop_ + " " + Quoted(at));
    if (!mounted) {
      skipped_ = std::string("mounting ") + kind.name + " failed";
      return;
    }
    mounted_ = true;
    how_ = kernel ? std::string("kernel ") + kind.kernel : "FUSE " + fuse;
  }
  ~MountedImage() {
    if (mounted_) Run("umount " + Quoted(at_)) || Run("umount -l " + Quoted(at_));
    if (!loop_.empty()) Run("losetup -d " + loop_);
  }
  MountedImage(const MountedImage&) = delete;
  MountedImage& operator=(const MountedImage&) = delete;

  const std::string& skipped() const { return skipped_; }
  const std::string& how() const { return how_; }

 private:
  fs::path at_;
  std::string loop_;
  bool mounted_ = false;
  std::string skipped_;
  std::string how_;
};

// Where neither hard links nor rename without replace exist, the backup is
// still made, whole, and kept, and it needs room for one copy only.
TEST(GameDiskTest, CgFullBacksUpOnExfatFatAndNtfs) {
  const DiskKind kinds[] = {
      {"exfat", "mkfs.exfat", "exfat", "mount.exfat-fuse", true},
      {"vfat", "mkfs.vfat", "vfat", "fusefat -o rw+", false},
      {"ntfs", "mkfs.ntfs -F -Q", "ntfs3", "ntfs-3g", true},
  };
  const std::string windows_path = "C:\\Game\\" + std::string(cgdata::kCgFileNameCp932);
  std::ostringstream seen;
  int tried = 0;
  std::string skipped;
  for (const DiskKind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    TempPrefix prefix;
    const fs::path folder = prefix.drive_c() / "Game";
    const fs::path file = folder / "ネプリコCG.QRX";
    const fs::path backup = file.string() + ".bak";
    const std::string old = Pattern(8 << 20);
    const fs::path seed = prefix.root() / "ネプリコCG.QRX";
    WriteFile(seed, old);
    MountedImage disk(kind, prefix.root(), folder, seed);
    if (!disk.skipped().empty()) {
      skipped += std::string(kind.name) + ": " + disk.skipped() + "; ";
      continue;
    }
    ++tried;
    const auto write = [&] {
      return cgdata::WriteCgFullImage(cgdata::CgFilePath(windows_path), prefix.files());
    };

    const bool one_step = NamesInOneStep(folder);
    if (!fs::exists(file)) WriteFile(file, old);
    cgdata::WriteResult result = write();
    if (!result.ok() && !kind.makes_japanese_names) {
      // Nothing lost where the backup's name cannot be made.
      const std::string box = ui::DescribeWriteResult(result).value_or("");
      EXPECT_EQ(result.status, WriteStatus::kBackupFailed) << box;
      EXPECT_EQ(ReadFile(file), old);
      EXPECT_EQ(Names(folder), std::vector<std::string>{"ネプリコCG.QRX"});
      seen << kind.name << " (" << disk.how() << "): " << box.substr(box.rfind('\n') + 1) << "\n";
      continue;
    }
    ASSERT_TRUE(result.ok()) << ui::DescribeWriteResult(result).value_or("");
    ASSERT_TRUE(result.ok()) << ui::DescribeWriteResult(result).value_or("");
    EXPECT_EQ(ReadFile(file), Image() + old.substr(226));
    EXPECT_EQ(ReadFile(backup), old);
    EXPECT_EQ(Names(folder), (std::vector<std::string>{"ネプリコCG.QRX", "ネプリコCG.QRX.bak"}));
    // The next run keeps it, whatever permission bits the disk shows.
    const std::string mode = Output("stat -c %A " + Quoted(backup));
    result = write();
    EXPECT_TRUE(result.ok()) << ui::DescribeWriteResult(result).value_or("");
    EXPECT_EQ(ReadFile(backup), old);

    // Room for the temporary copy but not for a second one.
    fs::remove(backup);
    WriteFile(file, old);
    struct statvfs room;
    ASSERT_EQ(::statvfs(folder.c_str(), &room), 0);
    const std::uint64_t free = static_cast<std::uint64_t>(room.f_bavail) * room.f_frsize;
    ASSERT_GT(free, old.size() * 2);
    const fs::path filler = folder / "filler";
    {
      std::ofstream out(filler, std::ios::binary);
      const std::string block(1 << 20, 'f');
      for (std::uint64_t left = free - old.size() * 3 / 2; left > 0;) {
        const std::uint64_t n = std::min<std::uint64_t>(left, block.size());
        out.write(block.data(), static_cast<std::streamsize>(n));
        left -= n;
      }
    }
    result = write();
    const std::string full_disk = ui::DescribeWriteResult(result).value_or("(none)");
    // The copy is named, by a link or a rename, never copied twice: it fits.
    EXPECT_TRUE(result.ok()) << full_disk;
    EXPECT_EQ(ReadFile(backup), old);
    seen << kind.name << " (" << disk.how() << ", "
         << (one_step ? "named in one step" : "renamed into a name found free")
         << "): backup made and kept, shown as " << mode
         << "; on a disk with room for one copy: "
         << full_disk.substr(0, full_disk.find('\n')) << ", left " << Names(folder).size()
         << " names\n";
  }
  std::cout << seen.str();
  if (tried == 0) GTEST_SKIP() << skipped;
  if (!skipped.empty()) std::cout << "skipped: " << skipped << "\n";
}

}  // namespace
