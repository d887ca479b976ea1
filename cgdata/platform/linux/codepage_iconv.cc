// Code page 932 through glibc's iconv. Its "CP932" quietly maps some
// characters to look-alikes (¥ to a backslash, 〜 to ～), so every
// conversion out of UTF-16 is converted back and compared.
#include <bit>
#include <cstring>

#include "cgdata/platform/codepage.h"
#include "cgdata/platform/linux/iconv_converter.h"

namespace cgdata {
namespace {

using wine::IconvConverter;

std::optional<std::u16string> FromUtf16Bytes(const std::optional<std::string>& bytes) {
  if (!bytes || bytes->size() % 2 != 0) return std::nullopt;
  std::u16string text(bytes->size() / 2, u'\0');
  std::memcpy(text.data(), bytes->data(), bytes->size());
  return text;
}

// Native-endian UTF-16 without a byte order mark.
static_assert(std::endian::native == std::endian::little);
constexpr const char* kUtf16 = "UTF-16LE";

}  // namespace

// One converter per direction, opened once: opening one reads glibc's
// module cache, which costs more than converting a path. thread_local keeps
// them safe for any caller.
std::optional<std::string> Utf16ToCp932(std::u16string_view text) {
  thread_local IconvConverter converter("CP932", kUtf16);
  auto cp932 = converter.Run(reinterpret_cast<const char*>(text.data()),
                             text.size() * sizeof(char16_t));
  if (!cp932) return std::nullopt;
  const auto back = Cp932ToUtf16(*cp932);
  if (!back || *back != text) return std::nullopt;
  return cp932;
}

std::optional<std::u16string> Cp932ToUtf16(std::string_view bytes) {
  thread_local IconvConverter converter(kUtf16, "CP932");
  return FromUtf16Bytes(converter.Run(bytes.data(), bytes.size()));
}

std::optional<std::string> Cp932ToUtf8(std::string_view bytes) {
  thread_local IconvConverter converter("UTF-8", "CP932");
  return converter.Run(bytes.data(), bytes.size());
}

}  // namespace cgdata
