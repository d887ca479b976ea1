#include "cgdata/platform/linux/user_reg.h"

namespace cgdata::wine {

// Placeholder until the reader lands.
RegistryQuery UserRegRegistry::QueryDefaultValue(std::string_view) { return {}; }

}  // namespace cgdata::wine
