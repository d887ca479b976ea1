// user.reg as wineserver writes and loads it (server/registry.c):
//
//   WINE REGISTRY Version 2
//   ;; comment
//   #arch=win32
//
//   [Software\\Bramblyne\\\x30cd\x30d7\x30ea\x30b3] 1797734079
//   #time=1d9...
//   @="C:\\Game\\"
//   "Named"=dword:00000007
//   "Blob"=hex:00,01,...,\   (continued on the next line)
//     ff
//
// Names and strings are UTF-16 written as ASCII with C escapes (\x takes up
// to four hex digits, \ooo up to three octal ones, any other escaped
// character stands for itself). Key paths are relative to the file's root,
// backslashes doubled. The reader follows wineserver's loader (load_keys)
// line by line and keeps only what belongs to the one value asked for.
//
// The file's rooms, in the order a line takes through them:
//   Bytes in    where the bytes come from: a stream, or the file itself.
//   Lines       the file's lines through one fixed buffer, within limits.
//   Syntax      C escapes, UTF-8 as Wine decodes it, strtoul.
//   Key names   the one walk over a name's separators; the target and how
//               a key's name is matched against it.
//   The reader  wineserver's loader, line by line, keeping the one value;
//               the lines that cannot change it are told from their first
//               bytes and passed over.
#include "cgdata/platform/linux/user_reg.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "cgdata/cgdata.h"
#include "cgdata/unicode.h"
#include "cgdata/platform/linux/probe.h"
#include "cgdata/platform/linux/wine_path.h"

namespace cgdata::wine {
namespace {

constexpr std::string_view kHeader = "WINE REGISTRY Version 2";
// wineserver refuses key names longer than this (MAX_NAME_LEN), so such a
// key is never created and its values go nowhere.
constexpr std::size_t kMaxKeyNameUnits = 256;
constexpr std::size_t kChunkBytes = 128 * 1024;

// ---- Bytes in.

std::string SystemReason(int error) { return std::generic_category().message(error); }

// Where the bytes come from; Read returns 0 at the end and throws
// ERegistryException when reading fails.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::size_t Read(char* buffer, std::size_t size) = 0;
};

class StreamSource final : public ByteSource {
 public:
  explicit StreamSource(std::istream& in) : in_(in) {}
  std::size_t Read(char* buffer, std::size_t size) override {
    in_.read(buffer, static_cast<std::streamsize>(size));
    const auto got = static_cast<std::size_t>(in_.gcount());
    if (in_.bad()) throw ERegistryException("user.reg", SystemError{EIO, SystemReason(EIO)});
    return got;
  }

 private:
  std::istream& in_;
};

class FileSource final : public ByteSource {
 public:
  FileSource(int fd, const std::filesystem::path& file) : fd_(fd), file_(file) {}
  ~FileSource() override { ::close(fd_); }
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  std::size_t Read(char* buffer, std::size_t size) override {
    for (;;) {
      const ssize_t got = ::read(fd_, buffer, size);
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno != EINTR) throw ERegistryException(file_.string(), SystemError{errno, SystemReason(errno)});
    }
  }

 private:
  int fd_;
  const std::filesystem::path& file_;
};

// ---- Lines.

constexpr bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
// Each byte's value as a hex digit, or 16: one look-up rather than three
// ranges, as hex lists are most of what a user.reg holds.
constexpr std::array<unsigned, 256> kHexValues = [] {
  std::array<unsigned, 256> values{};
  for (int c = 0; c < 256; ++c) {
    values[c] = c >= '0' && c <= '9' ? c - '0' : (c | 0x20) >= 'a' && (c | 0x20) <= 'f' ? (c | 0x20) - 'a' + 10 : 16;
  }
  return values;
}();
constexpr bool IsHexDigit(char c) { return kHexValues[static_cast<unsigned char>(c)] < 16; }
constexpr unsigned HexValue(char c) { return kHexValues[static_cast<unsigned char>(c)]; }
std::size_t SkipSpaces(std::string_view text, std::size_t pos) {
  while (pos < text.size() && IsSpace(text[pos])) ++pos;
  return pos;
}

struct Line {
  std::string_view text;  // up to its line end or NUL
  bool cut = false;       // longer than its limit; text holds the start
};

