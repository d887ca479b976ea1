// The process's environment as the search for Wine prefixes reads it, once
// at start-up: the places (wine_prefix.h) and the launchers' files
// (launcher_prefixes.h) both go by it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace cgdata::wine {

// What the search takes from the environment. With WINEPREFIX set, the search looks nowhere else, and the rest is left empty.
struct Environment {
  std::optional<std::string> wineprefix;  // WINEPREFIX when set and not empty
  std::filesystem::path home;             // empty when there is none
  std::filesystem::path data_home;        // XDG_DATA_HOME, or ~/.local/share
  std::filesystem::path config_home;      // XDG_CONFIG_HOME, or ~/.config

  static Environment FromProcess();
  // The defaults under home, as when no XDG variable is set.
  static Environment ForHome(std::filesystem::path home);
};

}  // namespace cgdata::wine
