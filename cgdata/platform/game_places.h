// What the core needs of the system to find the game, handed in rather than
// reached for: the places the game may be registered in, each one's
// registry, and the file layer of the place the search takes, so that the
// registry read and the file written always agree. The rule that picks the
// place is the core's (find_game.h); a platform only lists and answers,
// one implementation each (linux/wine_prefix.cc, win32/registry_win32.cc).
#pragma once

#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cgdata/cgdata.h"
#include "cgdata/platform/registry.h"

namespace cgdata {

class FileAccess;

// Where a candidate place came from.
enum class PlaceSource {
  kWinePrefix,     // WINEPREFIX
  kDefaultPrefix,  // ~/.wine, Wine's own default
  kLauncher,       // a game launcher's file or folder named it
  kSystem,         // Windows: the current user's own registry
};

struct PlaceOrigin {
  PlaceSource source = PlaceSource::kSystem;
  // kLauncher: which launcher ("Lutris", "Steam", ...), and the file or
  // folder of its that named the place, as the system names it.
  std::string launcher;
  std::string named_by;

  friend bool operator==(const PlaceOrigin&, const PlaceOrigin&) = default;
};

// A place the game may be registered in: a Wine prefix on Linux, the
// system itself on Windows.
struct GamePlace {
  // The prefix folder as the system names it (the bytes on Linux); empty
  // on Windows.
  std::string prefix;
  PlaceOrigin origin;

  friend bool operator==(const GamePlace&, const GamePlace&) = default;
};

// A candidate the platform will not use, and why; the reason is the one the
// write reports when no other place can be taken.
struct RefusedPlace {
  std::string prefix;  // as it was given (WINEPREFIX as set)
  PlaceOrigin origin;
  PathProblem reason = PathProblem::kNone;

  friend bool operator==(const RefusedPlace&, const RefusedPlace&) = default;
};

// When a file was last modified, as the system keeps it.
struct FileTime {
  std::int64_t seconds = 0;
  std::int64_t nanoseconds = 0;
  friend auto operator<=>(const FileTime&, const FileTime&) = default;
};

class GamePlaces {
 public:
  virtual ~GamePlaces() = default;

  // The candidates come in three stages, asked for in this order and only
  // as far as the rule needs, since listing the launchers' places reads
  // their files.
  enum class Stage {
    kNamed,      // the place the user named for this run (WINEPREFIX)
    kDefault,    // the usual place (~/.wine; on Windows the system's registry)
    kLaunchers,  // the places game launchers keep, in the order they are tried
  };
  struct Places {
    std::vector<GamePlace> usable;
    std::vector<RefusedPlace> refused;
  };
  virtual Places List(Stage stage) = 0;

  // The registry of a place the platform listed. Reading it may throw
  // ERegistryException.
  virtual std::unique_ptr<Registry> OpenRegistry(const GamePlace& place) = 0;
  // When the file path names in place was last modified, if it is a
  // regular file there.
  virtual std::optional<FileTime> ModificationTime(const GamePlace& place,
                                                   const CgFilePath& path) = 0;
  // The file layer that looks names up in place.
  virtual std::unique_ptr<FileAccess> OpenFiles(const GamePlace& place) = 0;
  // The file layer when no place could be taken: it opens nothing and says
  // why, with the refused place's reason.
  virtual std::unique_ptr<FileAccess> OpenFiles(const RefusedPlace& refused) = 0;
};

// The places of the system the program runs on. On Linux the environment
// is read here, once; nothing is searched until the core asks.
std::unique_ptr<GamePlaces> OpenSystemPlaces();

}  // namespace cgdata