// Lines of the file through one fixed buffer. Lines of up to
// kMaxSkippedLine bytes are handed out in place; longer ones are gathered
// up to a limit: a line of interest (see AllowLongLines) up to
// kMaxValueLine, any other up to kMaxSkippedLine, the rest of it skipped
// unread. Limits count the bytes as they stand in the file, so where the
// buffer happens to split a line changes nothing.
//
// wineserver reads lines as C strings: a NUL byte ends one. NULs are rare,
// so the buffer is searched for the next one once, not each line.
class LineReader {
 public:
  LineReader(ByteSource& source, std::size_t buffer_bytes)
      : source_(source),
        size_(std::max<std::size_t>(buffer_bytes, 1)),
        buffer_(new char[size_]) {}  // uninitialised: every byte is read into before it is looked at

  // Lines starting (after blanks) with one of these characters may be long.
  void AllowLongLines(std::string_view first_chars) { long_starts_ = first_chars; }

  bool Next(Line& line) {
    if (pos_ < end_) {
      // Most lines are whole in the buffer and short.
      const char* start = buffer_.get() + pos_;
      const auto* newline = static_cast<const char*>(std::memchr(start, '\n', end_ - pos_));
      if (newline && static_cast<std::size_t>(newline - start) <= kMaxSkippedLine) {
        const std::size_t length = newline - start;
        cut_ = false;
        if (nul_ < pos_ + length) {
          line = Line{std::string_view(start, nul_ - pos_), false};
          pos_ += length + 1;
          FindNul();
        } else {
          // nul_ lies past this line, so it needs no search for one.
          pos_ += length + 1;
          line = Line{WithoutCr(std::string_view(start, length)), false};
        }
        return true;
      }
    }
    return NextGathered(line);
  }

  // Moves past a run of empty lines in one step. Only between lines that
  // wineserver reads as they come: the line after a continued hex list is
  // its continuation, empty or not.
  void PassEmptyLines() {
    for (;;) {
      const char* data = buffer_.get();
      while (pos_ < end_ && data[pos_] == '\n') ++pos_;
      if (pos_ < end_ || !Fill()) return;
    }
  }

 private:
  // A line that the buffer splits, or that is long.
  bool NextGathered(Line& line) {
    carry_.clear();
    cut_ = false;
    bool read_any = false;
    for (;;) {
      if (pos_ == end_ && !Fill()) break;
      const char* start = buffer_.get() + pos_;
      const std::size_t available = end_ - pos_;
      const auto* newline = static_cast<const char*>(std::memchr(start, '\n', available));
      const std::size_t length = newline ? newline - start : available;
      read_any = true;
      pos_ += length + (newline ? 1 : 0);
      Gather(start, length);
      if (newline) {
        FindNul();
        line = Finish(carry_, true);
        return true;
      }
    }
    if (!read_any) return false;
    line = Finish(carry_, false);
    return true;
  }

  bool Fill() {
    if (at_end_) return false;
    pos_ = 0;
    end_ = source_.Read(buffer_.get(), size_);
    at_end_ = end_ == 0;
    FindNul();
    return !at_end_;
  }

  // The next NUL from pos_ on, each byte searched once: from a line's end.
  void FindNul() {
    const void* nul = std::memchr(buffer_.get() + pos_, '\0', end_ - pos_);
    nul_ = nul ? static_cast<const char*>(nul) - buffer_.get() : end_;
  }

  void Gather(const char* data, std::size_t size) {
    if (cut_) return;
    std::size_t limit = kMaxSkippedLine;
    if (carry_.size() + size > limit && MayBeLong(data, size)) limit = kMaxValueLine;
    const std::size_t room = limit - std::min(limit, carry_.size());
    if (size > room) {
      carry_.append(data, room);
      cut_ = true;
    } else {
      carry_.append(data, size);
    }
  }

  // Whether the line's first character after blanks, within its first
  // kMaxSkippedLine bytes, is one of the long lines' (carry_ then data).
  bool MayBeLong(const char* data, std::size_t size) const {
    std::size_t i = SkipSpaces(carry_, 0);
    if (i < carry_.size()) return i < kMaxSkippedLine && long_starts_.find(carry_[i]) != std::string_view::npos;
    const std::string_view rest(data, std::min(size, kMaxSkippedLine - std::min(kMaxSkippedLine, carry_.size())));
    i = SkipSpaces(rest, 0);
    return i < rest.size() && long_starts_.find(rest[i]) != std::string_view::npos;
  }

