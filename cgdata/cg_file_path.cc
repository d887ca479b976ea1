#include <utility>

#include "cgdata/cgdata.h"
#include "cgdata/platform/codepage.h"

namespace cgdata {

CgFilePath::CgFilePath(std::string cp932_bytes) : bytes_(std::move(cp932_bytes)) {
  if (bytes_.empty()) {
    problem_ = PathProblem::kEmpty;
  } else if (bytes_.size() > kMaxBytes) {
    problem_ = PathProblem::kTooLong;
  } else if (bytes_.find('\0') != std::string::npos) {
    problem_ = PathProblem::kNotInCodePage;
  } else {
    problem_ = PathProblem::kNone;
  }
  if (problem_ != PathProblem::kNone) {
    shown_ = Cp932ToUtf8(bytes_).value_or(std::string());
    bytes_.clear();
  }
}

CgFilePath CgFilePath::Unusable(PathProblem problem, std::string shown_utf8) {
  CgFilePath path;
  path.problem_ = problem == PathProblem::kNone ? PathProblem::kEmpty : problem;
  path.shown_ = std::move(shown_utf8);
  return path;
}

std::string CgFilePath::shown() const {
  if (!usable()) return shown_;
  // Bytes held here came from an exact conversion, so this cannot fail in
  // practice; fall back on the raw bytes rather than showing nothing.
  return Cp932ToUtf8(bytes_).value_or(bytes_);
}

bool EndsWithSeparator(std::string_view cp932) {
  bool last_is_separator = false;
  for (std::size_t i = 0; i < cp932.size(); ++i) {
    const auto b = static_cast<unsigned char>(cp932[i]);
    if (IsCp932LeadByte(b) && i + 1 < cp932.size()) {
      ++i;  // the trail byte may be 0x5C, but it is not a backslash
      last_is_separator = false;
    } else {
      last_is_separator = b == '\\' || b == '/';
    }
  }
  return last_is_separator;
}

CgFilePath ComposeCgFilePath(std::string_view folder_cp932) {
  std::string joined(folder_cp932);
  if (!joined.empty() && !EndsWithSeparator(joined)) joined += '\\';
  joined += kCgFileNameCp932;
  if (joined.size() > CgFilePath::kMaxBytes) {
    return CgFilePath::Unusable(PathProblem::kTooLong,
                                Cp932ToUtf8(joined).value_or(std::string()));
  }
  return CgFilePath(std::move(joined));
}

}  // namespace cgdata
