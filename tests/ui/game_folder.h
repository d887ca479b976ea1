// A throwaway folder the game is installed in, and the one place over it,
// whose registry is held in memory: the handlers run against real files on
// both builds. On Linux the folder is C:\Game\ of a throwaway Wine prefix;
// on Windows a fresh folder under the user's temporary folder.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include "cgdata/cgdata.h"
#include "cgdata/find_game.h"
#include "cgdata/platform/registry.h"
#ifdef _WIN32
#include "cgdata/platform/win32/file_win32.h"
#else
#include "cgdata/platform/linux/wine_files.h"
#endif
#include "tests/support/file_contents.h"
#include "tests/support/memory_registry.h"
#include "tests/support/registry_cases.h"
#ifndef _WIN32
#include "tests/support/temp_prefix.h"
#endif

namespace ui::testing {

class GameFolder final : public cgdata::GamePlaces {
 public:
  GameFolder() {
#ifdef _WIN32
    std::random_device random;
    folder_ = std::filesystem::temp_directory_path() / ("nepri-ui-" + std::to_string(random()));
    std::filesystem::create_directories(folder_);
    registered_ = folder_.u16string() + u"\\";
#else
    folder_ = prefix_.drive_c() / "Game";
    std::filesystem::create_directories(folder_);
    registered_ = u"C:\\Game\\";
#endif
  }
  ~GameFolder() override {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  GameFolder(const GameFolder&) = delete;
  GameFolder& operator=(const GameFolder&) = delete;

  // The game's default value: its folder as REG_SZ, or any type and data.
  void RegisterFolder() { Register(cgdata::kRegSz, cgdata::testing::Utf16Le(registered_)); }
  void Register(std::uint32_t type, std::vector<std::uint8_t> data) {
    registry_.SetGameValue(type, std::move(data));
  }

  const std::filesystem::path& folder() const { return folder_; }
  std::filesystem::path CgFile() const { return folder_ / u8"ネプリコCG.QRX"; }
  // Where the game's folder is as the registry says it, in UTF-8.
  std::string registered_utf8() const {
    const std::u8string text = std::filesystem::path(registered_).u8string();
    return std::string(text.begin(), text.end());
  }
  // How the program names the CG data file to the player.
  std::string CgFileShown() const {
    const std::u8string text = CgFile().u8string();
    return std::string(text.begin(), text.end());
  }

  Places List(Stage stage) override {
    Places places;
    if (stage == Stage::kDefault) places.usable.push_back(Place());
    return places;
  }
  std::unique_ptr<cgdata::Registry> OpenRegistry(const cgdata::GamePlace&) override {
    return registry_.Share();
  }
  std::optional<cgdata::FileTime> ModificationTime(const cgdata::GamePlace&,
                                                   const cgdata::CgFilePath&) override {
    return std::nullopt;
  }
  std::unique_ptr<cgdata::FileAccess> OpenFiles(const cgdata::GamePlace&) override {
#ifdef _WIN32
    return cgdata::win32::OpenSystemFiles();
#else
    return cgdata::wine::OpenPrefixFiles(prefix_.root());
#endif
  }
  std::unique_ptr<cgdata::FileAccess> OpenFiles(const cgdata::RefusedPlace&) override {
    return nullptr;  // nothing is refused here
  }

 private:
#ifndef _WIN32
  cgdata::testing::TempPrefix prefix_;
#endif
  std::filesystem::path folder_;
  static cgdata::GamePlace Place() {
    return {"", {cgdata::PlaceSource::kDefaultPrefix, "", ""}};
  }

  std::u16string registered_;
  // The registry the test changes, shared with each place opened over it.
  cgdata::testing::MemoryRegistry registry_;
};

}  // namespace ui::testing
