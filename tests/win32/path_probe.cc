// Prints the CgFilePath that the program's start-up path makes of every
// registry case, one line each, so that the Windows program asking Wine's
// registry and the Linux program reading the same prefix's user.reg can be
// compared byte for byte. Each case sits below its own root key
// (stage_registry_cases.exe puts it there); "game_key" is the game's own.
#include <cstdio>
#include <functional>
#include <string>

#include "cgdata/cgdata.h"
#include "cgdata/find_game.h"
#include "cgdata/platform/game_places.h"
#include "cgdata/platform/registry.h"
#include "tests/support/registry_cases.h"
#include "tests/win32/probe_root.h"

namespace {

class UnderRoot final : public cgdata::Registry {
 public:
  UnderRoot(cgdata::Registry& inner, std::string root) : inner_(inner), root_(std::move(root)) {}
  cgdata::RegistryQuery QueryDefaultValue(std::string_view key_path) override {
    return inner_.QueryDefaultValue(root_ + "\\" + std::string(key_path));
  }

 private:
  cgdata::Registry& inner_;
  std::string root_;
};

std::string Hex(std::string_view bytes) {
  std::string out;
  char digits[3];
  for (const unsigned char b : bytes) {
    std::snprintf(digits, sizeof digits, "%02x", b);
    out += digits;
  }
  return out.empty() ? "-" : out;
}

std::string Describe(const std::function<cgdata::CgFilePath()>& resolve) {
  try {
    const cgdata::CgFilePath path = resolve();
    if (path.usable()) return "path " + Hex(path.bytes());
    return "problem " + std::to_string(static_cast<int>(path.problem())) + " " + Hex(path.shown());
  } catch (const cgdata::ERegistryException& error) {
    return "error " + Hex(error.what());
  }
}

}  // namespace

int main() {
  cgdata::FoundGame game = cgdata::FindGame(*cgdata::OpenSystemPlaces());
  cgdata::Registry& registry = game.registry();
  for (const auto& c : cgdata::testing::RegistryCases()) {
    if (c.setup == cgdata::testing::RegistryCase::Setup::kReadFailure) continue;
    UnderRoot under(registry, cgdata::testing::ProbeRoot(c.name));
    std::printf("%s %s\n", c.name.c_str(),
                Describe([&] { return cgdata::ResolveCgFilePath(under); }).c_str());
  }
  std::printf("game_key %s\n", Describe([&] { return cgdata::ResolveCgFilePath(registry); }).c_str());
  return 0;
}
