// What the core needs of the system, handed in rather than reached for: the
// registry the game's folder is read from and the place its file is opened
// in, chosen once at start-up so that both always agree.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "cgdata/cgdata.h"
#include "cgdata/registry.h"

namespace cgdata {

// Where the file layer looks a Windows path up. Only Linux needs it: Windows
// names are the system's own.
struct FileAccess {
  // The Wine prefix whose dosdevices/ the drive letters go through: the one
  // the registry was read from.
  std::filesystem::path wine_prefix;
  // Set when no prefix can be named (kRelativeWinePrefix, kRelativeHome,
  // kNoHome, kNotOwnPrefix): no file can be opened then.
  PathProblem refusal = PathProblem::kNone;
  std::string refused_prefix;  // WINEPREFIX or HOME as set, or the prefix refused
};

class Platform {
 public:
  virtual ~Platform() = default;
  // On Linux the first of these calls picks the Wine prefix; both answer
  // from that one choice for the rest of the run.
  virtual Registry& registry() = 0;
  virtual const FileAccess& files() = 0;
};

// The system the program runs on. On Linux the environment is read here,
// once; nothing is searched until the first call.
std::unique_ptr<Platform> OpenSystemPlatform();

}  // namespace cgdata
