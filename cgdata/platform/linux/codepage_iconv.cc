// Code page 932 through glibc's iconv. Its "CP932" quietly maps some
// characters to look-alikes (¥ to a backslash, 〜 to ～), so every
// conversion out of UTF-16 is converted back and compared.
#include <errno.h>
#include <iconv.h>

#include <bit>
#include <cstring>

#include "cgdata/codepage.h"

namespace cgdata {
namespace {

std::optional<std::string> Convert(const char* to, const char* from, const char* data,
                                   std::size_t size) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string out(size * 4 + 16, '\0');
  char* in = const_cast<char*>(data);
  std::size_t in_left = size;
  char* dst = out.data();
  std::size_t out_left = out.size();
  const std::size_t rc = iconv(cd, size ? &in : nullptr, &in_left, &dst, &out_left);
  const bool flushed = iconv(cd, nullptr, nullptr, &dst, &out_left) != static_cast<std::size_t>(-1);
  iconv_close(cd);
  if (rc == static_cast<std::size_t>(-1) || !flushed || in_left != 0) return std::nullopt;
  out.resize(out.size() - out_left);
  return out;
}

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

std::optional<std::string> Utf16ToCp932(std::u16string_view text) {
  auto cp932 = Convert("CP932", kUtf16, reinterpret_cast<const char*>(text.data()),
                       text.size() * sizeof(char16_t));
  if (!cp932) return std::nullopt;
  const auto back = Cp932ToUtf16(*cp932);
  if (!back || *back != text) return std::nullopt;
  return cp932;
}

std::optional<std::u16string> Cp932ToUtf16(std::string_view bytes) {
  return FromUtf16Bytes(Convert(kUtf16, "CP932", bytes.data(), bytes.size()));
}

std::optional<std::string> Cp932ToUtf8(std::string_view bytes) {
  return Convert("UTF-8", "CP932", bytes.data(), bytes.size());
}

}  // namespace cgdata
