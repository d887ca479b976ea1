// The places a Wine prefix may be on Linux: WINEPREFIX, ~/.wine, and the
// prefixes of the launchers (Lutris, Bottles, Heroic, Steam's Proton,
// PlayOnLinux, winetricks). Which one holds the game is the core's rule
// (cgdata/find_game.h); this only lists them and reads each.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>

#include "cgdata/cgdata.h"
#include "cgdata/platform/game_places.h"
#include "cgdata/platform/linux/environment.h"

namespace cgdata::wine {

namespace detail {
// Whether a registry file has the word "Bramblyne" in any letter case, read
// read_size bytes at a time; the answer must not depend on that size. The
// search looks no further into a launcher's prefix without the word.
inline constexpr std::size_t kGlanceReadSize = 128 * 1024;
bool MentionsGame(const std::filesystem::path& user_reg, std::size_t read_size = kGlanceReadSize);
}  // namespace detail

// The places the search may take: WINEPREFIX, ~/.wine and the launchers'
// prefixes (launcher_prefixes.h). As Wine takes a prefix
// (dlls/ntdll/unix/loader.c, set_config_dir; server.c, setup_config_dir),
// WINEPREFIX is refused when relative, ~/.wine without a home or with a
// relative one, and every prefix whose folder is another user's, before
// anything in it is read.
std::unique_ptr<GamePlaces> OpenWinePlaces(Environment env);

}  // namespace cgdata::wine
