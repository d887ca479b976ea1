// Code page 932 conversions on arbitrary input, read three ways: as code
// page 932 bytes, as UTF-16LE code units, and as UTF-8 text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "cgdata/platform/codepage.h"
#include "fuzz/fuzz_check.h"

namespace {

// Characters that glibc's converters take to or from a code page 932 byte
// although Windows' code page 932 has no exact form for them.
bool IsLookAlike(char16_t c) {
  switch (c) {
    case u'\u00A2':  // ¢ (code page 932 has only ￠)
    case u'\u00A3':  // £
    case u'\u00A5':  // ¥ (0x5C is the backslash)
    case u'\u00AC':  // ¬
    case u'\u2014':  // — (0x815C is ―)
    case u'\u2016':  // ‖ (0x8161 is ∥)
    case u'\u203E':  // ‾ (0x7E is the tilde)
    case u'\u2212':  // − (0x817C is －)
    case u'\u301C':  // 〜 (0x8160 is ～)
      return true;
    default:
      return false;
  }
}

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

void CheckFromUtf16(std::u16string_view text) {
  const auto cp932 = cgdata::Utf16ToCp932(text);
  if (!cp932) return;
  for (const char16_t c : text) FUZZ_CHECK(!IsLookAlike(c));
  const auto back = cgdata::Cp932ToUtf16(*cp932);
  FUZZ_CHECK(back && *back == text);
  FUZZ_CHECK(cgdata::EndsWithSeparator(*cp932) == (!text.empty() && IsSeparator(text.back())));
  const auto utf8 = cgdata::Cp932ToUtf8(*cp932);
  FUZZ_CHECK(utf8 && fuzz::Utf8ToUtf16(*utf8) == text);
}

void CheckFromCp932(std::string_view bytes) {
  const auto utf16 = cgdata::Cp932ToUtf16(bytes);
  const auto utf8 = cgdata::Cp932ToUtf8(bytes);
  const bool ends_with_separator = cgdata::EndsWithSeparator(bytes);
  FUZZ_CHECK(utf16.has_value() == utf8.has_value());
  if (!utf16) return;
  for (const char16_t c : *utf16) FUZZ_CHECK(!IsLookAlike(c));
  FUZZ_CHECK(fuzz::Utf8ToUtf16(*utf8) == *utf16);
  FUZZ_CHECK(ends_with_separator == (!utf16->empty() && IsSeparator(utf16->back())));
  CheckFromUtf16(*utf16);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  CheckFromCp932(bytes);

  std::u16string units(size / 2, u'\0');
  std::memcpy(units.data(), data, units.size() * 2);
  CheckFromUtf16(units);

  if (const auto text = fuzz::Utf8ToUtf16(bytes)) CheckFromUtf16(*text);
  return 0;
}
