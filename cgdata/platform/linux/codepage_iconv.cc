// Code page 932 through glibc's iconv. Its "CP932" quietly maps some
// characters to look-alikes (¥ to a backslash, 〜 to ～), so every
// conversion out of UTF-16 is converted back and compared.
#include <errno.h>
#include <iconv.h>

#include <bit>
#include <cstring>

#include "cgdata/platform/codepage.h"

namespace cgdata {
namespace {

// One converter per direction, opened once: opening one reads glibc's
// module cache, which costs more than converting a path. The program has
// one thread; thread_local keeps the converters safe for any caller.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (ok()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  std::optional<std::string> Run(const char* data, std::size_t size) {
    if (!ok()) return std::nullopt;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
    std::string out(size * 4 + 16, '\0');
    char* in = const_cast<char*>(data);
    std::size_t in_left = size;
    char* dst = out.data();
    std::size_t out_left = out.size();
    const std::size_t rc = iconv(cd_, size ? &in : nullptr, &in_left, &dst, &out_left);
    const bool flushed = iconv(cd_, nullptr, nullptr, &dst, &out_left) != static_cast<std::size_t>(-1);
    if (rc == static_cast<std::size_t>(-1) || !flushed || in_left != 0) return std::nullopt;
    out.resize(out.size() - out_left);
    return out;
  }

 private:
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t cd_;
};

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
  thread_local Converter converter("CP932", kUtf16);
  auto cp932 = converter.Run(reinterpret_cast<const char*>(text.data()),
                             text.size() * sizeof(char16_t));
  if (!cp932) return std::nullopt;
  const auto back = Cp932ToUtf16(*cp932);
  if (!back || *back != text) return std::nullopt;
  return cp932;
}

std::optional<std::u16string> Cp932ToUtf16(std::string_view bytes) {
  thread_local Converter converter(kUtf16, "CP932");
  return FromUtf16Bytes(converter.Run(bytes.data(), bytes.size()));
}

std::optional<std::string> Cp932ToUtf8(std::string_view bytes) {
  thread_local Converter converter("UTF-8", "CP932");
  return converter.Run(bytes.data(), bytes.size());
}

}  // namespace cgdata
