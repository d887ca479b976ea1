// The system as the program uses it: the places the game may be in
// (game_places.h), handed to the core, and the game the core finds among
// them (find_game.h).
#pragma once

#include <memory>

#include "cgdata/find_game.h"
#include "cgdata/game_places.h"

namespace cgdata {

// The system's places with the game found in them at once, for tools and
// tests that take the place the program would. The window searches in its
// FormCreate instead.
std::unique_ptr<FoundGame> OpenSystemPlatform();

}  // namespace cgdata
