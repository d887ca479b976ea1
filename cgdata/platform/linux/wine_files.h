// The file layer on Linux: Windows names inside a Wine prefix, opened as
// Wine would open them.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "cgdata/cgdata.h"
#include "cgdata/platform/file.h"

namespace cgdata::wine {

// Drive letters go through prefix/dosdevices/; a name without one is
// taken relative to the current folder. Both folders are held from this
// call on, so that every later open looks names up from the folders the
// search checked; a prefix that is no longer the player's is refused.
std::unique_ptr<FileAccess> OpenPrefixFiles(const std::filesystem::path& prefix);

// When no prefix can be named: every open fails with reason, and subject
// for the message (WINEPREFIX or HOME as set, or the prefix refused).
std::unique_ptr<FileAccess> RefusingFiles(PathProblem reason, std::string subject);

}  // namespace cgdata::wine
