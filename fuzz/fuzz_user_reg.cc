// The user.reg reader on arbitrary file content: the game's key, the key of
// the first section the input names, and each in other letter cases, which
// the registry must not tell apart.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "cgdata/cgdata.h"
#include "cgdata/platform/linux/user_reg.h"
#include "cgdata/registry.h"
#include "fuzz_check.h"

namespace {

namespace fs = std::filesystem;

fs::path user_reg;

void RemoveFile() {
  std::error_code ec;
  fs::remove(user_reg, ec);
}

// Nothing when the reader threw.
std::optional<cgdata::RegistryQuery> Query(std::string_view key) {
  cgdata::wine::UserRegRegistry registry(user_reg);
  try {
    return registry.QueryDefaultValue(key);
  } catch (const cgdata::ERegistryException&) {
    return std::nullopt;
  }
}

bool Same(const std::optional<cgdata::RegistryQuery>& a,
          const std::optional<cgdata::RegistryQuery>& b) {
  if (a.has_value() != b.has_value()) return false;
  if (!a) return true;
  return a->outcome == b->outcome && a->type == b->type && a->data == b->data;
}

std::string AsciiCase(std::string_view text, bool upper) {
  std::string out(text);
  for (char& c : out) {
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 0x20);
    if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c + 0x20);
  }
  return out;
}

void CheckKey(std::string_view key) {
  const auto query = Query(key);
  if (query && query->outcome != cgdata::RegistryQuery::Outcome::kValue) {
    FUZZ_CHECK(query->data.empty());
  }
  FUZZ_CHECK(Same(query, Query(AsciiCase(key, true))));
  FUZZ_CHECK(Same(query, Query(AsciiCase(key, false))));
}

// The first "[...]" of the input, with Wine's doubled backslashes undone.
std::string FirstSection(std::string_view text) {
  const std::size_t open = text.find('[');
  if (open == std::string_view::npos) return {};
  const std::size_t close = text.find(']', open);
  const std::string_view raw =
      text.substr(open + 1, close == std::string_view::npos ? std::string_view::npos : close - open - 1);
  std::string key;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    key += raw[i];
    if (raw[i] == '\\' && i + 1 < raw.size() && raw[i + 1] == '\\') ++i;
  }
  return key;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  user_reg = fs::temp_directory_path() / ("nepri-fuzz-" + std::to_string(::getpid()) + ".reg");
  std::atexit(RemoveFile);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::ofstream(user_reg, std::ios::binary | std::ios::trunc).write(text.data(), text.size());

  std::string_view game_key = cgdata::kGameRegistryKey;
  game_key.remove_prefix(1);
  CheckKey(game_key);
  CheckKey(FirstSection(text));

  cgdata::wine::UserRegRegistry registry(user_reg);
  try {
    const cgdata::CgFilePath path = cgdata::ResolveCgFilePath(registry);
    if (path.usable()) {
      const std::string_view name = cgdata::kCgFileNameCp932;
      FUZZ_CHECK(path.bytes().size() <= cgdata::CgFilePath::kMaxBytes);
      FUZZ_CHECK(path.bytes().ends_with(name));
    } else {
      FUZZ_CHECK(path.problem() != cgdata::PathProblem::kNone);
    }
  } catch (const cgdata::ERegistryException& e) {
    FUZZ_CHECK(*e.what() != '\0');
  }
  return 0;
}
