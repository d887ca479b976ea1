// What the search for the game's place found, in words for the Linux
// window's start-up to print: the player learns which Wine prefix was taken
// before anything is written, and how to choose another.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cgdata/find_game.h"

namespace ui {

// One line each, without line ends: the place taken and why (or why none
// could be), every other place holding the game's key, every candidate
// refused and why, and how to choose with WINEPREFIX. Paths stand as the
// system names them.
std::vector<std::string> DescribeSearch(const cgdata::GameSearch& search);

}  // namespace ui
