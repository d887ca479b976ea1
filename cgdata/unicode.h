// The few UTF-8 and UTF-16 steps the program takes by hand, where a system
// converter would not do: names compared code point by code point, the
// registry's UTF-16 shown when it has no code page 932 form, the last
// character of a message. Invalid input never stops them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace cgdata {

// Appends one code point as UTF-8 (a lone surrogate too, as its three bytes).
void AppendUtf8(std::string& out, char32_t code_point);

// UTF-16 to UTF-8 for people to read: a lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8Lossy(std::u16string_view text);

// Decodes one UTF-8 sequence at text[i] (i < text.size()), advancing i. A
// byte that starts no whole sequence is taken alone and comes back as
// 0x110000 + the byte, above every code point, so that comparing what this
// returns stays byte-exact for it.
char32_t NextCodePoint(std::string_view text, std::size_t& i);

// The last code point of UTF-8 text, decoded from its last lead byte
// whatever follows it (0 for empty text).
char32_t LastCodePoint(std::string_view text);

}  // namespace cgdata
