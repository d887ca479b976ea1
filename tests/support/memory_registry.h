// The registry held in memory that tests, benchmarks and fuzzers hand the
// core in place of a Wine prefix or the Windows registry. Portable, and
// free of any test framework, so that the fuzzers can use it too.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cgdata/cgdata.h"
#include "cgdata/platform/registry.h"
#include "tests/support/registry_cases.h"

namespace cgdata::testing {

class MemoryRegistry final : public Registry {
 public:
  MemoryRegistry() = default;
  // The game's key as the registry case sets it up.
  explicit MemoryRegistry(const RegistryCase& c) {
    using Setup = RegistryCase::Setup;
    switch (c.setup) {
      case Setup::kNoKey:
        break;
      case Setup::kDefaultValue:
        Set(c.key, {RegistryQuery::Outcome::kValue, c.type, c.data});
        break;
      case Setup::kNamedValueOnly:  // the key is there, its default value is not
        Set(c.key, {});
        break;
      case Setup::kReadFailure:
        Set(c.key, {RegistryQuery::Outcome::kReadFailed, c.type, {}});
        break;
    }
  }

  // What the default value of key_path (in any letter case) answers.
  void Set(std::string_view key_path, RegistryQuery answer) {
    keys_[Fold(key_path)] = std::move(answer);
  }
  // The game's key with a default value of type holding data.
  void SetGameValue(std::uint32_t type, std::vector<std::uint8_t> data) {
    Set(kGameKey, {RegistryQuery::Outcome::kValue, type, std::move(data)});
  }

  // From now on every query throws error, as a registry that cannot be
  // read at all.
  void FailWith(ERegistryException error) { failure_ = std::move(error); }

  RegistryQuery QueryDefaultValue(std::string_view key_path) override {
    asked_.emplace_back(key_path);
    if (failure_) throw *failure_;
    const auto found = keys_.find(Fold(key_path));
    return found == keys_.end() ? RegistryQuery{} : found->second;
  }

  // Every key asked for so far, as asked.
  const std::vector<std::string>& asked() const { return asked_; }

  // A registry that answers as this one does, for a place to hand out each
  // time it is opened while the test keeps this one; it must not outlive it.
  std::unique_ptr<Registry> Share() { return std::make_unique<Shared>(*this); }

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

  class Shared final : public Registry {
   public:
    explicit Shared(MemoryRegistry& registry) : registry_(registry) {}
    RegistryQuery QueryDefaultValue(std::string_view key_path) override {
      return registry_.QueryDefaultValue(key_path);
    }

   private:
    MemoryRegistry& registry_;
  };

  std::map<std::string, RegistryQuery> keys_;  // the default value of each key
  std::optional<ERegistryException> failure_;
  std::vector<std::string> asked_;
};

}  // namespace cgdata::testing
