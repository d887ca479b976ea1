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
#include "cgdata/platform/linux/user_reg.h"

#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cgdata/cgdata.h"
#include "cgdata/unicode.h"
#include "cgdata/platform/linux/probe.h"
#include "cgdata/platform/linux/system_error.h"
#include "cgdata/platform/linux/wine_path.h"

namespace cgdata::wine {
namespace {

constexpr std::string_view kHeader = "WINE REGISTRY Version 2";
// wineserver refuses key names longer than this (MAX_NAME_LEN), so such a
// key is never created and its values go nowhere.
constexpr std::size_t kMaxKeyNameUnits = 256;
constexpr std::size_t kChunkBytes = 128 * 1024;

// ---- Bytes in.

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
    if (in_.bad()) throw ERegistryException("user.reg", SystemError{EIO, SystemErrorText(EIO)});
    return got;
  }

 private:
  std::istream& in_;
};

class FileSource final : public ByteSource {
 public:
  FileSource(int fd, const std::filesystem::path& file) : fd_(fd), file_(file) {}
  std::size_t Read(char* buffer, std::size_t size) override {
    for (;;) {
      const ssize_t got = ::read(fd_, buffer, size);
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno != EINTR) throw ERegistryException(file_.string(), SystemError{errno, SystemErrorText(errno)});
    }
  }

 private:
  int fd_;
  const std::filesystem::path& file_;
};

// ---- Lines.

constexpr bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
constexpr int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
constexpr bool IsHexDigit(char c) { return HexDigit(c) >= 0; }
std::size_t SkipSpaces(std::string_view text, std::size_t pos) {
  while (pos < text.size() && IsSpace(text[pos])) ++pos;
  return pos;
}

struct Line {
  std::string_view text;  // up to its line end or NUL
  bool cut = false;       // longer than its limit; text holds the start
};

// The file's lines, read through a buffer of a fixed size. A line is kept
// up to kMaxSkippedLine bytes, or up to kMaxValueLine when it starts (after
// blanks) with one of the characters AllowLongLines names; the rest of a
// longer line is read past and dropped. Limits count the bytes as they
// stand in the file, so where the buffer splits a line changes nothing.
class LineReader {
 public:
  LineReader(ByteSource& source, std::size_t buffer_bytes)
      : source_(source), size_(std::max<std::size_t>(buffer_bytes, 1)), buffer_(new char[size_]) {}

  void AllowLongLines(std::string_view first_chars) { long_starts_ = first_chars; }

  // The next line, valid until the next call; false after the last.
  bool Next(Line& line) {
    line_.clear();
    cut_ = false;
    bool read_any = false;
    for (;;) {
      if (pos_ == end_ && !Fill()) break;
      read_any = true;
      const char* start = buffer_.get() + pos_;
      const auto* newline = static_cast<const char*>(std::memchr(start, '\n', end_ - pos_));
      const std::size_t length = newline ? static_cast<std::size_t>(newline - start) : end_ - pos_;
      Keep(start, length);
      pos_ += length + (newline ? 1 : 0);
      if (newline) {
        line = Finish(true);
        return true;
      }
    }
    if (!read_any) return false;
    line = Finish(false);
    return true;
  }

 private:
  bool Fill() {
    if (at_end_) return false;
    pos_ = 0;
    end_ = source_.Read(buffer_.get(), size_);
    at_end_ = end_ == 0;
    return !at_end_;
  }

  void Keep(const char* data, std::size_t size) {
    if (cut_) return;
    const std::size_t first = std::min(size, kMaxSkippedLine - std::min(kMaxSkippedLine, line_.size()));
    line_.append(data, first);
    if (first == size) return;
    // line_ holds the line's first kMaxSkippedLine bytes: enough to tell
    // what it is.
    const std::size_t start = SkipSpaces(line_, 0);
    const bool may_be_long = start < line_.size() && long_starts_.find(line_[start]) != std::string_view::npos;
    const std::size_t room = (may_be_long ? kMaxValueLine : kMaxSkippedLine) - line_.size();
    const std::size_t rest = size - first;
    line_.append(data + first, std::min(rest, room));
    cut_ = rest > room;
  }

  // wineserver reads lines as C strings: a NUL byte ends one. "\r\n" counts
  // as a line end.
  Line Finish(bool had_newline) const {
    std::string_view text = line_;
    if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos) {
      text = text.substr(0, nul);
    } else if (had_newline && !text.empty() && text.back() == '\r') {
      text.remove_suffix(1);
    }
    return Line{text, cut_};
  }

  ByteSource& source_;
  const std::size_t size_;
  const std::unique_ptr<char[]> buffer_;  // uninitialised: every byte is read into before it is looked at
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool at_end_ = false;
  std::string line_;
  bool cut_ = false;
  std::string_view long_starts_;
};

// ---- Syntax.

