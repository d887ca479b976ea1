#include "cgdata/platform/linux/system_error.h"

#include <langinfo.h>
#include <string.h>

#include <cstring>

#include "cgdata/platform/linux/iconv_converter.h"

namespace cgdata::wine {

std::string SystemErrorText(int error) {
  // strerror speaks the locale's language in its character set, which the
  // window's setlocale took from the environment.
  const std::string text = ::strerror(error);
  const char* codeset = ::nl_langinfo(CODESET);
  if (!codeset || std::strcmp(codeset, "UTF-8") == 0) return text;
  IconvConverter converter("UTF-8", codeset);
  if (!converter.ok()) return text;
  if (std::optional<std::string> utf8 = converter.Run(text.data(), text.size())) return *utf8;
  return "errno " + std::to_string(error);
}

}  // namespace cgdata::wine