  // A NUL ends the line, and "\r\n" counts as a line end.
  Line Finish(std::string_view text, bool had_newline) const {
    if (const void* nul = std::memchr(text.data(), '\0', text.size())) {
      text = text.substr(0, static_cast<const char*>(nul) - text.data());
    } else if (had_newline) {
      text = WithoutCr(text);
    }
    return Line{text, cut_};
  }

  static std::string_view WithoutCr(std::string_view text) {
    return !text.empty() && text.back() == '\r' ? text.substr(0, text.size() - 1) : text;
  }

  ByteSource& source_;
  const std::size_t size_;
  const std::unique_ptr<char[]> buffer_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  std::size_t nul_ = 0;  // the first NUL from pos_ on, or end_
  bool at_end_ = false;
  std::string carry_;
  bool cut_ = false;
  std::string_view long_starts_;
};

// ---- Syntax.

// One UTF-8 sequence whose lead byte (0x80 or more) was at text[pos - 1],
// moving pos past what it takes, as Wine's decoder does; above 0x10FFFF
// when invalid, in which case only the bytes that looked right are taken.
// This is not cgdata/unicode.h's decoder on purpose: which bytes a broken
// sequence swallows decides what the rest of the line means, so it follows
// wineserver's loader rather than the strict rules.
char32_t DecodeUtf8(std::string_view text, std::size_t& pos, unsigned char lead) {
  constexpr char32_t kInvalid = 0x110000;
  const int length = lead >= 0xF8 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
  if (length == 0) return kInvalid;
  if (pos + length > text.size()) {
    pos = text.size();
    return kInvalid;
  }
  constexpr unsigned char kMask[] = {0x7F, 0x1F, 0x0F, 0x07};
  char32_t code = lead & kMask[length];
  const std::size_t end = pos + length;
  auto take = [&](std::size_t back) {
    const unsigned bits = static_cast<unsigned char>(text[end - back]) ^ 0x80;
    if (bits >= 0x40) return false;
    code = (code << 6) | bits;
    return true;
  };
  switch (length) {
    case 3:
      if (!take(3)) return kInvalid;
      ++pos;
      if (code < 0x10) return kInvalid;  // overlong
      [[fallthrough]];
    case 2:
      if (!take(2)) return kInvalid;
      if (code >= (0x110000 >> 6)) return kInvalid;
      ++pos;
      if (code < 0x20) return kInvalid;  // overlong
      if (code >= (0xD800 >> 6) && code <= (0xDFFF >> 6)) return kInvalid;
      [[fallthrough]];
    case 1:
      if (!take(1)) return kInvalid;
      ++pos;
      if (code < 0x80) return kInvalid;  // overlong
      return code;
  }
  return kInvalid;
}

// Decodes an escaped string from text[pos] up to the unescaped end char
// and moves pos past that char. Each unit goes to emit (when given).
// False when the end char is missing.
template <typename Emit>
bool ParseString(std::string_view text, std::size_t& pos, char end_char, Emit&& emit) {
  while (pos < text.size() && text[pos] != end_char) {
    char16_t unit;
    const char c = text[pos++];
    if (static_cast<unsigned char>(c) >= 0x80) {
      // Wine writes only ASCII, but reads raw UTF-8 too.
      const char32_t code = DecodeUtf8(text, pos, static_cast<unsigned char>(c));
      if (code > 0x10FFFF) continue;  // dropped, as wineserver drops it
      if (code > 0xFFFF) {
        emit(static_cast<char16_t>(0xD800 | ((code - 0x10000) >> 10)));
        unit = static_cast<char16_t>(0xDC00 | ((code - 0x10000) & 0x3FF));
      } else {
        unit = static_cast<char16_t>(code);
      }
    } else if (c != '\\') {
      unit = static_cast<char16_t>(c);
    } else {
      if (pos == text.size()) return false;
      const char e = text[pos++];
      switch (e) {
        case 'a': unit = u'\a'; break;
        case 'b': unit = u'\b'; break;
        case 'e': unit = 0x1B; break;
        case 'f': unit = u'\f'; break;
        case 'n': unit = u'\n'; break;
        case 'r': unit = u'\r'; break;
        case 't': unit = u'\t'; break;
        case 'v': unit = u'\v'; break;
        case 'x':
          if (pos == text.size() || !IsHexDigit(text[pos])) {
            unit = u'x';
          } else {
            unsigned value = 0;
            for (int i = 0; i < 4 && pos < text.size() && IsHexDigit(text[pos]); ++i) {
              value = value * 16 + HexValue(text[pos++]);
            }
            unit = static_cast<char16_t>(value);
          }
          break;
        default:
          if (e >= '0' && e <= '7') {
            unsigned value = e - '0';
            for (int i = 0; i < 2 && pos < text.size() && text[pos] >= '0' && text[pos] <= '7'; ++i) {
              value = value * 8 + (text[pos++] - '0');
            }
            unit = static_cast<char16_t>(value);
          } else {
            // Any other escaped character stands for itself; wineserver
            // widens the byte as a signed char.
            unit = static_cast<char16_t>(static_cast<signed char>(e));
          }
      }
    }
    emit(unit);
  }
  if (pos == text.size()) return false;
  ++pos;
  return true;
}

