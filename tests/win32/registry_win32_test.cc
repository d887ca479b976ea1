// The game's key staged in Wine's real registry through the API, read back
// by the program's own start-up path.
#include <gtest/gtest.h>

#include "cgdata/cgdata.h"
#include "cgdata/platform.h"
#include "cgdata/registry.h"
#include "tests/win32/win32_test_support.h"
#include "ui/messages.h"

namespace cgdata::testing {
// Test names and failures show the case by its name.
inline void PrintTo(const RegistryCase& c, std::ostream* out) { *out << c.name; }
}  // namespace cgdata::testing

namespace {

using cgdata::testing::RegistryCase;

class RegistryWin32 : public ::testing::TestWithParam<RegistryCase> {
 protected:
  void TearDown() override {
    cgdata::testing::SetUpRegistryCase(cgdata::testing::NoKeyCase());
  }
};

TEST_P(RegistryWin32, StartUpGivesThePathOrTheError) {
  const RegistryCase& c = GetParam();
  ASSERT_TRUE(cgdata::testing::SetUpRegistryCase(c));
  switch (c.expect) {
    case RegistryCase::Expect::kPath: {
      const cgdata::CgFilePath path = cgdata::ResolveCgFilePath(cgdata::OpenSystemPlatform()->registry());
      EXPECT_TRUE(path.usable());
      EXPECT_EQ(path.bytes(), c.path_cp932);
      break;
    }
    case RegistryCase::Expect::kProblem: {
      const cgdata::CgFilePath path = cgdata::ResolveCgFilePath(cgdata::OpenSystemPlatform()->registry());
      EXPECT_EQ(path.problem(), c.problem);
      EXPECT_TRUE(path.bytes().empty());
      EXPECT_FALSE(path.shown().empty());
      break;
    }
    case RegistryCase::Expect::kError:
      try {
        cgdata::ResolveCgFilePath(cgdata::OpenSystemPlatform()->registry());
        ADD_FAILURE() << "no registry error";
      } catch (const cgdata::ERegistryException& error) {
        EXPECT_EQ(ui::RegistryErrorMessage(error), c.error);
      }
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, RegistryWin32,
                         ::testing::ValuesIn(cgdata::testing::StageableRegistryCases()),
                         [](const auto& info) { return info.param.name; });

// The raw answer, before any interpretation: the data exactly as stored,
// its terminator included, and the type as the system numbers it.
TEST(RegistryWin32Query, ReturnsTheStoredBytesAndType) {
  const RegistryCase c =
      cgdata::testing::FolderCase(u"%GAMEDIR%\\", cgdata::kRegExpandSz);
  ASSERT_TRUE(cgdata::testing::SetUpRegistryCase(c));
  const cgdata::RegistryQuery query =
      cgdata::OpenSystemPlatform()->registry().QueryDefaultValue(cgdata::testing::kGameKey);
  EXPECT_EQ(query.outcome, cgdata::RegistryQuery::Outcome::kValue);
  EXPECT_EQ(query.type, static_cast<std::uint32_t>(REG_EXPAND_SZ));
  EXPECT_EQ(query.data, c.data);

  ASSERT_TRUE(cgdata::testing::SetUpRegistryCase(cgdata::testing::NoKeyCase()));
  EXPECT_EQ(cgdata::OpenSystemPlatform()->registry().QueryDefaultValue(cgdata::testing::kGameKey).outcome,
            cgdata::RegistryQuery::Outcome::kNoValue);
}

}  // namespace
