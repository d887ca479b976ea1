// The one registry query the program needs, so that each platform can
// answer it its own way and tests can answer it from memory.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace cgdata {

// Registry value types, with the numbers Windows gives them.
enum RegistryType : std::uint32_t {
  kRegNone = 0,
  kRegSz = 1,
  kRegExpandSz = 2,
  kRegBinary = 3,
  kRegDword = 4,
  kRegDwordBigEndian = 5,
  kRegLink = 6,
  kRegMultiSz = 7,
  kRegResourceList = 8,
  kRegFullResourceDescriptor = 9,
  kRegResourceRequirementsList = 10,
  kRegQword = 11,
};

struct RegistryQuery {
  enum class Outcome {
    kNoValue,     // no such key, or no default value in it
    kValue,       // type and data are set
    kReadFailed,  // the value exists but its data could not be read
  };
  Outcome outcome = Outcome::kNoValue;
  std::uint32_t type = kRegNone;
  // Raw data as stored: UTF-16LE for the string types.
  std::vector<std::uint8_t> data;
};

class Registry {
 public:
  virtual ~Registry() = default;
  // The default (unnamed) value of a key under HKEY_CURRENT_USER. key_path
  // is UTF-8, relative to that root, components separated by backslashes.
  // May throw ERegistryException when the registry itself cannot be read.
  virtual RegistryQuery QueryDefaultValue(std::string_view key_path) = 0;
};

}  // namespace cgdata
