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
// backslashes doubled. The reader follows wineserver's loader line by line
// and keeps only what belongs to the one value asked for.
//
// The file's rooms, in the order a line takes through them:
//   Bytes in    where the bytes come from: a stream, or the file itself.
//   Lines       the file's lines through one fixed buffer, within limits.
//   Syntax      C escapes, UTF-8 as Wine decodes it, strtoul, hex lists.
//   Key names   the one walk over a name's separators; the target and how
//               a key's name is matched against it.
//   The skip    passing over the lines of keys of no interest a buffer at
//               a time, stopping where a line must be read; its scans of
//               64-byte blocks are in user_reg_scan.inc, built once for
//               every processor and once for AVX2.
//   The reader  wineserver's loader, line by line, keeping the one value.
#include "cgdata/platform/linux/user_reg.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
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
#include "cgdata/platform/linux/page_buffer.h"
#include "cgdata/platform/linux/search_files.h"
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

  // The size the file had when opened. A short read that reaches it is the
  // end, without another read to see 0: Wine replaces user.reg whole
  // (written aside, then renamed), so an open one does not grow.
  void ExpectSize(std::size_t size) { expected_ = size; }

  std::size_t Read(char* buffer, std::size_t size) override {
    if (ended_) return 0;
    for (;;) {
      const ssize_t got = ::read(fd_, buffer, size);
      if (got >= 0) {
        total_ += static_cast<std::size_t>(got);
        ended_ = static_cast<std::size_t>(got) < size && total_ >= expected_;
        return static_cast<std::size_t>(got);
      }
      if (errno != EINTR) throw ERegistryException(file_.string(), SystemError{errno, SystemReason(errno)});
    }
  }

 private:
  int fd_;
  const std::filesystem::path& file_;
  std::size_t expected_ = 0;
  std::size_t total_ = 0;
  bool ended_ = false;
};

// ---- Lines.

constexpr bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
constexpr bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
constexpr unsigned HexValue(char c) {
  return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}
std::size_t SkipSpaces(std::string_view text, std::size_t pos) {
  while (pos < text.size() && IsSpace(text[pos])) ++pos;
  return pos;
}

// The index in data of the first of kBytes, or size: for the scans along
// a key line, too short for memchr's set-up to pay.
template <char... kBytes>
std::size_t FirstOf(const char* data, std::size_t size) {
  std::size_t i = 0;
#if defined(__SSE2__)
  for (; i + 16 <= size; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    __m128i hits = _mm_setzero_si128();
    ((hits = _mm_or_si128(hits, _mm_cmpeq_epi8(v, _mm_set1_epi8(kBytes)))), ...);
    if (const int mask = _mm_movemask_epi8(hits)) return i + __builtin_ctz(static_cast<unsigned>(mask));
  }
#endif
  for (; i < size; ++i) {
    if (((data[i] == kBytes) || ...)) return i;
  }
  return size;
}

struct Line {
  std::string_view text;
  bool cut = false;  // longer than its limit; text holds the start
};

// Lines of the file through one fixed buffer. Lines of up to
// kMaxSkippedLine bytes are handed out in place; longer ones are gathered
// up to a limit: a line of interest (see AllowLongLines) up to
// kMaxValueLine, any other up to kMaxSkippedLine, the rest of it skipped
// unread. Limits count the bytes as they stand in the file, so where the
// buffer happens to split a line changes nothing.
class LineReader {
 public:
  LineReader(ByteSource& source, std::size_t buffer_bytes)
      : source_(source), buffer_(std::max<std::size_t>(buffer_bytes, 1)) {}

  // Lines starting (after blanks) with one of these characters may be long.
  void AllowLongLines(std::string_view first_chars) { long_starts_ = first_chars; }

  bool Next(Line& line) {
    carry_.clear();
    cut_ = false;
    bool read_any = false;
    for (;;) {
      if (pos_ == end_ && !Fill()) break;
      const char* start = buffer_.data() + pos_;
      const std::size_t available = end_ - pos_;
      const auto* newline = static_cast<const char*>(std::memchr(start, '\n', available));
      const std::size_t length = newline ? newline - start : available;
      read_any = true;
      pos_ += length + (newline ? 1 : 0);
      if (newline && carry_.empty() && length <= kMaxSkippedLine) {
        line = Finish(std::string_view(start, length), true);
        return true;
      }
      Gather(start, length);
      if (newline) {
        line = Finish(carry_, true);
        return true;
      }
    }
    if (!read_any) return false;
    line = Finish(carry_, false);
    return true;
  }