// strtoul(text + pos, &end, 16) as glibc computes it on a 64-bit system;
// returns the value and end, which stays at pos when there is no number.
unsigned long ParseUnsignedHex(std::string_view text, std::size_t pos, std::size_t& end) {
  std::size_t i = SkipSpaces(text, pos);
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i + 2 < text.size() && text[i] == '0' && (text[i + 1] | 0x20) == 'x' &&
      IsHexDigit(text[i + 2])) {
    i += 2;
  }
  if (i == text.size() || !IsHexDigit(text[i])) {
    end = pos;
    return 0;
  }
  unsigned long value = 0;
  bool overflow = false;
  for (; i < text.size() && IsHexDigit(text[i]); ++i) {
    if (value > (~0UL >> 4)) overflow = true;
    value = value * 16 + HexValue(text[i]);
  }
  end = i;
  if (overflow) return ~0UL;
  return negative ? 0UL - value : value;
}

// ---- Key names.

// Stands after a name's last unit in a walk, and for a unit the quick
// comparison cannot tell from its bytes.
constexpr char32_t kEndOfName = 0x110000;
constexpr char32_t kUndecided = 0x110001;

// The one walk over a key name's separators, as wineserver splits a name:
// a run of backslashes is one separator, and trailing ones do not count.
// next() hands out the name's units, then kEndOfName; step(unit,
// after_separator) takes every other unit in turn and returns false to
// stop there. True when the walk reached the name's end.
template <typename Next, typename Step>
bool WalkKeyName(Next&& next, Step&& step) {
  bool separator = false;
  for (char32_t unit = next(); unit != kEndOfName; unit = next()) {
    if (unit == '\\') {
      separator = true;
      continue;
    }
    if (!step(unit, separator)) return false;
    separator = false;
  }
  return true;
}

// The key path asked for, in the form names are compared in (UTF-8, one
// backslash a separator); nullopt when no key can have it.
std::optional<std::string> NormalizeKeyPath(std::string_view path) {
  if (!path.empty() && path.front() == '\\') return std::nullopt;
  std::string name;
  std::size_t i = 0;
  WalkKeyName([&]() -> char32_t { return i < path.size() ? static_cast<unsigned char>(path[i++]) : kEndOfName; },
              [&](char32_t c, bool after_separator) {
                if (after_separator) name += '\\';
                name += static_cast<char>(c);
                return true;
              });
  return name;
}

// A key's name as wineserver resolves it, in the same form; the caller has
// told the root and the names wineserver refuses apart.
std::string NormalizeKeyName(const std::u16string& units) {
  std::string name;
  name.reserve(units.size() * 3);
  std::size_t i = 0;
  WalkKeyName([&]() -> char32_t { return i < units.size() ? units[i++] : kEndOfName; },
              [&](char32_t c, bool after_separator) {
                if (after_separator) name += '\\';
                if (c >= 0xD800 && c <= 0xDBFF && i < units.size() && units[i] >= 0xDC00 && units[i] <= 0xDFFF) {
                  c = 0x10000 + ((c - 0xD800) << 10) + (units[i++] - 0xDC00);
                }
                // A lone surrogate is encoded like any other unit; it matches
                // nothing in valid UTF-8.
                AppendUtf8(name, c);
                return true;
              });
  return name;
}

constexpr char32_t AsciiUpper(char32_t c) { return c >= 'a' && c <= 'z' ? c - 0x20 : c; }

enum class KeyMatch { kRefused, kOther, kTarget };

// The key asked for, and how a key's name compares with it.
class TargetKey {
 public:
  explicit TargetKey(std::string name) : name_(std::move(name)) {}

