// The registry states the game's key can be in, and the CG data file path
// (or the problem, or the error) each must give. Portable: the same table
// drives the in-memory registry, the Wine user.reg fixtures, the program
// that writes those fixtures under Wine, and the real Windows registry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cgdata/cgdata.h"
#include "cgdata/platform/registry.h"

namespace cgdata::testing {

inline constexpr std::string_view kBadTypeMessage = "'' のﾃﾞｰﾀ型が不正です";
inline constexpr std::string_view kReadFailedMessage = "'' の取得に失敗しました";

struct RegistryCase {
  enum class Setup {
    kNoKey,           // the game's key does not exist
    kDefaultValue,    // the key has a default value of `type` holding `data`
    kNamedValueOnly,  // the key has only the value `value_name`
    kReadFailure,     // the value exists but reading its data fails
  };
  enum class Expect { kPath, kProblem, kError };

  std::string name;  // also the fixture's name: user_reg/<name>.reg
  Setup setup = Setup::kDefaultValue;
  std::string key;  // as the game created it, UTF-8, below HKEY_CURRENT_USER
  std::u16string value_name;
  std::uint32_t type = kRegSz;
  std::vector<std::uint8_t> data;

  Expect expect = Expect::kPath;
  std::string path_cp932;  // kPath: the CgFilePath's bytes
  PathProblem problem = PathProblem::kNone;
  std::string error;  // kError: the message the window gives the ERegistryException

  bool has_fixture() const { return setup != Setup::kReadFailure; }
};

// UTF-16LE bytes of text, then `nul_units` NUL units, cut to `size` bytes
// when size is given.
inline std::vector<std::uint8_t> Utf16Le(std::u16string_view text, std::size_t nul_units = 1,
                                         std::size_t size = std::string::npos) {
  std::vector<std::uint8_t> bytes;
  for (const char16_t unit : text) {
    bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  bytes.insert(bytes.end(), 2 * nul_units, 0);
  if (size < bytes.size()) bytes.resize(size);
  return bytes;
}

inline constexpr std::string_view kGameKey = "Software\\Bramblyne\\ネプリコ";

// Folders whose CgFilePath is exactly 255 and 256 code page 932 bytes:
// "C:\" + filler + 118 × ネ (two bytes each) + "\" + the 14-byte name.
inline std::u16string LongFolder(std::u16string_view filler) {
  return u"C:\\" + std::u16string(filler) + std::u16string(118, u'ネ') + u"\\";
}
inline std::string LongFolderCp932(std::string_view filler) {
  std::string folder = "C:\\" + std::string(filler);
  for (int i = 0; i < 118; ++i) folder += "\x83\x6C";
  return folder + "\\";
}

inline std::vector<RegistryCase> RegistryCases() {
  using Setup = RegistryCase::Setup;
  using Expect = RegistryCase::Expect;
  const std::string file(kCgFileNameCp932);
  const std::string key(kGameKey);
  const std::string game = "\x83\x51\x81\x5B\x83\x80";  // ゲーム

  auto path = [&](std::string name, std::uint32_t type, std::vector<std::uint8_t> data,
                  std::string path_cp932) {
    RegistryCase c;
    c.name = std::move(name);
    c.key = key;
    c.type = type;
    c.data = std::move(data);
    c.path_cp932 = std::move(path_cp932);
    return c;
  };
  auto problem = [&](std::string name, std::u16string folder, PathProblem problem) {
    RegistryCase c = path(std::move(name), kRegSz, Utf16Le(folder), "");
    c.expect = Expect::kProblem;
    c.problem = problem;
    return c;
  };
  auto error = [&](std::string name, std::uint32_t type, std::vector<std::uint8_t> data,
                   std::string_view message) {
    RegistryCase c = path(std::move(name), type, std::move(data), "");
    c.expect = Expect::kError;
    c.error = message;
    return c;
  };

  std::vector<RegistryCase> cases = {
      path("folder", kRegSz, Utf16Le(u"C:\\Game\\"), "C:\\Game\\" + file),
      path("folder_without_separator", kRegSz, Utf16Le(u"C:\\Game"), "C:\\Game\\" + file),
      path("expand_sz_unexpanded", kRegExpandSz, Utf16Le(u"%GAMEDIR%\\"), "%GAMEDIR%\\" + file),
      path("nul_in_middle", kRegSz, Utf16Le(std::u16string(u"C:\\Game\\\0D:\\Other\\", 18)),
           "C:\\Game\\" + file),
      path("empty_string", kRegSz, Utf16Le(u""), file),
      path("size_zero", kRegSz, {}, file),
      // Wine keeps these as hex(1): no terminator, or an odd byte at the end.
      path("no_terminator", kRegSz, Utf16Le(u"C:\\Game\\", 0), "C:\\Game\\" + file),
      path("odd_length", kRegSz, Utf16Le(u"C:\\Game\\", 1, 17), "C:\\Game\\" + file),
      path("japanese_folder", kRegSz, Utf16Le(u"C:\\ゲーム\\ネプリコ\\"),
           "C:\\" + game + "\\\x83\x6C\x83\x76\x83\x8A\x83\x52\\" + file),
      // ソ ends in byte 0x5C, which is not a separator there.
      path("folder_ending_in_so", kRegSz, Utf16Le(u"C:\\ゲームソ"),
           "C:\\" + game + "\x83\x5C\\" + file),
      path("path_of_255_bytes", kRegSz, Utf16Le(LongFolder(u"a")), LongFolderCp932("a") + file),
      problem("path_of_256_bytes", LongFolder(u"ab"), PathProblem::kTooLong),
      problem("yen_sign_in_folder", u"C:\\Game¥\\", PathProblem::kNotInCodePage),
      problem("accent_in_folder", u"C:\\Café\\", PathProblem::kNotInCodePage),
      error("dword", kRegDword, {7, 0, 0, 0}, kBadTypeMessage),
      error("multi_sz", kRegMultiSz, Utf16Le(u"C:\\Game\\\0", 2), kBadTypeMessage),
      error("binary", kRegBinary, {'C', 0, ':', 0, '\\', 0, 0, 0}, kBadTypeMessage),
  };

  RegistryCase other_case = path("key_in_other_letter_case", kRegSz, Utf16Le(u"C:\\Game\\"),
                                 "C:\\Game\\" + file);
  other_case.key = "SOFTWARE\\BRAMBLYNE\\ネプリコ";
  cases.push_back(other_case);

  RegistryCase no_key = path("no_key", kRegSz, {}, file);
  no_key.setup = Setup::kNoKey;
  cases.push_back(no_key);

  RegistryCase named = path("named_value_only", kRegSz, Utf16Le(u"C:\\Game\\"), file);
  named.setup = Setup::kNamedValueOnly;
  named.value_name = u"InstallDir";
  cases.push_back(named);

  // A user.reg cannot show this state; only a registry in memory (or a
  // real one failing) can.
  RegistryCase failure = error("read_failure", kRegSz, Utf16Le(u"C:\\Game\\"), kReadFailedMessage);
  failure.setup = Setup::kReadFailure;
  cases.push_back(failure);

  return cases;
}

}  // namespace cgdata::testing
