// The menu's texts as the user reads them. The program takes them from its
// layout (main.ui, nepriedit.rc) and never from code; the window tests check
// both layouts against these.
#pragma once

#include <string_view>

namespace ui::testing {

inline constexpr std::string_view kFileMenuText = "ファイル";
inline constexpr std::string_view kOpenText = "開く";
inline constexpr std::string_view kExitText = "終了";
inline constexpr std::string_view kCgFullText = "ＣＧフル";

}  // namespace ui::testing
