// Checks what one registry case resolves to, whichever registry serves it.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "cgdata/cgdata.h"
#include "tests/support/registry_cases.h"
#include "ui/messages.h"

namespace cgdata::testing {

// Shown in test names and failures: the case's name.
inline void PrintTo(const RegistryCase& c, std::ostream* os) { *os << c.name; }

struct RegistryCaseName {
  std::string operator()(const ::testing::TestParamInfo<RegistryCase>& info) const {
    return info.param.name;
  }
};

// The message the window gives the ERegistryException that f throws, or
// "(none)".
template <typename F>
std::string RegistryErrorOf(F&& f) {
  try {
    f();
  } catch (const ERegistryException& e) {
    return ui::RegistryErrorMessage(e);
  }
  return "(none)";
}

template <typename Resolve>
void ExpectResolvesAsCase(const RegistryCase& c, Resolve&& resolve) {
  using Expect = RegistryCase::Expect;
  if (c.expect == Expect::kError) {
    try {
      resolve();
      ADD_FAILURE() << "no ERegistryException";
    } catch (const ERegistryException& e) {
      EXPECT_EQ(ui::RegistryErrorMessage(e), c.error);
    }
    return;
  }
  const CgFilePath path = resolve();
  if (c.expect == Expect::kPath) {
    EXPECT_TRUE(path.usable()) << static_cast<int>(path.problem());
    EXPECT_EQ(path.bytes(), c.path_cp932);
  } else {
    EXPECT_FALSE(path.usable());
    EXPECT_EQ(path.problem(), c.problem);
    EXPECT_TRUE(path.bytes().empty());
    EXPECT_FALSE(path.shown().empty());  // the player still sees which file
  }
}

}  // namespace cgdata::testing
