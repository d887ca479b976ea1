// Code page 932 (Shift-JIS as Windows defines it), the program's code page.
// Each platform converts with its own system converter; every conversion is
// exact or fails: a character is never replaced by a look-alike.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace cgdata {

// UTF-16 (native code units) to code page 932.
std::optional<std::string> Utf16ToCp932(std::u16string_view text);
// Code page 932 to UTF-16, and to UTF-8.
std::optional<std::u16string> Cp932ToUtf16(std::string_view bytes);
std::optional<std::string> Cp932ToUtf8(std::string_view bytes);

// Portable helpers over code page 932 bytes.
// True for a byte that starts a two-byte character.
constexpr bool IsCp932LeadByte(unsigned char b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}
// True when the last character (not merely the last byte) is '\' or '/'.
bool EndsWithSeparator(std::string_view cp932);

}  // namespace cgdata
