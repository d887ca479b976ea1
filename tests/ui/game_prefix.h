// A throwaway Wine prefix in which the game has registered its folder.
#pragma once

#include <filesystem>
#include <string>

#include "tests/support/temp_prefix.h"
#include "tests/support/user_reg_text.h"

namespace ui::testing {

class GamePrefix : public cgdata::testing::TempPrefix {
 public:
  // The game's key with one line for its default value, as user.reg spells
  // it: @="C:\\Game\\" or @=dword:00000007. An empty line leaves the key out.
  void SetDefaultValue(const std::string& line) {
    cgdata::testing::WriteFile(root() / "user.reg", line.empty() ? cgdata::testing::UserRegHeader()
                                                                  : cgdata::testing::GameUserReg(line + "\n"));
  }
  // Where the game installed as C:\Game\ keeps its CG data file.
  std::filesystem::path CgFile() const { return drive_c() / "Game" / "ネプリコCG.QRX"; }
};

}  // namespace ui::testing
