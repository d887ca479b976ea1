// The Wine prefix the game runs in.
#pragma once

#include <filesystem>

namespace cgdata::wine {

// $WINEPREFIX when set and not empty, else ~/.wine, as Wine itself decides.
std::filesystem::path PrefixDir();

}  // namespace cgdata::wine