// One UTF-8 sequence whose lead byte (0x80 or more) was at text[pos - 1],
// moving pos past the bytes that continue it, as wineserver decodes them
// (server/unicode.c, parse_strW); above 0x10FFFF when invalid, and then
// dropped. Encoded surrogates are kept. This is not cgdata/unicode.h's
// decoder on purpose: which bytes a broken sequence takes decides what the
// rest of the line means.
char32_t DecodeUtf8(std::string_view text, std::size_t& pos, unsigned char lead) {
  constexpr char32_t kInvalid = 0x110000;
  const int length = lead >= 0xF5 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC2 ? 1 : 0;
  if (length == 0) return kInvalid;
  constexpr unsigned char kMask[] = {0x7F, 0x1F, 0x0F, 0x07};
  constexpr char32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
  char32_t code = lead & kMask[length];
  for (int i = 0; i < length; ++i) {
    if (pos == text.size()) return kInvalid;
    const unsigned bits = static_cast<unsigned char>(text[pos]) ^ 0x80;
    if (bits >= 0x40) return kInvalid;
    code = (code << 6) | bits;
    ++pos;
  }
  return code < kMinimum[length] ? kInvalid : code;
}

// Decodes an escaped string from text[pos] up to the unescaped end char
// and moves pos past that char, as parse_strW does. Each unit goes to
// emit. False when the end char is missing.
template <typename Emit>
bool ParseString(std::string_view text, std::size_t& pos, char end_char, Emit&& emit) {
  while (pos < text.size() && text[pos] != end_char) {
    if (text[pos] == '\\') {
      if (++pos == text.size()) return false;
      const char e = text[pos];
      constexpr std::string_view kLetters = "abefnrtv";
      constexpr char16_t kUnits[] = {u'\a', u'\b', 0x1B, u'\f', u'\n', u'\r', u'\t', u'\v'};
      if (const std::size_t letter = kLetters.find(e); letter != std::string_view::npos) {
        emit(kUnits[letter]);
        ++pos;
        continue;
      }
      if (e == 'x') {
        ++pos;
        if (pos == text.size() || !IsHexDigit(text[pos])) {
          emit(u'x');
          continue;
        }
        unsigned value = 0;
        for (int i = 0; i < 4 && pos < text.size() && IsHexDigit(text[pos]); ++i) {
          value = value * 16 + HexDigit(text[pos++]);
        }
        emit(static_cast<char16_t>(value));
        continue;
      }
      if (e >= '0' && e <= '7') {
        unsigned value = 0;
        for (int i = 0; i < 3 && pos < text.size() && text[pos] >= '0' && text[pos] <= '7'; ++i) {
          value = value * 8 + (text[pos++] - '0');
        }
        emit(static_cast<char16_t>(value));
        continue;
      }
      // Any other escaped character is read as it stands, below.
    }
    const auto c = static_cast<unsigned char>(text[pos++]);
    if (c < 0x80) {
      emit(static_cast<char16_t>(c));
      continue;
    }
    // Wine writes only ASCII, but reads raw UTF-8 too.
    const char32_t code = DecodeUtf8(text, pos, c);
    if (code > 0x10FFFF) continue;
    if (code > 0xFFFF) {
      emit(static_cast<char16_t>(0xD800 | ((code - 0x10000) >> 10)));
      emit(static_cast<char16_t>(0xDC00 | ((code - 0x10000) & 0x3FF)));
    } else {
      emit(static_cast<char16_t>(code));
    }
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
  if (i + 2 < text.size() && text[i] == '0' && (text[i + 1] | 0x20) == 'x' && IsHexDigit(text[i + 2])) {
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
    value = value * 16 + HexDigit(text[i]);
  }
  end = i;
  if (overflow) return ~0UL;
  return negative ? 0UL - value : value;
}

// ---- Key names.

// The key path asked for, in the form names are compared in (UTF-8, one
// backslash between elements); nullopt when no key can have it. As
// wineserver opens a key below another (key_lookup_name): a path must not
// start with a separator, a run of them is one, and trailing ones do not
// count.
std::optional<std::string> NormalizeKeyPath(std::string_view path) {
  if (!path.empty() && path.front() == '\\') return std::nullopt;
  std::string name;
  bool separator = false;
  for (const char c : path) {
    if (c == '\\') {
      separator = true;
      continue;
    }
    if (separator) name += '\\';
    separator = false;
    name += c;
  }
  return name;
}

enum class KeyMatch { kRefused, kOther, kTarget };

// How a key line's name (unescaped into UTF-16 units) stands to the target,
// as wineserver creates the key (load_key, create_key_recursive): an empty
// name, or one starting with a NUL, is the root's. Any other is split at
// each backslash (get_path_element), and an empty element opens the key it
// stands in, so leading, doubled and trailing separators count for nothing
// and a name of separators alone is the root's too. An element of more
// than kMaxKeyNameUnits units is refused (key_lookup_name). Elements are
// compared ignoring case as Windows compares names.
KeyMatch MatchKey(const std::u16string& units, const std::string& target) {
  if (units.empty() || units[0] == 0) return target.empty() ? KeyMatch::kTarget : KeyMatch::kOther;
  std::string name;
  std::size_t element = 0;
  bool separator = false;
  for (std::size_t i = 0; i < units.size(); ++i) {
    char32_t c = units[i];
    if (c == u'\\') {
      separator = true;
      continue;
    }
    if (separator) {
      if (!name.empty()) name += '\\';
      element = 0;
      separator = false;
    }
    if (++element > kMaxKeyNameUnits) return KeyMatch::kRefused;
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
    }
    // A lone surrogate is encoded like any other unit; it matches nothing
    // in valid UTF-8.
    AppendUtf8(name, c);
  }
  return name == target || NamesEqualIgnoringCase(name, target) ? KeyMatch::kTarget : KeyMatch::kOther;
}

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
    while (lines_.Next(line)) {
      const std::size_t start = SkipSpaces(line.text, 0);
      if (start == line.text.size()) continue;
      const std::string_view text = line.text.substr(start);
      switch (text[0]) {
        case '[':
          StartKey(text.substr(1), line.cut);
          break;
        case '@':
        case '"':
          if (has_key_) ReadValue(text, line.cut);
          break;
        case '#':
          // An unknown architecture makes wineserver stop loading the file
          // (load_global_option).
          if (!has_key_ && text.starts_with("#arch=") && text != "#arch=win32" && text != "#arch=win64") {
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
    std::u16string units;
    std::size_t pos = 0;
    if (!ParseString(text, pos, ']', [&](char16_t u) { units.push_back(u); })) return;
    const KeyMatch match = MatchKey(units, target_);
    has_key_ = match != KeyMatch::kRefused;
    in_target_ = match == KeyMatch::kTarget;
    // Only the target's values may need lines longer than the rest.
    if (in_target_) lines_.AllowLongLines("@\"");
  }

  // load_value: the value's name, '=', then its data by its type's tag.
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
    // Only the wanted value's data is kept; any other's is parsed only for
    // the continuation lines it takes.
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

  // Length of a string type's tag up to and with its opening quote, or 0
  // (get_data_type).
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

  // Comma-separated hex bytes (parse_hex), continued on the next line after
  // a backslash. The continuation lines are taken even when the data is not
  // wanted, as wineserver takes them.
  bool ParseHexList(std::string_view text, bool cut, ValueData* sink) {
    for (;;) {
      std::size_t pos = 0;
      while (pos < text.size() && IsHexDigit(text[pos])) {
        // Each byte is read with strtoul: "0x" may lead it, and it must
        // not exceed 0xff.
        if (pos + 2 < text.size() && text[pos] == '0' && (text[pos + 1] | 0x20) == 'x' && IsHexDigit(text[pos + 2])) {
          pos += 2;
        }
        unsigned value = 0;
        for (; pos < text.size() && IsHexDigit(text[pos]); ++pos) {
          value = value * 16 + HexDigit(text[pos]);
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
  const std::string target_;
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

// The file systems whose files the kernel makes up as they are read.
bool IsKernelFileSystem(int fd) {
  struct statfs fs {};
  if (::fstatfs(fd, &fs) != 0) return false;
  switch (static_cast<std::uint32_t>(fs.f_type)) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case SELINUX_MAGIC:
    case SMACK_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case BPF_FS_MAGIC:
    case EFIVARFS_MAGIC:
    case PSTOREFS_MAGIC:
    case BINFMTFS_MAGIC:
    case NSFS_MAGIC:
      return true;
    default:
      return false;
  }
}

Descriptor OpenUserReg(const std::filesystem::path& user_reg) {
  const Found found = Probe(user_reg);
  if (!found.handle) {
    if (found.error == ENOENT || found.error == ENOTDIR) return Descriptor();  // no prefix, or no user.reg yet
    throw ERegistryException(user_reg.string(), SystemError{found.error, SystemErrorText(found.error)});
  }
  if (S_ISDIR(found.st.st_mode)) {
    throw ERegistryException(user_reg.string(), SystemError{EISDIR, SystemErrorText(EISDIR)});
  }
  if (!S_ISREG(found.st.st_mode) || IsKernelFileSystem(found.handle.get())) {
    throw ERegistryException(user_reg.string(), FoundKind::kNotRegularFile);
  }
  Descriptor fd(OpenToRead(found, user_reg));
  if (!fd) throw ERegistryException(user_reg.string(), SystemError{errno, SystemErrorText(errno)});
  return fd;
}

RegistryQuery UserRegRegistry::QueryDefaultValue(std::string_view key_path) {
  const std::optional<std::string> target = NormalizeKeyPath(key_path);
  if (!target) return {};
  const Descriptor fd = OpenUserReg(file_);
  if (!fd) return {};
  FileSource source(fd.get(), file_);
  return UserRegReader(source, kChunkBytes, *target).Run();
}

}  // namespace cgdata::wine
