// What the search for the game's place found, in words for the Linux
// window's start-up to print: the player learns which Wine prefix was taken
// before anything is written, and how to choose another.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cgdata/cgdata.h"
#include "cgdata/find_game.h"

namespace ui {

// What start-up knows beside the search, for the lines to be true of this run.
struct StartUp {
  // The program as it was started, for the example command line.
  std::string command;
  // The folder a bare file name is looked for in; empty when unknown.
  std::string current_folder;
  // The taken place's registry did not give the game's folder.
  std::optional<cgdata::ERegistryException> registry_error;
};

// One line each, without line ends: the place taken and why (or why none
// could be), every other place holding the game's key, every candidate
// refused and why, and how to choose with WINEPREFIX. Paths stand as the
// system names them.
std::vector<std::string> DescribeSearch(const cgdata::GameSearch& search, const StartUp& start_up);

// A word for the shell, quoted when the shell would split or expand it.
std::string ShellWord(std::string_view word);

}  // namespace ui