  // A key's name as its line spells it, unescaped into UTF-16 units.
  KeyMatch Match(const std::u16string& units) const {
    if (!units.empty() && units[0] == u'\\') return KeyMatch::kRefused;
    // An empty name, or one starting with a NUL, is the root's. Most other
    // keys differ from the target early, in ASCII: those are told apart on
    // the way, the rest compared whole as file names are compared.
    const bool root = units.empty() || units[0] == 0;
    Early verdict = root ? (name_.empty() ? Early::kSame : Early::kOther) : Early::kSame;
    std::size_t i = 0;
    std::size_t t = 0;
    std::size_t component = 0;
    const bool kept = WalkKeyName([&]() -> char32_t { return i < units.size() ? units[i++] : kEndOfName; },
                                  [&](char32_t unit, bool after_separator) {
                                    component = after_separator ? 1 : component + 1;
                                    if (component > kMaxKeyNameUnits) return false;
                                    if (verdict == Early::kSame && !root) verdict = Compare(unit, after_separator, t);
                                    return true;
                                  });
    if (!kept) return KeyMatch::kRefused;
    switch (verdict) {
      case Early::kSame: return t == name_.size() ? KeyMatch::kTarget : KeyMatch::kOther;
      case Early::kOther: return KeyMatch::kOther;
      case Early::kBeyondAscii: break;
    }
    const std::string name = NormalizeKeyName(units);
    return name == name_ || NamesEqualIgnoringCase(name, name_) ? KeyMatch::kTarget : KeyMatch::kOther;
  }

  // Whether a key's name as the file has it (escaped, up to its ']')
  // surely differs from the target, told before any escape other than a
  // doubled separator or a \x escape beyond ASCII, and before any invalid
  // UTF-8 (which decodes to nothing); false when unsure. name holds no
  // lead byte among its last three.
  bool DiffersEarly(std::string_view name) const {
    std::size_t i = 0;
    auto next = [&] { return EarlyUnit(name, i); };
    std::size_t t = 0;
    bool differs = false;
    WalkKeyName(next, [&](char32_t unit, bool after_separator) {
      if (unit == kUndecided) return false;
      const Early verdict = Compare(unit, after_separator, t);
      differs = verdict == Early::kOther;
      return verdict == Early::kSame;
    });
    return differs;
  }

 private:
  enum class Early { kSame, kOther, kBeyondAscii };

  // The unit of an escaped name at name[i], moving i past it: kEndOfName
  // at its end, kUndecided for any escape other than a doubled separator
  // or a \x escape beyond ASCII, and for invalid UTF-8 (which decodes to
  // nothing).
  static char32_t EarlyUnit(std::string_view name, std::size_t& i) {
    if (i == name.size()) return kEndOfName;
    const auto lead = static_cast<unsigned char>(name[i++]);
    if (lead >= 0x80) {
      const char32_t code = DecodeUtf8(name, i, lead);
      return code > 0x10FFFF ? kUndecided : code;
    }
    if (lead != '\\') return lead;
    if (i == name.size()) return kUndecided;
    if (name[i] == '\\') {
      ++i;
      return '\\';
    }
    // Wine writes the rest of Unicode as \x and up to four hex digits.
    if (name[i] != 'x' || i + 1 == name.size() || !IsHexDigit(name[i + 1])) return kUndecided;
    ++i;
    char32_t unit = 0;
    for (int digits = 0; digits < 4 && i < name.size() && IsHexDigit(name[i]); ++digits) {
      unit = unit * 16 + HexValue(name[i++]);
    }
    return unit < 0x80 ? kUndecided : unit;
  }

  // One unit of a name (after a separator, or not) against the target at
  // t, moving t past what matched: kOther once they surely differ,
  // kBeyondAscii where the target leaves ASCII.
  Early Compare(char32_t unit, bool after_separator, std::size_t& t) const {
    if (after_separator) {
      if (t == name_.size() || name_[t] != '\\') return Early::kOther;
      ++t;
    }
    if (t == name_.size()) return Early::kOther;
    const auto c = static_cast<unsigned char>(name_[t]);
    if (c >= 0x80) return Early::kBeyondAscii;
    // Case folding maps nothing beyond ASCII onto ASCII, as in Wine (see
    // case_table_generator.cc).
    if (unit >= 0x80 || AsciiUpper(unit) != AsciiUpper(c)) return Early::kOther;
    ++t;
    return Early::kSame;
  }

  const std::string name_;
};

// ---- The reader.

// Collects a value's data, up to kMaxValueData bytes.
struct ValueData {
  std::vector<std::uint8_t> bytes;
  bool too_big = false;

