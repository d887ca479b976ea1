// user.reg files as Wine writes them, for the tests and benchmarks to build
// theirs from: the header, the game's key line, a wrapped hex line, and a
// file holding the game's key.
#pragma once

#include <string>
#include <string_view>

namespace cgdata::testing {

// The lines Wine starts a prefix's user.reg with, up to the blank line
// before the first key.
inline std::string UserRegHeader(std::string_view arch = "win32") {
  return "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000\n\n#arch=" +
         std::string(arch) + "\n";
}

// The game's key line, its name escaped as Wine escapes it.
inline constexpr std::string_view kGameKeyLine = "[Software\\\\Bramblyne\\\\\\x30cd\\x30d7\\x30ea\\x30b3] 1797734079\n";

// A middle line of a binary value as Wine wraps it: 25 bytes and a '\\'.
inline constexpr std::string_view kWineHexLine =
    "  00,11,22,33,44,55,66,77,88,99,aa,bb,cc,dd,ee,ff,00,11,22,33,44,55,66,77,88,\\\n";

// A user.reg holding the game's key with these value lines, each as Wine
// spells it ("@=\"C:\\\\Game\\\\\"\n"), after a key's #time line.
inline std::string GameUserReg(std::string_view value_lines, std::string_view arch = "win32") {
  return UserRegHeader(arch) + "\n" + std::string(kGameKeyLine) + "#time=1dc5b0a3c1a5f36\n" + std::string(value_lines);
}

}  // namespace cgdata::testing
