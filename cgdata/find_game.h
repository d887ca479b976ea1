// Which place holds the game: the program's rule, written once for every
// platform over the places the platform lists (platform/game_places.h);
// and what it found, for start-up to report.
//
// WINEPREFIX when set, and no other place (refused when relative, as Wine
// refuses it); else ~/.wine when it holds the game's key; else, of the
// launchers' places holding the key, the one whose CG data file was
// modified last, or the first of them when none has that file; and with
// none ~/.wine, where the file's bare name is then relative to the current
// folder. On Windows the system's registry is the one usual place.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "cgdata/cgdata.h"
#include "cgdata/platform/game_places.h"
#include "cgdata/platform/registry.h"

namespace cgdata {

// Why the search took the place it took.
enum class TakenBecause {
  kNamed,             // the user named it (WINEPREFIX): no other place is looked at
  kDefaultHoldsKey,   // the usual place holds the game's key
  kNewestCgFile,      // of the launchers' places holding the key, its CG data file is the newest
  kFirstHoldingKey,   // of the launchers' places holding the key, the first: none has the file
  kNoneHoldsKey,      // no place holds the key: the usual place
  kNothingTaken,      // the place to take was refused: stopped_by says why
};

// What the search found, as data, for the start-up to report.
struct GameSearch {
  std::optional<GamePlace> taken;
  TakenBecause because = TakenBecause::kNothingTaken;
  // The other places that hold the game's key, in the order they were tried.
  std::vector<GamePlace> others_holding_key;
  // Every candidate the platform refused, in the order it listed them.
  std::vector<RefusedPlace> refused;
  // kNothingTaken: the refused place the rule would have taken.
  std::optional<RefusedPlace> stopped_by;
};

// The game as the search found it: the registry and the file layer of the
// place taken, for the rest of the run.
class FoundGame {
 public:
  FoundGame(GameSearch search, std::unique_ptr<Registry> registry, std::unique_ptr<FileAccess> files);
  FoundGame(FoundGame&&) noexcept;
  FoundGame& operator=(FoundGame&&) noexcept;
  ~FoundGame();

  // The taken place's registry; the game's value as the search read it,
  // where it did. With nothing taken, a registry without values.
  Registry& registry() { return *registry_; }
  const FileAccess& files() const { return *files_; }
  const GameSearch& search() const { return search_; }

 private:
  GameSearch search_;
  std::unique_ptr<Registry> registry_;
  std::unique_ptr<FileAccess> files_;
};

// Asks places for its candidates stage by stage, only as far as the rule
// needs, and takes one.
FoundGame FindGame(GamePlaces& places);

}  // namespace cgdata
