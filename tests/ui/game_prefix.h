// A throwaway Wine prefix in which the game has registered its folder.
#pragma once

#include <filesystem>
#include <string>

#include "tests/cgdata/temp_prefix.h"

namespace ui::testing {

class GamePrefix : public cgdata::testing::TempPrefix {
 public:
  // The game's key with one line for its default value, as user.reg spells
  // it: @="C:\\Game\\" or @=dword:00000007. An empty line leaves the key out.
  void SetDefaultValue(const std::string& line) {
    std::string reg =
        "WINE REGISTRY Version 2\n"
        ";; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000\n\n"
        "#arch=win32\n";
    if (!line.empty()) {
      reg += "\n[Software\\\\Bramblyne\\\\\\x30cd\\x30d7\\x30ea\\x30b3] 1700000000\n" + line + "\n";
    }
    cgdata::testing::WriteFile(root() / "user.reg", reg);
  }
  // Where the game installed as C:\Game\ keeps its CG data file.
  std::filesystem::path CgFile() const { return drive_c() / "Game" / "ネプリコCG.QRX"; }
};

}  // namespace ui::testing
