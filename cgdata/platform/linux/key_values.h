// Valve's KeyValues text, as Steam writes libraryfolders.vdf: quoted or bare
// keys, each followed by a quoted value or a { block } of more pairs.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cgdata::wine {

struct KeyValue {
  std::string key;
  std::string value;               // empty for a block
  std::vector<KeyValue> children;  // the block's pairs, in file order
  bool is_block = false;
};

// Blocks nest no deeper than this; Steam's files use three levels.
inline constexpr int kMaxKeyValuesDepth = 32;

// The top-level pairs, or nothing when the text is not well formed (an
// unclosed string or block, a stray brace, a key with no value, nesting
// past kMaxKeyValuesDepth). "//" comments and [$PLATFORM] conditions are
// passed over. Time is linear in the text.
std::optional<std::vector<KeyValue>> ParseKeyValues(std::string_view text);

// The library folders a libraryfolders.vdf lists: the "path" of each
// numbered entry, or the numbered value itself in the older layout.
std::vector<std::string> SteamLibraryPaths(const std::vector<KeyValue>& root);

}  // namespace cgdata::wine
