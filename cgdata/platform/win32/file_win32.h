// The file layer on Windows: names as the system resolves them itself.
#pragma once

#include <memory>
#include <optional>

#include "cgdata/platform/file.h"
#include "cgdata/platform/game_places.h"

namespace cgdata::win32 {

std::unique_ptr<FileAccess> OpenSystemFiles();

// When the file path names was last modified, if it is a file.
std::optional<FileTime> ModificationTime(const CgFilePath& path);

}  // namespace cgdata::win32
