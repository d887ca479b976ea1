// Where Linux game launchers keep their Wine prefixes, read from their own
// files and folders: Lutris, umu, Bottles, Heroic, Steam's Proton, Faugus,
// CrossOver, legendary, Minigalaxy, WineGUI, Phoenicis, PlayOnLinux, Wine's
// Flatpak, winetricks and q4wine.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "cgdata/cgdata.h"
#include "cgdata/platform/game_places.h"
#include "cgdata/platform/linux/environment.h"

namespace cgdata::wine {

// What the search reads of the launchers costs little whatever their files
// hold. The launchers write a few kilobytes a file (a Lutris game's one or
// two); Steam's libraryfolders.vdf grows by some 30 bytes for each game
// installed in a library, so that thousands stay well below the limit.
// YAML gets less, as the library reads it at about a microsecond a byte.
// The totals hold some hundreds of installed games' files; a home keeping
// more is not one a person plays from, and files past them are not read.
// Each file is parsed whole and let go before the next: at these limits the
// worst shapes cost some 20 MB while one is read.
inline constexpr std::size_t kMaxLauncherFile = 256 * 1024;
inline constexpr std::size_t kMaxYamlFile = 32 * 1024;
inline constexpr std::size_t kMaxLauncherBytes = 4 * 1024 * 1024;
inline constexpr std::size_t kMaxYamlBytes = 512 * 1024;
// Lutris' database of games: some hundred bytes a game, and as much again
// for each game of a store's library it lists; read whole, out of the same
// total.
inline constexpr std::size_t kMaxLauncherDatabase = 2 * 1024 * 1024;
// Folders of prefixes (~/Games, Steam's compatdata with a folder for each
// game ever started with Proton) are looked at as far as this many names:
// more than any player's launchers make, and each name costs a few system
// calls.
inline constexpr std::size_t kMaxFolderNames = 10000;
// Steam libraries: one a disk, or a few.
inline constexpr std::size_t kMaxSteamLibraries = 64;

// Every prefix the launchers on this machine know of, in the order they are
// tried, each folder once, each holding a user.reg, with the launcher and
// the file or folder of its that named it. ~/.wine is not among them. A
// launcher file that is missing, unreadable, malformed or past the limits
// is passed over; a prefix that is another user's (as Wine refuses it) is
// refused (PathProblem::kNotOwnPrefix), before anything in it is read.
GamePlaces::Places FindLauncherPrefixes(const Environment& env);

}  // namespace cgdata::wine
