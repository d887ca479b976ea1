// One glibc iconv converter, for the conversions the Linux layer makes:
// code page 932, and the locale's character set of the system's messages.
#pragma once

#include <iconv.h>

#include <cstddef>
#include <optional>
#include <string>

namespace cgdata::wine {

class IconvConverter {
 public:
  IconvConverter(const char* to, const char* from) : cd_(::iconv_open(to, from)) {}
  ~IconvConverter() {
    if (ok()) ::iconv_close(cd_);
  }
  IconvConverter(const IconvConverter&) = delete;
  IconvConverter& operator=(const IconvConverter&) = delete;

  // False when iconv knows no such conversion.
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // The whole of data converted, or nothing when any of it cannot be.
  std::optional<std::string> Run(const char* data, std::size_t size) {
    if (!ok()) return std::nullopt;
    ::iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
    std::string out(size * 4 + 16, '\0');
    char* in = const_cast<char*>(data);
    std::size_t in_left = size;
    char* dst = out.data();
    std::size_t out_left = out.size();
    const std::size_t rc = ::iconv(cd_, size ? &in : nullptr, &in_left, &dst, &out_left);
    const bool flushed = ::iconv(cd_, nullptr, nullptr, &dst, &out_left) != static_cast<std::size_t>(-1);
    if (rc == static_cast<std::size_t>(-1) || !flushed || in_left != 0) return std::nullopt;
    out.resize(out.size() - out_left);
    return out;
  }

 private:
  iconv_t cd_;
};

}  // namespace cgdata::wine
