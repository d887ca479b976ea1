// The backup a CG full keeps of the file before the first write: what at
// NAME.bak counts as one, which leftovers of a killed run are a run's own,
// and the order of the steps, over the platform's file primitives.
#pragma once

#include <string>

#include "cgdata/platform/file.h"

namespace cgdata {

// Keeps the file's whole content as NAME.bak beside it, unless a backup is
// there already; a backup is either whole or absent. Sets backup to its
// location either way.
platform::FileOutcome EnsureBackup(platform::TargetFile& file, std::string& backup);

}  // namespace cgdata
