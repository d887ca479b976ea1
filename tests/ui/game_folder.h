// A throwaway folder the game is installed in, and a platform over it whose
// registry is held in memory: the handlers run against real files on both
// builds. On Linux the folder is C:\Game\ of a throwaway Wine prefix; on
// Windows a fresh folder under the user's temporary folder.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>

#include "cgdata/cgdata.h"
#include "cgdata/platform.h"
#include "cgdata/registry.h"
#ifndef _WIN32
#include "tests/cgdata/temp_prefix.h"
#endif

namespace ui::testing {

class GameFolder final : public cgdata::Platform, private cgdata::Registry {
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
    files_ = prefix_.files();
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
  void RegisterFolder() {
    std::vector<std::uint8_t> data;
    for (const char16_t unit : registered_ + u'\0') {
      data.push_back(static_cast<std::uint8_t>(unit & 0xFF));
      data.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    Register(cgdata::kRegSz, std::move(data));
  }
  void Register(std::uint32_t type, std::vector<std::uint8_t> data) {
    value_ = {cgdata::RegistryQuery::Outcome::kValue, type, std::move(data)};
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

  cgdata::Registry& registry() override { return *this; }
  const cgdata::FileAccess& files() override { return files_; }

 private:
  cgdata::RegistryQuery QueryDefaultValue(std::string_view key_path) override {
    return key_path == kGameKey && value_ ? *value_ : cgdata::RegistryQuery{};
  }
  static constexpr std::string_view kGameKey = cgdata::kGameRegistryKey.substr(1);

#ifndef _WIN32
  cgdata::testing::TempPrefix prefix_;
#endif
  std::filesystem::path folder_;
  std::u16string registered_;
  cgdata::FileAccess files_;
  std::optional<cgdata::RegistryQuery> value_;
};

inline void WriteFile(const std::filesystem::path& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace ui::testing
