// Steam's libraryfolders.vdf as anything a disk may hold: the reader must
// never crash, hang or recurse without bound, and what it accepts must read
// back the same once written out again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cgdata/platform/linux/key_values.h"
#include "fuzz/fuzz_check.h"

namespace {

using cgdata::wine::KeyValue;

std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    // The added backslash and the character itself are two steps: a"b becomes "a\"b". Newline and
    // tab instead turn into a backslash and a letter.
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      out += c;
    }
  }
  return out + "\"";
}

void Write(const std::vector<KeyValue>& pairs, std::string& out) {
  for (const KeyValue& pair : pairs) {
    out += Quoted(pair.key);
    // A block's value is not written, yet Same compares it, so the reader must leave the value of
    // a block as it would read it back.
    if (pair.is_block) {
      out += " {\n";
      Write(pair.children, out);
      out += "}\n";
    } else {
      out += " " + Quoted(pair.value) + "\n";
    }
  }
}

// Order and repeated keys count: pairs are compared position by position, not looked up by key.
bool Same(const std::vector<KeyValue>& a, const std::vector<KeyValue>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].key != b[i].key || a[i].is_block != b[i].is_block || a[i].value != b[i].value ||
        !Same(a[i].children, b[i].children)) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto root = cgdata::wine::ParseKeyValues(text);
  // Refusing the input is a valid answer; only accepted text has to survive the round trip.
  if (!root) return 0;
  for (const std::string& path : cgdata::wine::SteamLibraryPaths(*root)) FUZZ_CHECK(!path.empty());

  std::string written;
  Write(*root, written);
  const auto again = cgdata::wine::ParseKeyValues(written);
  FUZZ_CHECK(again.has_value());
  // The trees are compared, not the texts, since Write lays out spacing in its own way.
  FUZZ_CHECK(Same(*root, *again));
  return 0;
}
