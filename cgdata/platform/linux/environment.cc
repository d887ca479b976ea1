#include "cgdata/platform/linux/environment.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <utility>

namespace cgdata::wine {
namespace {

namespace fs = std::filesystem;

// The XDG base directory variable when absolute (relative ones are to be
// ignored), else its default under home.
fs::path XdgDir(const char* variable, const fs::path& home, const char* fallback) {
  const char* value = std::getenv(variable);
  if (value && value[0] == '/') return value;
  return home.empty() ? fs::path() : home / fallback;
}

}  // namespace

Environment Environment::ForHome(fs::path home) {
  Environment env;
  env.home = std::move(home);
  if (!env.home.empty()) {
    env.data_home = env.home / ".local/share";
    env.config_home = env.home / ".config";
  }
  return env;
}

Environment Environment::FromProcess() {
  Environment env;
  if (const char* prefix = std::getenv("WINEPREFIX"); prefix && *prefix) {
    env.wineprefix = prefix;
    return env;
  }
  const char* home = std::getenv("HOME");
  if (!home || !*home) {
    const passwd* entry = getpwuid(getuid());
    home = entry ? entry->pw_dir : nullptr;
  }
  if (home) env.home = home;
  env.data_home = XdgDir("XDG_DATA_HOME", env.home, ".local/share");
  env.config_home = XdgDir("XDG_CONFIG_HOME", env.home, ".config");
  return env;
}

}  // namespace cgdata::wine