  void Add(std::uint8_t b) {
    if (bytes.size() < kMaxValueData) {
      bytes.push_back(b);
    } else {
      too_big = true;
    }
  }
  void AddUnit(char16_t unit) {
    Add(static_cast<std::uint8_t>(unit & 0xFF));
    Add(static_cast<std::uint8_t>(unit >> 8));
  }
};

class UserRegReader {
 public:
  UserRegReader(ByteSource& source, std::size_t buffer_bytes, std::string target)
      : lines_(source, buffer_bytes), target_(std::move(target)) {}

  // load_keys: a line is a key line, a value line or an option line by its
  // first character after blanks; anything else is passed over.
  RegistryQuery Run() {
    Line line;
    if (!lines_.Next(line) || line.cut || line.text != kHeader) return {};
    for (;;) {
      lines_.PassEmptyLines();
      if (!lines_.Next(line)) break;
      const std::size_t start = SkipSpaces(line.text, 0);
      if (start == line.text.size()) continue;
      const std::string_view text = line.text.substr(start);
      switch (text[0]) {
        case '[':
          StartKey(text.substr(1), line.cut);
          break;
        case '@':
        case '"':
          // Only the target's default value is kept; any other value
          // matters only when it carries on into the next line.
          if (has_key_ && ((in_target_ && MayBeDefault(text)) || MayContinue(text))) {
            ReadValue(text, line.cut);
          }
          break;
        case '#':
          // An unknown architecture makes wineserver stop loading the file.
          if (!has_key_ && text.starts_with("#arch=") && text != "#arch=win32" &&
              text != "#arch=win64") {
            return Result();
          }
          break;
        default:  // comments, and lines wineserver ignores
          break;
      }
    }
    return Result();
  }

 private:
  RegistryQuery Result() const { return value_.value_or(RegistryQuery{}); }

  void StartKey(std::string_view text, bool cut) {
    in_target_ = false;
    lines_.AllowLongLines("");
    // A name too long to keep whole is no name this reader is asked for;
    // wineserver keeps it as some key.
    has_key_ = cut;
    if (cut) return;
    if (NamesAnotherKey(text)) {
      has_key_ = true;
      return;
    }
    key_units_.clear();
    std::size_t pos = 0;
    if (!ParseString(text, pos, ']', [&](char16_t u) { key_units_.push_back(u); })) return;
    const KeyMatch match = target_.Match(key_units_);
    has_key_ = match != KeyMatch::kRefused;
    in_target_ = match == KeyMatch::kTarget;
    lines_.AllowLongLines(in_target_ ? "@\"" : "");
  }

  // Whether a key line's name (after its '[') surely names a key other
  // than the target, one wineserver creates, told from its first bytes
  // without decoding it: its ']' comes within kMaxKeyNameUnits bytes, so
  // no part of it is too long, and is neither escaped nor taken into a
  // UTF-8 sequence, which a lead byte among the three before it may do
  // (see DecodeUtf8); it does not start with a separator; and it parts
  // from the target before anything the quick comparison cannot tell.
  bool NamesAnotherKey(std::string_view text) const {
    const void* bracket = std::memchr(text.data(), ']', std::min(text.size(), kMaxKeyNameUnits + 1));
    if (!bracket) return false;
    const std::size_t end = static_cast<const char*>(bracket) - text.data();
    if (end == 0) return false;  // the root's
    for (std::size_t back = 1; back <= std::min<std::size_t>(end, 3); ++back) {
      if (static_cast<unsigned char>(text[end - back]) >= 0x80) return false;
    }
    std::size_t escapes = 0;
    while (escapes < end && text[end - 1 - escapes] == '\\') ++escapes;
    if (escapes % 2 != 0) return false;
    // A leading backslash is a separator unless it starts a \x escape.
    if (text[0] == '\\' && text[1] != 'x') return false;
    return target_.DiffersEarly(text.substr(0, end));
  }

  // Whether a value line may be the default value's: "@", or the empty
  // name "".
  static bool MayBeDefault(std::string_view text) { return text[0] == '@' || text.starts_with("\"\""); }

