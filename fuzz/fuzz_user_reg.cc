// The user.reg reader on arbitrary file content: the game's key, the key of
// the first section the input names, each in other letter cases (which the
// registry must not tell apart), the same answer through buffers that split
// the lines anywhere, and the same file read through the file.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>

#include "cgdata/cgdata.h"
#include "cgdata/platform/linux/user_reg.h"
#include "cgdata/platform/registry.h"
#include "fuzz/fuzz_check.h"
#include "tests/support/memory_registry.h"

namespace {

namespace fs = std::filesystem;
using cgdata::RegistryQuery;

fs::path user_reg;
std::string_view input;

void RemoveFile() {
  std::error_code ec;
  fs::remove(user_reg, ec);
}

// The input as a stream, read afresh for each query.
RegistryQuery ReadInput(std::string_view key) {
  std::istringstream in{std::string(input)};
  return cgdata::wine::ReadDefaultValue(in, key);
}

// The same through a buffer of buffer_bytes.
RegistryQuery ReadInput(std::string_view key, std::size_t buffer_bytes) {
  std::istringstream in{std::string(input)};
  return cgdata::wine::detail::ReadDefaultValue(in, key, buffer_bytes);
}

bool Same(const RegistryQuery& a, const RegistryQuery& b) {
  return a.outcome == b.outcome && a.type == b.type && a.data == b.data;
}

RegistryQuery CheckKey(std::string_view key) {
  const RegistryQuery query = ReadInput(key);
  if (query.outcome != RegistryQuery::Outcome::kValue) FUZZ_CHECK(query.data.empty());
  // Only data over the limit fails to read, and none fits in a short input.
  if (input.size() <= cgdata::wine::kMaxValueData) {
    FUZZ_CHECK(query.outcome != RegistryQuery::Outcome::kReadFailed);
  }
  // At most two bytes per character of the file, and a terminator.
  FUZZ_CHECK(query.data.size() <= 2 * input.size() + 2);
  if (input.find("WINE REGISTRY Version 2") == std::string_view::npos) {
    FUZZ_CHECK(query.outcome == RegistryQuery::Outcome::kNoValue);
  }
  FUZZ_CHECK(Same(query, ReadInput(fuzz::SwapCase(key))));
  // Wherever the buffer splits the file, the answer is the same.
  for (const std::size_t buffer : {std::size_t{1}, std::size_t{7}}) {
    FUZZ_CHECK(Same(query, ReadInput(key, buffer)));
  }
  return query;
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
  input = std::string_view(reinterpret_cast<const char*>(data), size);

  std::string_view game_key = cgdata::kGameRegistryKey;
  game_key.remove_prefix(1);
  const RegistryQuery game = CheckKey(game_key);
  CheckKey(FirstSection(input));

  // The file layer reads what the stream holds.
  std::ofstream(user_reg, std::ios::binary | std::ios::trunc).write(input.data(), input.size());
  FUZZ_CHECK(Same(game, cgdata::wine::UserRegRegistry(user_reg).QueryDefaultValue(game_key)));

  // The one query ResolveCgFilePath makes, answered with what the reader said.
  cgdata::testing::MemoryRegistry registry;
  registry.Set(game_key, game);
  try {
    const cgdata::CgFilePath path = cgdata::ResolveCgFilePath(registry);
    if (path.usable()) {
      FUZZ_CHECK(path.bytes().size() <= cgdata::CgFilePath::kMaxBytes);
      FUZZ_CHECK(path.bytes().ends_with(cgdata::kCgFileNameCp932));
    } else {
      FUZZ_CHECK(path.problem() != cgdata::PathProblem::kNone);
    }
  } catch (const cgdata::ERegistryException& e) {
    FUZZ_CHECK(*e.what() != '\0');
  }
  for (const std::string& key : registry.asked()) FUZZ_CHECK(key == game_key);
  return 0;
}
