// Reads one key's default value from a Wine registry file (user.reg), the
// way wineserver loads that file, without loading the rest of it.
#pragma once

#include <cstddef>
#include <filesystem>
#include <istream>
#include <string_view>

#include "cgdata/platform/linux/descriptor.h"
#include "cgdata/platform/registry.h"

namespace cgdata::wine {

// Memory stays bounded whatever the file holds: lines are read through a
// fixed buffer, lines of no interest are kept only up to kMaxSkippedLine
// bytes (enough to tell what they are), a line that may hold the value up
// to kMaxValueLine, and a value of more than kMaxValueData bytes is
// reported as kReadFailed.
inline constexpr std::size_t kMaxSkippedLine = 64 * 1024;
inline constexpr std::size_t kMaxValueLine = 8 * 1024 * 1024;
inline constexpr std::size_t kMaxValueData = 1024 * 1024;

// The default value of key_path (UTF-8, single backslashes, relative to
// the file's root) in a registry file read from in. As wineserver does, a
// file without the "WINE REGISTRY Version 2" header holds nothing, broken
// lines are skipped, a key written twice is one key whose later values
// win, and a value whose data is broken exists with type REG_NONE and no
// data. Throws ERegistryException when in fails.
RegistryQuery ReadDefaultValue(std::istream& in, std::string_view key_path);

namespace detail {
// The same through a buffer of buffer_bytes; the answer must not depend on
// where the buffer splits the file.
RegistryQuery ReadDefaultValue(std::istream& in, std::string_view key_path, std::size_t buffer_bytes);
}  // namespace detail

// user_reg opened to be read, the one way the reader and the glance over
// launchers' prefixes open it; invalid when there is no such file (nor
// prefix). What the name is comes first, and only a regular file kept on a
// disk is opened: a folder, a FIFO, a socket or a device, and a file of
// /proc, /sys or another of the file systems the kernel makes up as they
// are read (whose size says nothing of what they read as: /proc/self/pagemap
// reads as 256 GiB), throw ERegistryException naming the file, as does a
// file that cannot be opened.
Descriptor OpenUserReg(const std::filesystem::path& user_reg);

// The registry of HKEY_CURRENT_USER as a Wine prefix keeps it in user.reg.
// A missing file (or prefix) holds no values; a file that exists but
// cannot be read (see OpenUserReg, or an I/O error) throws
// ERegistryException naming the file and the reason.
class UserRegRegistry final : public Registry {
 public:
  explicit UserRegRegistry(std::filesystem::path user_reg) : file_(std::move(user_reg)) {}
  RegistryQuery QueryDefaultValue(std::string_view key_path) override;

 private:
  std::filesystem::path file_;
};

}  // namespace cgdata::wine
