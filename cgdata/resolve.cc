#include <string>

#include "cgdata/cgdata.h"
#include "cgdata/platform/codepage.h"
#include "cgdata/platform/registry.h"
#include "cgdata/unicode.h"

namespace cgdata {
namespace {

// UTF-16LE data up to its first NUL unit; a lone trailing byte is dropped.
std::u16string StringUpToNul(const std::vector<std::uint8_t>& data) {
  std::u16string text;
  for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
    // The low byte comes first: 5C 00 gives 0x005C, a backslash.
    const auto unit = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    if (unit == 0) break;
    text.push_back(unit);
  }
  return text;
}

}  // namespace

// what() in English, for logs and test output; the window has its own words.
ERegistryException::ERegistryException(Error error, std::string value_name)
    : error_(error), name_(std::move(value_name)) {
  const char* what = error == Error::kBadType      ? "has a type that holds no text"
                     : error == Error::kReadFailed ? "could not be read"
                                                   : "is in a registry that could not be read";
  what_ = "registry value '" + name_ + "' " + what;
}

ERegistryException::ERegistryException(std::string file, SystemError error)
    : error_(Error::kFileUnreadable), name_(std::move(file)), system_error_(std::move(error)) {
  what_ = "cannot read registry file " + name_ + ": " + system_error_.text;
}

ERegistryException::ERegistryException(std::string file, FoundKind found)
    : error_(Error::kFileUnreadable), name_(std::move(file)), found_(found) {
  what_ = "cannot read registry file " + name_ + ": not a regular file";
}

CgFilePath ResolveCgFilePath(Registry& registry) {
  return CgFilePathFromValue(registry.QueryDefaultValue(kGameRegistryKeyPath));
}

// A missing value and one with empty data both leave folder empty and go on to ComposeCgFilePath.
// The type is checked only when there is data.
CgFilePath CgFilePathFromValue(const RegistryQuery& query) {
  std::u16string folder;
  if (query.outcome == RegistryQuery::Outcome::kReadFailed) {
    throw ERegistryException(ERegistryException::Error::kReadFailed, "");
  }
  if (query.outcome == RegistryQuery::Outcome::kValue && !query.data.empty()) {
    if (query.type != kRegSz && query.type != kRegExpandSz) {
      throw ERegistryException(ERegistryException::Error::kBadType, "");
    }
    // REG_EXPAND_SZ is used as it stands: references are not expanded.
    folder = StringUpToNul(query.data);
  }

  const std::optional<std::string> folder_cp932 = Utf16ToCp932(folder);
  if (!folder_cp932) {
    // back() needs a non-empty folder: empty text converts to an empty string, not nullopt, so it
    // never gets here.
    const bool has_separator = folder.back() == u'\\' || folder.back() == u'/';
    return CgFilePath::Unusable(
        PathProblem::kNotInCodePage,
        Utf16ToUtf8Lossy(folder) + (has_separator ? "" : "\\") + std::string(kCgFileName));
  }
  return ComposeCgFilePath(*folder_cp932);
}

}  // namespace cgdata
