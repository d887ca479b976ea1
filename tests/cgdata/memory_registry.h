// A registry held in memory, set up from a registry case, for tests.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "cgdata/registry.h"
#include "tests/cgdata/registry_cases.h"

namespace cgdata::testing {

class MemoryRegistry final : public Registry {
 public:
  explicit MemoryRegistry(const RegistryCase& c) {
    using Setup = RegistryCase::Setup;
    if (c.setup == Setup::kNoKey) return;
    RegistryQuery& value = keys_[Fold(c.key)];
    if (c.setup == Setup::kDefaultValue) value = {RegistryQuery::Outcome::kValue, c.type, c.data};
    if (c.setup == Setup::kReadFailure) value = {RegistryQuery::Outcome::kReadFailed, c.type, {}};
  }

  RegistryQuery QueryDefaultValue(std::string_view key_path) override {
    const auto found = keys_.find(Fold(key_path));
    return found == keys_.end() ? RegistryQuery{} : found->second;
  }

 private:
  // ASCII letters only: the cases need no more, and the real registries'
  // wider folding has tests of its own.
  static std::string Fold(std::string_view key) {
    std::string folded(key);
    for (char& c : folded) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return folded;
  }

  std::map<std::string, RegistryQuery> keys_;  // the default value of each key
};

}  // namespace cgdata::testing