  // Whether a value line may carry on into the next: only when the end of
  // a "hex:" or "hex(N):" tag is followed by nothing but a hex list and a
  // backslash (see ParseHexList). Each ':' looks ahead only as far as the
  // next, which is no list character.
  static bool MayContinue(std::string_view line) {
    auto in_list = [](char c) { return IsHexDigit(c) || IsSpace(c) || c == ',' || c == 'x' || c == 'X'; };
    for (std::size_t at = line.find(':'); at != std::string_view::npos; at = line.find(':', at + 1)) {
      if (at == 0 || (line[at - 1] != 'x' && line[at - 1] != ')')) continue;
      std::size_t end = at + 1;
      while (end < line.size() && in_list(line[end])) ++end;
      if (end < line.size() && line[end] == '\\') return true;
    }
    return false;
  }

  void ReadValue(std::string_view text, bool cut) {
    std::size_t pos = 1;
    bool is_default = text[0] == '@';
    if (!is_default) {
      if (!ParseString(text, pos, '"', [](char16_t) {})) return;
      is_default = pos == 2;  // "" is the default value's name too
    }
    pos = SkipSpaces(text, pos);
    if (pos == text.size() || text[pos] != '=') return;
    pos = SkipSpaces(text, pos + 1);

    const bool wanted = in_target_ && is_default;
    if (wanted && cut) {
      value_ = RegistryQuery{RegistryQuery::Outcome::kReadFailed, kRegNone, {}};
      return;
    }
    ValueData data;
    ValueData* sink = wanted ? &data : nullptr;
    std::uint32_t type = kRegNone;
    bool ok = false;
    const std::string_view rest = text.substr(pos);
    if (const std::size_t skip = StringTag(rest, type)) {
      if (!sink) return;
      std::size_t at = skip;
      ok = ParseString(rest, at, '"', [&](char16_t u) { data.AddUnit(u); });
      data.AddUnit(0);
    } else if (rest.starts_with("dword:")) {
      if (!sink) return;
      std::size_t end;
      const auto dword = static_cast<std::uint32_t>(ParseUnsignedHex(rest, 6, end));
      for (int shift = 0; shift < 32; shift += 8) data.Add((dword >> shift) & 0xFF);
      type = kRegDword;
      ok = true;
    } else if (const std::size_t skip = HexTag(rest, type)) {
      ok = ParseHexList(rest.substr(skip), cut, sink);
    }
    if (!wanted) return;
    if (!ok) {
      // wineserver keeps the value, emptied, as REG_NONE.
      value_ = RegistryQuery{RegistryQuery::Outcome::kValue, kRegNone, {}};
    } else if (data.too_big) {
      value_ = RegistryQuery{RegistryQuery::Outcome::kReadFailed, kRegNone, {}};
    } else {
      value_ = RegistryQuery{RegistryQuery::Outcome::kValue, type, std::move(data.bytes)};
    }
  }

  // Length of a string type's tag up to and with its opening quote, or 0.
  static std::size_t StringTag(std::string_view rest, std::uint32_t& type) {
    struct Tag {
      std::string_view text;
      std::uint32_t type;
    };
    static constexpr Tag kTags[] = {
        {"\"", kRegSz}, {"str:\"", kRegSz}, {"str(2):\"", kRegExpandSz}, {"str(7):\"", kRegMultiSz}};
    for (const Tag& tag : kTags) {
      if (rest.starts_with(tag.text)) {
        type = tag.type;
        return tag.text.size();
      }
    }
    return 0;
  }

  // Length of "hex:" or "hex(N):", or 0.
  static std::size_t HexTag(std::string_view rest, std::uint32_t& type) {
    if (rest.starts_with("hex:")) {
      type = kRegBinary;
      return 4;
    }
    if (!rest.starts_with("hex(")) return 0;
    std::size_t end;
    type = static_cast<std::uint32_t>(ParseUnsignedHex(rest, 4, end));
    if (rest.substr(end).starts_with("):")) return end + 2;
    return 0;
  }

  // Whether text holds two hex digits and a comma at pos.
  static bool IsHexGroup(std::string_view text, std::size_t pos) {
    return pos + 2 < text.size() && (kHexValues[static_cast<unsigned char>(text[pos])] |
                                     kHexValues[static_cast<unsigned char>(text[pos + 1])]) < 16 &&
           text[pos + 2] == ',';
  }

