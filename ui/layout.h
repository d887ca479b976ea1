// The window as its layout has it, for the C++ side of both windows: the
// Qt window builds its components from main.ui and the Windows window its
// menu from nepriedit.rc; what either draws, sizes or asks in code is here.
#pragma once

#include <array>
#include <string_view>

namespace ui {

// Texts, in UTF-8.
inline constexpr std::string_view kCaption = "ネプリコ・パラメータエディタ";
inline constexpr std::string_view kLabel1Text = "まだＣＧフルだけです（＾＾；";
inline constexpr std::string_view kLabel2Text = "近日中にバージョンアップ予定";
inline constexpr std::string_view kConfirmText = "ＣＧをフル化しますか？";
inline constexpr std::string_view kConfirmCaption = "確認";

inline constexpr std::string_view kFontName = "ＭＳ Ｐゴシック";
// Tried in order for every glyph: the layout's font under both of its
// names, then the closest fonts a Linux desktop has.
inline constexpr std::array<std::string_view, 4> kFontFamilies = {
    kFontName, "MS PGothic", "IPAPGothic", "Noto Sans CJK JP"};

// Numbers, in pixels at 96 pixels per inch.
inline constexpr int kFontPixels = 16;
inline constexpr int kClientWidth = 233;
inline constexpr int kClientHeight = 89;
// The window's outer top left corner on the screen.
inline constexpr int kLeft = 364;
inline constexpr int kTop = 194;

struct Place {
  int left;
  int top;
};
// Where the labels start in the client area.
inline constexpr Place kLabel1At = {24, 40};
inline constexpr Place kLabel2At = {8, 64};
// Shape1: the one-pixel rule across the top of the client area, in the text
// colour the window paints its labels in.
inline constexpr int kShape1Height = 1;

}  // namespace ui
