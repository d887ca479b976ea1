/*
 * Turns KeyValues text into a tree of pairs, then picks the library folders out of that tree.
 * Parser goes through the text once with a single position: Next cuts off a token, and Pairs joins
 * tokens into pairs, calling itself for each block. Any failure passes up through the calls to
 * Run, which drops the partial tree. SteamLibraryPaths works on the finished tree alone.
 */
#include "cgdata/platform/linux/key_values.h"

#include <cctype>

namespace cgdata::wine {
namespace {

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  std::optional<std::vector<KeyValue>> Run() {
    std::vector<KeyValue> root;
    if (!Pairs(root, 0)) return std::nullopt;
    if (pos_ < text_.size()) return std::nullopt;  // a stray closing brace
    return root;
  }

 private:
  enum class Kind { kEnd, kString, kOpen, kClose, kBroken };

  void SkipSpaceAndComments() {
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      // The cast matters: isspace is undefined for a negative char, such as a UTF-8 byte where
      // char is signed.
      if (std::isspace(static_cast<unsigned char>(c))) {
        ++pos_;
      } else if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '/') {
        while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
      } else {
        break;
      }
    }
  }

  // The next token; a string's text goes to out.
  Kind Next(std::string& out) {
    SkipSpaceAndComments();
    if (pos_ >= text_.size()) return Kind::kEnd;
    const char c = text_[pos_];
    if (c == '{') return ++pos_, Kind::kOpen;
    if (c == '}') return ++pos_, Kind::kClose;
    // Pairs hands the same token back after moving from it, so it must be emptied before anything
    // is appended.
    out.clear();
    if (c == '"') {
      for (++pos_; pos_ < text_.size(); ++pos_) {
        char d = text_[pos_];
        if (d == '"') return ++pos_, Kind::kString;
        if (d == '\\' && pos_ + 1 < text_.size()) {
          d = text_[++pos_];
          if (d == 'n') d = '\n';
          if (d == 't') d = '\t';
        }
        out += d;
      }
      return Kind::kBroken;
    }
    // The first character is no space, brace or quote, so a bare token has at least one character
    // and the position moves on. A // inside it is kept as text.
    while (pos_ < text_.size()) {
      const char d = text_[pos_];
      if (std::isspace(static_cast<unsigned char>(d)) || d == '{' || d == '}' || d == '"') break;
      out += d;
      ++pos_;
    }
    return Kind::kString;
  }

  // A condition such as [$WIN32] after a value or a key; it applies to the
  // pair, which is kept whatever the condition says.
  void SkipCondition() {
    SkipSpaceAndComments();
    // Left unread, the condition would be taken for the next bare token. An unclosed one ends at
    // the line's end.
    if (pos_ < text_.size() && text_[pos_] == '[') {
      while (pos_ < text_.size() && text_[pos_] != ']' && text_[pos_] != '\n') ++pos_;
      if (pos_ < text_.size() && text_[pos_] == ']') ++pos_;
    }
  }

  // Pairs up to the end (depth 0) or to the closing brace of a block.
  bool Pairs(std::vector<KeyValue>& out, int depth) {
    std::string token;
    for (;;) {
      const Kind kind = Next(token);
      // Running out of text inside a block means its brace is missing.
      if (kind == Kind::kEnd) return depth == 0;
      if (kind == Kind::kClose) {
        if (depth == 0) --pos_;  // a stray one, left for Run() to see
        return true;
      }
      if (kind != Kind::kString) return false;
      KeyValue pair;
      pair.key = std::move(token);
      SkipCondition();
      std::string value;
      const Kind value_kind = Next(value);
      if (value_kind == Kind::kString) {
        pair.value = std::move(value);
        SkipCondition();
      } else if (value_kind == Kind::kOpen) {
        // Bounds the recursion: blocks at depth 32 are read, one at 33 fails the whole text.
        if (depth + 1 > kMaxKeyValuesDepth) return false;
        pair.is_block = true;
        if (!Pairs(pair.children, depth + 1)) return false;
      } else {
        return false;
      }
      out.push_back(std::move(pair));
    }
  }

  // Not owned: the text must outlive the parser. The pairs hold copies.
  std::string_view text_;
  std::size_t pos_ = 0;
};

bool IsNumber(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Keys compare without regard to ASCII case, as Steam reads them.
bool KeyIs(std::string_view key, std::string_view name) {
  // Only key is lowered, so name must be given in lower case: "Path" matches "path".
  if (key.size() != name.size()) return false;
  for (std::size_t i = 0; i < key.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(key[i])) != name[i]) return false;
  }
  return true;
}

}  // namespace

std::optional<std::vector<KeyValue>> ParseKeyValues(std::string_view text) {
  return Parser(text).Run();
}

std::vector<std::string> SteamLibraryPaths(const std::vector<KeyValue>& root) {
  std::vector<std::string> paths;
  for (const KeyValue& top : root) {
    if (!top.is_block || !KeyIs(top.key, "libraryfolders")) continue;
    for (const KeyValue& entry : top.children) {
      if (!IsNumber(entry.key)) continue;
      // Older layout: "1" "/mnt/games" gives /mnt/games.
      if (!entry.is_block) {
        if (!entry.value.empty()) paths.push_back(entry.value);
        continue;
      }
      for (const KeyValue& field : entry.children) {
        if (!field.is_block && KeyIs(field.key, "path") && !field.value.empty()) {
          paths.push_back(field.value);
          // One path per entry, the first that is not empty.
          break;
        }
      }
    }
  }
  return paths;
}

}  // namespace cgdata::wine