  // The bytes buffered from the current line start on (none at the end),
  // for a caller to look ahead and Skip whole lines.
  std::string_view Buffered() {
    if (pos_ == end_ && !Fill()) return {};
    return std::string_view(buffer_.data() + pos_, end_ - pos_);
  }
  void Skip(std::size_t bytes) { pos_ += bytes; }
  // How far into the file the current line starts.
  std::uint64_t Offset() const { return filled_ + pos_; }

 private:
  bool Fill() {
    if (at_end_) return false;
    filled_ += end_;
    pos_ = 0;
    end_ = source_.Read(buffer_.data(), buffer_.size());
    at_end_ = end_ == 0;
    return !at_end_;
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

  // wineserver reads lines as C strings: a NUL byte ends one, and "\r\n"
  // counts as a line end.
  Line Finish(std::string_view text, bool had_newline) const {
    if (const void* nul = std::memchr(text.data(), '\0', text.size())) {
      text = text.substr(0, static_cast<const char*>(nul) - text.data());
    } else if (had_newline && !text.empty() && text.back() == '\r') {
      text.remove_suffix(1);
    }
    return Line{text, cut_};
  }

  ByteSource& source_;
  const posix::PageBuffer buffer_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  std::uint64_t filled_ = 0;  // bytes of the fills before the current one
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

// How many bytes of text's start are whole "hh," groups, counted five
// at a time while sixteen bytes are left, then one by one.
std::size_t WholeGroups(std::string_view text) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (; i + 16 <= text.size(); i += 15) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
    // Unsigned "less than" by saturating subtraction: c - '0' <= 9, or
    // (c | 0x20) - 'a' <= 5.
    const __m128i digit = _mm_subs_epu8(_mm_sub_epi8(v, _mm_set1_epi8('0')), _mm_set1_epi8(9));
    const __m128i letter =
        _mm_subs_epu8(_mm_sub_epi8(_mm_or_si128(v, _mm_set1_epi8(0x20)), _mm_set1_epi8('a')), _mm_set1_epi8(5));
    const int hex = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(digit, zero), _mm_cmpeq_epi8(letter, zero)));
    const int comma = _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(',')));
    constexpr int kCommas = 0x4924;  // bytes 2, 5, 8, 11 and 14
    constexpr int kDigits = 0x36DB;  // the other ten of the fifteen
    if ((comma & 0x7FFF) != kCommas || (hex & kDigits) != kDigits) break;
  }
#endif
  while (i + 2 < text.size() && IsHexDigit(text[i]) && IsHexDigit(text[i + 1]) && text[i + 2] == ',') i += 3;
  return i;
}

