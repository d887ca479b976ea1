#include "cgdata/platform/linux/wine_prefix.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace cgdata::wine {

std::filesystem::path PrefixDir() {
  if (const char* prefix = std::getenv("WINEPREFIX"); prefix && *prefix) {
    return std::filesystem::path(prefix);
  }
  const char* home = std::getenv("HOME");
  if (!home || !*home) {
    if (const passwd* entry = getpwuid(getuid())) home = entry->pw_dir;
  }
  return std::filesystem::path(home ? home : "") / ".wine";
}

}  // namespace cgdata::wine
