// Every message the program shows after a start-up or a CG full that went
// wrong, for both windows: the core reports what failed, these put it into
// words.
#pragma once

#include <optional>
#include <string>

#include "cgdata/cgdata.h"

namespace ui {

// The error box text after a CG full that did not happen, or nothing on
// success: the headline, where the file is, why, and what became of it.
std::optional<std::string> DescribeWriteResult(const cgdata::WriteResult& result);

// The line of that text that says why (empty when nothing is known).
std::string FailureReason(const cgdata::WriteResult& result);

// Why a path names no file, or no Wine prefix can be used; subject is the
// drive letter, WINEPREFIX or HOME as set, or the prefix refused.
std::string PathProblemText(cgdata::PathProblem problem, const std::string& subject);

// A registry error at start-up as the form library words it, before the
// standard error box's full stop.
std::string RegistryErrorMessage(const cgdata::ERegistryException& error);

// Why the registry file could not be read (kFileUnreadable): the system's
// words, or what the name is.
std::string RegistryFileProblem(const cgdata::ERegistryException& error);

}  // namespace ui