  // Whether text is all "hh," groups and a backslash, as Wine writes the
  // lines of a long list: the groups are checked together, rather than one
  // decision after another.
  static bool IsWrappedHexLine(std::string_view text) {
    if (text.empty() || text.back() != '\\' || (text.size() - 1) % 3 != 0) return false;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t groups_end = text.size() - 1;
    unsigned digits = 0;  // 16 or more once a digit is not one
    unsigned commas = 0;  // not 0 once a comma is not one
    for (std::size_t i = 0; i < groups_end; i += 3) {
      digits |= kHexValues[bytes[i]] | kHexValues[bytes[i + 1]];
      commas |= bytes[i + 2] ^ ',';
    }
    return digits < 16 && commas == 0;
  }

  // Comma-separated hex bytes, continued on the next line after a
  // backslash. The continuation lines are consumed even when the data is
  // not wanted, as wineserver consumes them.
  bool ParseHexList(std::string_view text, bool cut, ValueData* sink) {
    for (;;) {
      // A line of no one's data as Wine wraps a list is told whole.
      std::size_t pos = !sink && IsWrappedHexLine(text) ? text.size() - 1 : 0;
      while (pos < text.size() && IsHexDigit(text[pos])) {
        // Wine writes each byte as two digits and a comma, which need none
        // of strtoul's cases.
        if (IsHexGroup(text, pos)) {
          do {
            if (sink) sink->Add(static_cast<std::uint8_t>(HexValue(text[pos]) * 16 + HexValue(text[pos + 1])));
            pos += 3;
          } while (IsHexGroup(text, pos));
          pos = SkipSpaces(text, pos);
          continue;
        }
        // Each byte is read with strtoul: "0x" may lead it, and it must
        // not exceed 0xff.
        if (pos + 2 < text.size() && text[pos] == '0' && (text[pos + 1] | 0x20) == 'x' &&
            IsHexDigit(text[pos + 2])) {
          pos += 2;
        }
        unsigned value = 0;
        for (; pos < text.size() && IsHexDigit(text[pos]); ++pos) {
          value = value * 16 + HexValue(text[pos]);
          if (value > 0xFF) return false;
        }
        if (sink) sink->Add(static_cast<std::uint8_t>(value));
        pos = SkipSpaces(text, pos);
        if (pos < text.size() && text[pos] == ',') ++pos;
        pos = SkipSpaces(text, pos);
      }
      if (pos == text.size()) return !cut;
      if (text[pos] != '\\') return false;
      Line next;
      if (!lines_.Next(next)) return false;
      text = next.text.substr(SkipSpaces(next.text, 0));
      cut = next.cut;
    }
  }

  LineReader lines_;
  const TargetKey target_;
  std::u16string key_units_;
  bool has_key_ = false;    // values have a key to go to
  bool in_target_ = false;  // that key is the one asked for
  std::optional<RegistryQuery> value_;
};

}  // namespace

RegistryQuery ReadDefaultValue(std::istream& in, std::string_view key_path) {
  return detail::ReadDefaultValue(in, key_path, kChunkBytes);
}

namespace detail {

RegistryQuery ReadDefaultValue(std::istream& in, std::string_view key_path, std::size_t buffer_bytes) {
  const std::optional<std::string> target = NormalizeKeyPath(key_path);
  if (!target) return {};
  StreamSource source(in);
  return UserRegReader(source, buffer_bytes, *target).Run();
}

}  // namespace detail

RegistryQuery UserRegRegistry::QueryDefaultValue(std::string_view key_path) {
  const std::optional<std::string> target = NormalizeKeyPath(key_path);
  if (!target) return {};
  // What the name is comes first: a FIFO or a device in the file's place is
  // never opened.
  const Found found = Probe(file_);
  if (!found.handle) {
    if (found.error == ENOENT || found.error == ENOTDIR) return {};  // no prefix, or no user.reg yet
    throw ERegistryException(file_.string(), SystemError{found.error, SystemReason(found.error)});
  }
  const struct stat& st = found.st;
  if (S_ISDIR(st.st_mode)) throw ERegistryException(file_.string(), SystemError{EISDIR, SystemReason(EISDIR)});
  if (!S_ISREG(st.st_mode)) throw ERegistryException(file_.string(), FoundKind::kNotRegularFile);
  const int fd = OpenToRead(found, file_);
  if (fd < 0) throw ERegistryException(file_.string(), SystemError{errno, SystemReason(errno)});
  FileSource source(fd, file_);
  // A small file needs no more buffer than its size.
  const auto size = static_cast<std::size_t>(std::max<off_t>(st.st_size, 0));
  return UserRegReader(source, std::clamp<std::size_t>(size + 1, 4096, kChunkBytes), *target).Run();
}

}  // namespace cgdata::wine
