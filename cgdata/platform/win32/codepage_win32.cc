// Code page 932 through the system's own converter. WC_NO_BEST_FIT_CHARS
// and the used-default flag keep look-alikes out: ¥ is not a backslash.
#include <windows.h>

#include "cgdata/platform/codepage.h"

namespace cgdata {
namespace {

constexpr UINT kCp932 = 932;

// Windows' wchar_t is 16 bits wide, so the units are reread in place without a copy. The view need
// not end in NUL, so callers pass its length too.
const wchar_t* Wide(std::u16string_view text) {
  return reinterpret_cast<const wchar_t*>(text.data());
}

}  // namespace

// The first call measures and the second fills a buffer of exactly that size. One character
// without an exact code page 932 form makes the whole result nullopt.
std::optional<std::string> Utf16ToCp932(std::u16string_view text) {
  // The system converters treat a zero length as an error, so empty text must return early to
  // count as success.
  if (text.empty()) return std::string();
  const int units = static_cast<int>(text.size());
  BOOL used_default = FALSE;
  const int size = WideCharToMultiByte(kCp932, WC_NO_BEST_FIT_CHARS, Wide(text), units, nullptr,
                                       0, nullptr, &used_default);
  if (size <= 0 || used_default) return std::nullopt;
  std::string out(static_cast<std::size_t>(size), '\0');
  used_default = FALSE;
  if (WideCharToMultiByte(kCp932, WC_NO_BEST_FIT_CHARS, Wide(text), units, out.data(), size,
                          nullptr, &used_default) != size ||
      used_default) {
    return std::nullopt;
  }
  return out;
}

// MB_ERR_INVALID_CHARS makes a malformed byte sequence fail the call, giving nullopt instead of a
// substituted character.
std::optional<std::u16string> Cp932ToUtf16(std::string_view bytes) {
  if (bytes.empty()) return std::u16string();
  const int length = static_cast<int>(bytes.size());
  const int units =
      MultiByteToWideChar(kCp932, MB_ERR_INVALID_CHARS, bytes.data(), length, nullptr, 0);
  if (units <= 0) return std::nullopt;
  std::u16string out(static_cast<std::size_t>(units), u'\0');
  if (MultiByteToWideChar(kCp932, MB_ERR_INVALID_CHARS, bytes.data(), length,
                          reinterpret_cast<wchar_t*>(out.data()), units) != units) {
    return std::nullopt;
  }
  return out;
}

std::optional<std::string> Cp932ToUtf8(std::string_view bytes) {
  const std::optional<std::u16string> wide = Cp932ToUtf16(bytes);
  if (!wide) return std::nullopt;
  if (wide->empty()) return std::string();
  const int units = static_cast<int>(wide->size());
  // For CP_UTF8 the default-character and used-default arguments must both be null, or the call
  // fails.
  const int size = WideCharToMultiByte(CP_UTF8, 0, Wide(*wide), units, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return std::nullopt;
  std::string out(static_cast<std::size_t>(size), '\0');
  if (WideCharToMultiByte(CP_UTF8, 0, Wide(*wide), units, out.data(), size, nullptr, nullptr) !=
      size) {
    return std::nullopt;
  }
  return out;
}

}  // namespace cgdata
