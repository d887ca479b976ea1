// Puts every registry case below its own root key in the current user's
// registry, and one of them at the game's key, for path_probe.
#include <cstdio>

#include "tests/win32/probe_root.h"
#include "tests/support/win32_test_support.h"

int main() {
  int failures = 0;
  for (const auto& c : cgdata::testing::StageableRegistryCases()) {
    const std::wstring root = cgdata::testing::Utf8ToWide(cgdata::testing::ProbeRoot(c.name));
    if (!cgdata::testing::SetUpRegistryCase(c, root)) {
      std::fprintf(stderr, "cannot stage %s\n", c.name.c_str());
      ++failures;
    }
    if (c.name == cgdata::testing::kGameKeyCase && !cgdata::testing::SetUpRegistryCase(c)) {
      std::fprintf(stderr, "cannot stage %s at the game's key\n", c.name.c_str());
      ++failures;
    }
  }
  return failures == 0 ? 0 : 1;
}
