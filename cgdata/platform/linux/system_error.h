// The system's own words for errno, as the boxes show them.
#pragma once

#include <string>

namespace cgdata::wine {

// strerror's text for error in the user's language, in UTF-8 whatever the
// locale's character set (EUC-JP in ja_JP.eucJP).
std::string SystemErrorText(int error);

}  // namespace cgdata::wine
