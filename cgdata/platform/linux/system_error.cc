#include "cgdata/platform/linux/system_error.h"

#include <iconv.h>
#include <langinfo.h>
#include <string.h>

#include <cstring>

namespace cgdata::wine {

std::string SystemErrorText(int error) {
  // strerror speaks the locale's language in its character set, which the
  // window's setlocale took from the environment.
  const std::string text = ::strerror(error);
  const char* codeset = ::nl_langinfo(CODESET);
  if (!codeset || std::strcmp(codeset, "UTF-8") == 0) return text;
  const iconv_t cd = ::iconv_open("UTF-8", codeset);
  if (cd == reinterpret_cast<iconv_t>(-1)) return text;
  std::string out(text.size() * 4 + 16, '\0');
  char* in = const_cast<char*>(text.data());
  std::size_t in_left = text.size();
  char* to = out.data();
  std::size_t out_left = out.size();
  const bool converted = ::iconv(cd, &in, &in_left, &to, &out_left) != static_cast<std::size_t>(-1);
  ::iconv_close(cd);
  if (!converted || in_left != 0) return "errno " + std::to_string(error);
  out.resize(out.size() - out_left);
  return out;
}

}  // namespace cgdata::wine
