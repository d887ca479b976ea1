/*
 * Backs the platform's registry with the user.reg file in the Wine prefix folder.
 */
#include "cgdata/platform/linux/user_reg.h"
#include "cgdata/platform/linux/wine_prefix.h"

namespace cgdata {

std::unique_ptr<Registry> OpenPlatformRegistry() {
  return std::make_unique<wine::UserRegRegistry>(wine::PrefixDir() / "user.reg");
}

}  // namespace cgdata
