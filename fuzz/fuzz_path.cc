// The CG data file's path: from registry data to code page 932 bytes, its
// composition from an arbitrary folder, and the mapping of Windows paths
// into a small Wine prefix made once per run.
#include <stdlib.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cgdata/cgdata.h"
#include "cgdata/platform/codepage.h"
#include "cgdata/platform/linux/wine_path.h"
#include "cgdata/platform/registry.h"
#include "fuzz/fuzz_check.h"
#include "tests/support/memory_registry.h"

namespace {

namespace fs = std::filesystem;
using cgdata::wine::MappedPath;

fs::path prefix;
fs::path drive_c;  // canonical
fs::path cwd;      // canonical, inside drive C
cgdata::wine::HeldFolder held_prefix;
cgdata::wine::HeldFolder held_cwd;

void RemovePrefix() {
  std::error_code ec;
  // The error_code form keeps a failed removal from throwing while the process exits.
  fs::remove_all(prefix, ec);
}

void Touch(const fs::path& file) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << "x";
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// True when path is root or below it by names alone, with no "." or "..".
bool LiesUnder(const fs::path& path, const fs::path& root) {
  for (const fs::path& name : path) {
    if (name == "." || name == "..") return false;
  }
  const std::string& s = path.native();
  const std::string& r = root.native();
  // The slash after the root's length matters: with root /p/drive_c, the path /p/drive_cx shares
  // the prefix but has an x there and is refused.
  return s == r || (s.size() > r.size() && s.compare(0, r.size(), r) == 0 && s[r.size()] == '/');
}

MappedPath CheckMap(std::string_view windows_path) {
  MappedPath mapped = cgdata::wine::MapWindowsPath(windows_path, held_prefix, held_cwd);
  // No two names in the prefix differ only in case, so case never matters.
  const MappedPath swapped = cgdata::wine::MapWindowsPath(fuzz::SwapCase(windows_path), held_prefix, held_cwd);
  FUZZ_CHECK(swapped.status == mapped.status);
  if (mapped.status == MappedPath::Status::kFound) FUZZ_CHECK(swapped.unix_path == mapped.unix_path);
  const bool two_separators =
      windows_path.size() >= 2 && IsSeparator(windows_path[0]) && IsSeparator(windows_path[1]);
  const bool rooted_without_drive = !windows_path.empty() && IsSeparator(windows_path[0]);
  const bool has_nul = windows_path.find('\0') != std::string_view::npos;
  if (two_separators || rooted_without_drive || has_nul) {
    // UNC, device ("\\.\", "\\?\") and drive-less rooted forms, and
    // names no Windows call can pass on.
    FUZZ_CHECK(mapped.status == MappedPath::Status::kUnusable);
    FUZZ_CHECK(mapped.unix_path.empty());
    return mapped;
  }
  if (mapped.status == MappedPath::Status::kUnusable) {
    // Characters no Windows file name has, or a ".." left of "...".
    FUZZ_CHECK(mapped.problem == cgdata::PathProblem::kInvalidName);
    return mapped;
  }
  // Everything here is this user's.
  FUZZ_CHECK(mapped.status != MappedPath::Status::kRefused);

  const bool has_drive = windows_path.size() >= 2 && windows_path[1] == ':' &&
                         ((windows_path[0] | 0x20) >= 'a' && (windows_path[0] | 0x20) <= 'z');
  const bool drive_c_path = has_drive && (windows_path[0] | 0x20) == 'c';
  if (has_drive && !drive_c_path) {
    // Only C: exists here (D: is a dangling link).
    FUZZ_CHECK(mapped.status == MappedPath::Status::kMissing);
    return mapped;
  }
  const fs::path& root = drive_c_path ? drive_c : cwd;
  FUZZ_CHECK(LiesUnder(mapped.unix_path, root));
  if (mapped.status == MappedPath::Status::kFound) {
    FUZZ_CHECK(mapped.unix_path.native().find('\0') == std::string::npos);
    struct stat st;
    FUZZ_CHECK(::stat(mapped.unix_path.c_str(), &st) == 0);
    // Once symlinks are resolved, too.
    std::error_code ec;
    const fs::path resolved = fs::canonical(mapped.unix_path, ec);
    FUZZ_CHECK(!ec && LiesUnder(resolved, root));
  }
  return mapped;
}

void CheckCompose(std::string_view folder) {
  const std::string name(cgdata::kCgFileNameCp932);
  // The last character decides, not the last byte: ソ is 0x83 0x5C in code page 932, so a folder
  // ending in it still needs a backslash.
  const bool separator = folder.empty() || cgdata::EndsWithSeparator(folder);
  const std::string joined = std::string(folder) + (separator ? "" : "\\") + name;
  const cgdata::CgFilePath path = cgdata::ComposeCgFilePath(folder);
  (void)path.shown();

  // Length is tested first: a folder that is too long and also holds a NUL must be reported as too
  // long.
  if (joined.size() > cgdata::CgFilePath::kMaxBytes) {
    FUZZ_CHECK(path.problem() == cgdata::PathProblem::kTooLong);
  } else if (folder.find('\0') != std::string_view::npos) {
    FUZZ_CHECK(path.problem() == cgdata::PathProblem::kNotInCodePage);
  } else {
    // Bytes that are not valid code page 932 still give a usable path; among short enough folders
    // only a NUL is refused.
    FUZZ_CHECK(path.usable());
  }
  if (!path.usable()) {
    FUZZ_CHECK(path.problem() != cgdata::PathProblem::kNone && path.bytes().empty());
    return;
  }
  const std::string& bytes = path.bytes();
  FUZZ_CHECK(bytes.size() <= cgdata::CgFilePath::kMaxBytes);
  FUZZ_CHECK(bytes.size() >= name.size() &&
             bytes.compare(bytes.size() - name.size(), name.size(), name) == 0);
  FUZZ_CHECK(bytes == joined);

  // By characters: the folder's, a backslash unless its last character is
  // a separator, then the file name's.
  const auto folder16 = cgdata::Cp932ToUtf16(folder);
  // For a folder that does not decode, the byte comparisons above are all that can be checked.
  if (!folder16) return;
  const bool ends_in_separator =
      !folder16->empty() && (folder16->back() == u'\\' || folder16->back() == u'/');
  const auto path16 = cgdata::Cp932ToUtf16(bytes);
  FUZZ_CHECK(path16 && *path16 == *folder16 + (folder16->empty() || ends_in_separator ? u"" : u"\\") +
                                      u"ネプリコCG.QRX");

  const auto utf8 = cgdata::Cp932ToUtf8(bytes);
  FUZZ_CHECK(utf8);
  const MappedPath mapped = CheckMap(*utf8);
  if (mapped.status == MappedPath::Status::kFound) {
    // Case is ignored because one file in the prefix is spelled with a lower-case cg.qrx.
    FUZZ_CHECK(cgdata::wine::NamesEqualIgnoringCase(mapped.unix_path.filename().native(),
                                                    cgdata::kCgFileName));
  }
}

// The bytes as the game key's default value: as REG_SZ, and as the type
// the first byte names holding the rest.
void CheckResolve(std::string_view bytes) {
  std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
  cgdata::testing::MemoryRegistry registry;
  registry.SetGameValue(cgdata::kRegSz, data);
  const cgdata::CgFilePath path = cgdata::ResolveCgFilePath(registry);

  std::u16string folder;
  // Reads little-endian UTF-16 up to the first zero unit and drops an odd last byte: 41 00 00 00
  // 42 gives "A".
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto unit = static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                            static_cast<unsigned char>(bytes[i + 1]) << 8);
    if (unit == 0) break;
    folder += unit;
  }
  if (const auto cp932 = cgdata::Utf16ToCp932(folder)) {
    FUZZ_CHECK(path == cgdata::ComposeCgFilePath(*cp932));
  } else {
    FUZZ_CHECK(path.problem() == cgdata::PathProblem::kNotInCodePage);
    // Even without a usable path, the text for display must still name the file.
    FUZZ_CHECK(path.shown().ends_with(cgdata::kCgFileName));
  }

  if (bytes.empty()) return;
  // The remainder keeps the type within 0 to 11, so the string types come up often; a first byte
  // of 13 gives type 1.
  const std::uint32_t type = static_cast<unsigned char>(bytes[0]) % 12;
  data.erase(data.begin());
  // Noted now because data is moved into the registry below.
  const bool no_data = data.empty();
  cgdata::testing::MemoryRegistry typed;
  typed.SetGameValue(type, std::move(data));
  const bool string_type = type == cgdata::kRegSz || type == cgdata::kRegExpandSz;
  try {
    (void)cgdata::ResolveCgFilePath(typed);
    // ResolveCgFilePath must throw exactly when the value has data of a type that is not a string;
    // an empty value of any type passes. FUZZ_CHECK aborts instead of throwing, so the handler
    // cannot swallow a failed check.
    FUZZ_CHECK(string_type || no_data);
  } catch (const cgdata::ERegistryException&) {
    FUZZ_CHECK(!string_type && !no_data);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string pattern = (fs::temp_directory_path() / "nepri-fuzz-prefix-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) std::abort();
  prefix = pattern;
  std::atexit(RemovePrefix);
  fs::create_directories(prefix / "dosdevices");
  fs::create_directories(prefix / "drive_c");
  fs::create_directory_symlink("../drive_c", prefix / "dosdevices" / "c:");
  fs::create_directory_symlink("../drive_d", prefix / "dosdevices" / "d:");
  drive_c = fs::canonical(prefix / "drive_c");
  Touch(drive_c / "Game" / "ネプリコCG.QRX");
  Touch(drive_c / "ゲーム" / "ネプリコ" / "ネプリコcg.qrx");
  Touch(drive_c / "Program Files" / "Bramblyne" / "save.dat");
  Touch(drive_c / "users" / "me" / "ネプリコCG.QRX");
  cwd = drive_c / "users" / "me";
  held_prefix = cgdata::wine::HoldFolder(prefix);
  held_cwd = cgdata::wine::HoldFolder(cwd);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  CheckResolve(bytes);
  CheckCompose(bytes);
  // Here the raw input is taken as the path itself, so text that no code page 932 folder could
  // produce reaches the mapping too.
  CheckMap(bytes);
  return 0;
}
