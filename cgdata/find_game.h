// Which place holds the game: the program's rule, written once for every
// platform over the places the platform lists (game_places.h).
//
// WINEPREFIX when set, and no other place (refused when relative, as Wine
// refuses it); else ~/.wine when it holds the game's key; else, of the
// launchers' places holding the key, the one whose CG data file was
// modified last, or the first of them when none has that file; and with
// none ~/.wine, where the file's bare name is then relative to the current
// folder. On Windows the system's registry is the one usual place.
#pragma once

#include "cgdata/game_places.h"
#include "cgdata/platform.h"

namespace cgdata {

// Asks places for its candidates stage by stage, only as far as the rule
// needs, and takes one.
FoundGame FindGame(GamePlaces& places);

}  // namespace cgdata
