// The Wine prefix the game runs in: WINEPREFIX when set, else ~/.wine when
// the game is registered there, else the prefix of whichever launcher
// (Lutris, Bottles, Heroic, Steam's Proton, PlayOnLinux, winetricks) holds
// the game.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cgdata/cgdata.h"
#include "cgdata/platform.h"
#include "cgdata/platform/linux/launcher_prefixes.h"
#include "cgdata/platform/linux/page_buffer.h"
#include "cgdata/registry.h"

namespace cgdata::wine {

// What the search takes from the environment, read once at start-up. With
// WINEPREFIX set, the search looks nowhere else, and the rest is left empty.
struct Environment {
  std::optional<std::string> wineprefix;  // WINEPREFIX when set and not empty
  std::filesystem::path home;             // empty when there is none
  std::filesystem::path data_home;        // XDG_DATA_HOME, or ~/.local/share
  std::filesystem::path config_home;      // XDG_CONFIG_HOME, or ~/.config

  static Environment FromProcess();
  // The defaults under home, as when no XDG variable is set.
  static Environment ForHome(std::filesystem::path home);
};

struct GamePrefix {
  std::filesystem::path prefix;  // empty when refused
  // Why no prefix can be named (kRelativeWinePrefix, kRelativeHome, kNoHome,
  // kNotOwnPrefix), and the WINEPREFIX, HOME or prefix refused.
  PathProblem refusal = PathProblem::kNone;
  std::string refused_prefix;
  // The prefixes passed over as another user's: ~/.wine as Wine's own, and
  // the launchers'.
  std::vector<RefusedPrefix> refused;
  // The game's default value as the search read it from prefix/user.reg;
  // empty when it was not read (or could not be).
  std::optional<RegistryQuery> game_value;
};

// WINEPREFIX when set (refused when relative or another user's, as Wine
// refuses it). Else, with a home that is absolute (Wine refuses a relative
// one), ~/.wine when it is the user's own and its user.reg holds the game's
// key, reading nothing else.
// Else, of the launchers' prefixes holding the key, the one whose CG data
// file was modified last; with no such file the first of them; with none
// ~/.wine, where the game's name is then relative to the current folder
// (refused when that is another user's).
GamePrefix FindGamePrefix(const Environment& env);

namespace detail {
// Whether a registry file has the word "Bramblyne" in any letter case, read
// through buffer, which the search keeps for all the files it looks at,
// each read of buffer.size() - kGlanceReadAt bytes (the search's whole
// pages) landing at kGlanceReadAt; the answer must not depend on that size
// (at least one byte: a smaller buffer is replaced). The search looks no
// further into a launcher's prefix without the word.
inline constexpr std::size_t kGlanceReadAt = 64;
inline constexpr std::size_t kMinGlanceBuffer = kGlanceReadAt + 1;
bool MentionsGame(const std::filesystem::path& user_reg, posix::PageBuffer& buffer);
}  // namespace detail

// The platform over the prefix FindGamePrefix(env) picks, searched for on
// first use.
std::unique_ptr<Platform> OpenWinePlatform(Environment env);

}  // namespace cgdata::wine
