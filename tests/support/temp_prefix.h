// A throwaway Wine prefix laid out as Wine lays one out: dosdevices/ with
// c: pointing at drive_c and z: at the Unix root. WINEPREFIX names it while
// it lives, for the tests that go through the system's places.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "cgdata/platform/file.h"
#include "cgdata/platform/linux/wine_files.h"
#include "tests/support/file_contents.h"

namespace cgdata::testing {

class TempPrefix {
 public:
  TempPrefix() {
    std::string pattern = (std::filesystem::temp_directory_path() / "nepri-prefix-XXXXXX").string();
    root_ = ::mkdtemp(pattern.data());
    files_ = cgdata::wine::OpenPrefixFiles(root_);
    std::filesystem::create_directories(root_ / "dosdevices");
    std::filesystem::create_directories(root_ / "drive_c");
    std::filesystem::create_directory_symlink("../drive_c", root_ / "dosdevices" / "c:");
    std::filesystem::create_directory_symlink("/", root_ / "dosdevices" / "z:");
    const char* old = ::getenv("WINEPREFIX");
    had_old_ = old != nullptr;
    if (old) old_ = old;
    ::setenv("WINEPREFIX", root_.c_str(), 1);
  }
  ~TempPrefix() {
    if (had_old_) {
      ::setenv("WINEPREFIX", old_.c_str(), 1);
    } else {
      ::unsetenv("WINEPREFIX");
    }
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  TempPrefix(const TempPrefix&) = delete;
  TempPrefix& operator=(const TempPrefix&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path drive_c() const { return root_ / "drive_c"; }
  // The file layer pointed at this prefix.
  const cgdata::FileAccess& files() const { return *files_; }

 private:
  std::filesystem::path root_;
  std::unique_ptr<cgdata::FileAccess> files_;
  std::string old_;
  bool had_old_ = false;
};

}  // namespace cgdata::testing