// The length of the whole lines that bytes start with that Wine wrote
// as continued lines of a hex list ("  hh,...,hh,\\"), as Next would
// hand them out, from done on (a line start): passed over in place, so
// that a wrapped list of another value costs no more than its bytes.
// Stops at a line of any other kind.
std::size_t ContinuedWineHexLines(std::string_view bytes, std::size_t done) {
  for (;;) {
    std::size_t i = done;
    while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t')) ++i;
    // Groups hold no line end, so counting them past the line is safe.
    const std::size_t groups = WholeGroups(bytes.substr(i));
    if (groups == 0) break;
    i += groups;
    if (i == bytes.size() || bytes[i] != '\\') break;
    ++i;
    if (i < bytes.size() && bytes[i] == '\r') ++i;
    if (i == bytes.size() || bytes[i] != '\n' || i - done > kMaxSkippedLine) break;
    done = i + 1;
  }
  return done;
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
  // The start of the target's name as Wine spells it in a file: up to its
  // first character that is not printable ASCII or that Wine escapes in a
  // key name, separators doubled, at most kBytes bytes. Each byte is kept
  // or'ed with fold, 0x20 where a letter stands, as a name's bytes are
  // or'ed before the two are compared.
  struct Spelling {
    static constexpr unsigned kBytes = 32;
    unsigned char bytes[kBytes] = {};
    unsigned char fold[kBytes] = {};
    std::uint32_t escaped = 0;  // the bytes a separator's first backslash escapes
    unsigned size = 0;

    // Where name's bytes first part from these, or the end of the shorter.
    unsigned FirstDifference(std::string_view name) const {
      const auto end = static_cast<unsigned>(std::min<std::size_t>(name.size(), size));
      for (unsigned p = 0; p < end; ++p) {
        if ((static_cast<unsigned char>(name[p]) | fold[p]) != bytes[p]) return p;
      }
      return end;
    }

    // Whether a name whose bytes part from these at p surely names another
    // key: p starts a unit of the name, which holds there a character
    // that is itself, where the target has another.
    bool DiffersAt(std::string_view name, unsigned p) const {
      if (p >= size || p >= name.size() || (escaped >> p & 1) != 0) return false;
      const char c = name[p];
      return c >= ' ' && c <= '~' && c != '\\' && c != ']';
    }
  };

  explicit TargetKey(std::string name)
      : name_(std::move(name)), first_(name_.empty() ? 0 : AsciiUpper(static_cast<unsigned char>(name_[0]))),
        spelling_(Spell(name_)) {}

  const Spelling& spelling() const { return spelling_; }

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

  // The target's first character in upper and lower case, when ASCII: a
  // name whose first byte is neither, nor a backslash nor beyond ASCII,
  // differs there.
  std::optional<std::pair<char, char>> FirstAsciiBytes() const {
    if (first_ == 0 || first_ >= 0x80) return std::nullopt;
    const auto upper = static_cast<char>(first_);
    return std::pair{upper, upper >= 'A' && upper <= 'Z' ? static_cast<char>(upper | 0x20) : upper};
  }

  // Whether a name as the file has it (escaped, from its first byte on)
  // surely differs from the target in its first unit, told as DiffersEarly
  // tells it; false when unsure, and for a leading separator, which names
  // no key rather than another one.
  bool DiffersFirst(std::string_view name) const {
    if (first_ == 0) return false;
    std::size_t i = 0;
    const char32_t unit = EarlyUnit(name, i);
    if (unit == kEndOfName || unit == kUndecided || unit == '\\') return false;
    std::size_t t = 0;
    return Compare(unit, false, t) == Early::kOther;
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

  static Spelling Spell(std::string_view name) {
    Spelling spelling;
    auto add = [&](char c) {
      const bool letter = (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
      spelling.fold[spelling.size] = letter ? 0x20 : 0;
      spelling.bytes[spelling.size++] = static_cast<unsigned char>(letter ? c | 0x20 : c);
    };
    for (const char c : name) {
      // Wine escapes '[' and ']' in key names, and all beyond ASCII.
      if (c < ' ' || c > '~' || c == '[' || c == ']') break;
      if (c == '\\') {
        if (spelling.size + 2 > Spelling::kBytes) break;
        spelling.escaped |= std::uint32_t{1} << (spelling.size + 1);
        add('\\');
        add('\\');
      } else {
        if (spelling.size == Spelling::kBytes) break;
        add(c);
      }
    }
    return spelling;
  }

  const std::string name_;
  const char32_t first_;  // its first byte in upper case, or 0 when empty
  const Spelling spelling_;
};

// ---- The skip.

// The start of the last line of bytes, which may be cut short.
std::size_t AfterLastLine(std::string_view bytes) {
  const void* newline = ::memrchr(bytes.data(), '\n', bytes.size());
  return newline ? static_cast<const char*>(newline) - bytes.data() + 1 : 0;
}

// Where the first line of bytes that starts, after blanks, with one of
// kStarts begins, or npos; bytes start at a line start. The search goes on
// from the next line past a hit elsewhere, so a line full of them costs
// one.
template <char... kStarts>
std::size_t NextLineStartingWith(std::string_view bytes) {
  const char* data = bytes.data();
  const std::size_t size = bytes.size();
  if (size > 0 && ((data[0] == kStarts) || ...)) return 0;  // as a key line after another, spared a search
  for (std::size_t from = 0; from < size;) {
    const std::size_t hit = FirstOf<kStarts...>(data + from, size - from) + from;
    if (hit == size) break;
    std::size_t start = hit;
    while (start > from && data[start - 1] != '\n' && IsSpace(data[start - 1])) --start;
    if (start == from || data[start - 1] == '\n') return start;
    const void* newline = std::memchr(data + hit, '\n', size - hit);
    if (!newline) break;
    from = static_cast<const char*>(newline) - data + 1;
  }
  return std::string_view::npos;
}

// Where the line holding data[i] starts.
std::size_t LineStartOf(const char* data, std::size_t i) {
  while (i > 0 && data[i - 1] != '\n') --i;
  return i;
}

// Whether a line may carry on into the next, read as a value line or as
// the continuation of one: only when a backslash follows nothing but a
// hex list, which starts the line or follows a "hex:" or "hex(N):" tag.
bool MayContinue(std::string_view line) {
  auto in_list = [](char c) { return IsHexDigit(c) || IsSpace(c) || c == ',' || c == 'x' || c == 'X'; };
  for (std::size_t at = line.find('\\'); at != std::string_view::npos; at = line.find('\\', at + 1)) {
    std::size_t start = at;
    while (start > 0 && in_list(line[start - 1])) --start;
    if (start == 0) return true;
    if (line[start - 1] == ':' && start >= 2 && (line[start - 2] == 'x' || line[start - 2] == ')')) return true;
  }
  return false;
}

// The start of the run of lines that may carry on into the next, ending
// at the line start stop (stop itself when the line before cannot).
std::size_t ContinuableRunBefore(std::string_view bytes, std::size_t stop) {
  while (stop > 0) {
    const std::size_t start = LineStartOf(bytes.data(), stop - 1);  // from the line's '\n'
    if (!MayContinue(bytes.substr(start, stop - 1 - start))) break;
    stop = start;
  }
  return stop;
}

// Whether the first ']', '\n' or NUL of a key line's name, at name[end],
// is a ']' that closes it: not the first byte (an empty name is the
// root's), not taken into a UTF-8 sequence by a lead byte among the three
// before it, and not escaped by a backslash.
inline bool BracketClosesName(const char* name, std::size_t end) {
  if (end >= 3) {
    // The four bytes in one load, the first as the lowest.
    std::uint32_t last;
    std::memcpy(&last, name + end - 3, 4);
    if constexpr (std::endian::native == std::endian::big) last = __builtin_bswap32(last);
    if ((last >> 24) != ']' || (last & 0x808080) != 0) return false;
    if ((last >> 16 & 0xFF) != '\\') return true;
  } else {
    if (end == 0 || name[end] != ']') return false;
    for (std::size_t back = 1; back <= end; ++back) {
      if (static_cast<unsigned char>(name[end - back]) >= 0x80) return false;
    }
  }
  std::size_t escapes = 0;
  while (escapes < end && name[end - 1 - escapes] == '\\') ++escapes;
  return escapes % 2 == 0;
}

// The length with its '\n' of the key line at bytes[start] when it surely
// names some key other than target, told from its bytes: a name of up to
// kMaxKeyNameUnits ASCII characters (so no component is refused) and
// doubled separators that differs early; else 0.
std::size_t OtherKeyLineLength(std::string_view bytes, std::size_t start, const TargetKey& target) {
  std::size_t open = start;
  while (bytes[open] != '[') ++open;
  const char* name = bytes.data() + open + 1;
  const std::size_t rest = bytes.size() - open - 1;
  const std::size_t span = std::min(rest, kMaxKeyNameUnits + 1);
  const std::size_t end = FirstOf<']', '\0', '\n'>(name, span);
  // A leading backslash is refused, unless it starts a \x escape.
  if (end == span || !BracketClosesName(name, end) || (name[0] == '\\' && name[1] != 'x')) return 0;
  if (!target.DiffersEarly(std::string_view(name, end))) return 0;
  const char* close = name + end;
  const std::size_t after = name + rest - close;
  const std::size_t newline = FirstOf<'\n'>(close, after);
  if (newline == after) return 0;
  return close + newline - (bytes.data() + start) + 1;
}

constexpr unsigned LowestBit(std::uint64_t bits) { return static_cast<unsigned>(__builtin_ctzll(bits)); }

constexpr bool IsBlank(char c) { return IsSpace(c) && c != '\n'; }

// The 64 bytes from data[pos], the last ones padded with a byte that
// starts and ends nothing.
class BlockAt {
 public:
  BlockAt(std::string_view bytes, std::size_t pos) : start_(bytes.data() + pos) {
    if (bytes.size() - pos < 64) {
      std::memset(padded_, 'x', sizeof padded_);
      std::memcpy(padded_, start_, bytes.size() - pos);
      start_ = padded_;
    }
  }
  const char* start() const { return start_; }

 private:
  const char* start_;
  char padded_[64];
};

// The block scans, for every machine and, where the processor has them,
// with AVX2's 32-byte compares, which take half the instructions, and the
// bit instructions of BMI1 and BMI2, which came with AVX2 and save a few
// more: tzcnt without a test for zero, blsr, andn and shifts by any count.
namespace baseline {
#include "cgdata/platform/linux/user_reg_scan.inc"
}  // namespace baseline

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define NEPRI_SCAN_AVX2 1
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,bmi,bmi2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,bmi,bmi2")
#endif
namespace avx2 {
#include "cgdata/platform/linux/user_reg_scan.inc"
}  // namespace avx2
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#undef NEPRI_SCAN_AVX2

bool HasAvx2AndBmi() {
  static const bool has =
      __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
  return has;
}
#define NEPRI_HAS_AVX2_SCAN 1
#else
bool HasAvx2AndBmi() { return false; }
#endif

// Where the first line of bytes starts that the reader must read, or npos,
// through the widest scan allowed.
std::size_t NextLineToRead(std::string_view bytes, bool in_target, const TargetKey& target, bool widest) {
#if defined(NEPRI_HAS_AVX2_SCAN)
  if (widest) return in_target ? avx2::NextTargetLineToRead(bytes) : avx2::NextKeyLineToRead(bytes, target);
#else
  static_cast<void>(widest);
#endif
  return in_target ? baseline::NextTargetLineToRead(bytes) : baseline::NextKeyLineToRead(bytes, target);
}

// The length of the lines bytes start with that are laid out as Wine lays
// out the middle of a wrapped hex list, through the widest scan allowed.
std::size_t WineHexLines(std::string_view bytes, bool widest) {
#if defined(NEPRI_HAS_AVX2_SCAN)
  if (widest) return avx2::WineHexLines(bytes);
#else
  static_cast<void>(widest);
#endif
  return baseline::WineHexLines(bytes);
}

// Moves past the buffered lines that cannot change the answer, a buffer at
// a time, up to a line the reader must read.
class Skip {
 public:
  Skip(LineReader& lines, const TargetKey& target, bool widest)
      : lines_(lines), target_(target), widest_(widest) {}

  // While a key is being read: up to the next line that needs reading (in
  // another key, a key line that may name the target or no key; in the
  // target, any key line and a default value's line), or to the last line
  // start buffered. Only a line that may end in a hex list's
  // backslash can carry on into the next one, so the run of such lines
  // before that point is left to be read as lines too, and is not looked
  // at again until it has been read. Kept out of the reader's loop, where
  // inlined it ran realistic files slower.
  [[gnu::noinline]] void KeyLines(bool in_target) {
    if (lines_.Offset() < read_lines_to_) return;
    const std::string_view bytes = lines_.Buffered();
    if (bytes.empty()) return;
    std::size_t stop = NextLineToRead(bytes, in_target, target_, widest_);
    if (stop == std::string_view::npos) stop = AfterLastLine(bytes);
    const std::size_t from = ContinuableRunBefore(bytes, stop);
    lines_.Skip(from);
    read_lines_to_ = lines_.Offset() + (stop - from);
  }

  // Before the first key, where values go nowhere and cannot carry on: up
  // to the next key line or architecture line, or to the last line start
  // buffered.
  void KeylessLines() {
    for (;;) {
      const std::string_view bytes = lines_.Buffered();
      if (bytes.empty()) return;
      for (std::size_t stop = 0;;) {
        const std::size_t hit = NextLineStartingWith<'[', '#'>(bytes.substr(stop));
        if (hit == std::string_view::npos) break;
        stop += hit;
        const std::size_t first = SkipSpaces(bytes, stop);
        // An option line cut off by the buffer's end may be one too.
        if (bytes[first] == '[' || std::string_view("#arch=").starts_with(bytes.substr(first, 6))) {
          lines_.Skip(stop);
          return;
        }
        const void* newline = std::memchr(bytes.data() + first, '\n', bytes.size() - first);
        if (!newline) break;
        stop = static_cast<const char*>(newline) - bytes.data() + 1;
      }
      const std::size_t skip = AfterLastLine(bytes);
      lines_.Skip(skip);
      if (skip == 0) return;
    }
  }

 private:
  LineReader& lines_;
  const TargetKey& target_;
  const bool widest_;  // AVX2 and BMI where the processor has them
  std::uint64_t read_lines_to_ = 0;  // lines before this offset are read one by one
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
  UserRegReader(ByteSource& source, std::size_t buffer_bytes, std::string target, detail::Skipping skipping)
      : lines_(source, buffer_bytes),
        target_(std::move(target)),
        skip_(skipping != detail::Skipping::kNone),
        widest_(skipping != detail::Skipping::kBaseline && HasAvx2AndBmi()),
        skip_lines_(lines_, target_, widest_) {}

  RegistryQuery Run() {
    Line line;
    if (!lines_.Next(line) || line.cut || line.text != kHeader) return {};
    for (;;) {
      // Another key's lines matter only as key lines, or as lines that
      // carry on into one; the target's as default values too; lines
      // before any key only as key lines and architecture lines.
      if (skip_ && !has_key_) skip_lines_.KeylessLines();
      if (skip_ && has_key_) skip_lines_.KeyLines(in_target_);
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
          // Elsewhere a value matters only when a backslash may continue
          // it onto the next line.
          if (has_key_ && (in_target_ || text.find('\\') != std::string_view::npos)) {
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
    key_units_.clear();
    std::size_t pos = 0;
    if (!ParseString(text, pos, ']', [&](char16_t u) { key_units_.push_back(u); })) return;
    const KeyMatch match = target_.Match(key_units_);
    has_key_ = match != KeyMatch::kRefused;
    in_target_ = match == KeyMatch::kTarget;
    lines_.AllowLongLines(in_target_ ? "@\"" : "");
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

  // Comma-separated hex bytes, continued on the next line after a
  // backslash. The continuation lines are consumed even when the data is
  // not wanted, as wineserver consumes them.
  bool ParseHexList(std::string_view text, bool cut, ValueData* sink) {
    for (;;) {
      std::size_t pos = 0;
      while (pos < text.size() && IsHexDigit(text[pos])) {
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
      // Lines of data no one wants, as Wine wraps them, go by in place.
      if (!sink) {
        const std::string_view buffered = lines_.Buffered();
        // Line by line, as the skip's answers are checked against, without
        // the quick test of Wine's own layout.
        lines_.Skip(ContinuedWineHexLines(buffered, skip_ ? WineHexLines(buffered, widest_) : 0));
      }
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
  const bool skip_;
  const bool widest_;  // AVX2 and BMI where the processor has them, unless asked not to
  Skip skip_lines_;
};

}  // namespace

RegistryQuery ReadDefaultValue(std::istream& in, std::string_view key_path) {
  return detail::ReadDefaultValue(in, key_path, kChunkBytes, detail::Skipping::kWidest);
}

namespace detail {

RegistryQuery ReadDefaultValue(std::istream& in, std::string_view key_path, std::size_t buffer_bytes,
                               Skipping skipping) {
  const std::optional<std::string> target = NormalizeKeyPath(key_path);
  if (!target) return {};
  StreamSource source(in);
  return UserRegReader(source, buffer_bytes, *target, skipping).Run();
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
  // A small file needs no more buffer than its size, and a byte more to
  // see its end in the same read.
  const auto size = static_cast<std::size_t>(std::max<off_t>(st.st_size, 0));
  source.ExpectSize(size);
  return UserRegReader(source, std::clamp<std::size_t>(size + 1, 4096, kChunkBytes), *target, detail::Skipping::kWidest)
      .Run();
}

}  // namespace cgdata::wine
