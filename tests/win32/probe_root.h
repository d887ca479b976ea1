// Where stage_registry_cases.exe puts each registry case for path_probe.
#pragma once

#include <string>

namespace cgdata::testing {

inline std::string ProbeRoot(const std::string& case_name) {
  return "Software\\NepriEditProbe\\" + case_name;
}

// The case that also goes to the game's own key.
inline constexpr const char* kGameKeyCase = "japanese_folder";

}  // namespace cgdata::testing
