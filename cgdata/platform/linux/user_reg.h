// Reads one key's default value from a Wine registry file (user.reg).
#pragma once

#include <filesystem>
#include <string_view>

#include "cgdata/registry.h"

namespace cgdata::wine {

// The registry of HKEY_CURRENT_USER as a Wine prefix keeps it in user.reg.
class UserRegRegistry final : public Registry {
 public:
  explicit UserRegRegistry(std::filesystem::path user_reg) : file_(std::move(user_reg)) {}
  RegistryQuery QueryDefaultValue(std::string_view key_path) override;

 private:
  std::filesystem::path file_;
};

}  // namespace cgdata::wine
