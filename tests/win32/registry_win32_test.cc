// The game's key staged in Wine's real registry through the API, read back
// by the program's own start-up path.
#include <gtest/gtest.h>

#include "cgdata/cgdata.h"
#include "cgdata/find_game.h"
#include "cgdata/platform/game_places.h"
#include "cgdata/platform/registry.h"
#include "tests/support/registry_case_check.h"
#include "tests/support/win32_test_support.h"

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
  cgdata::testing::ExpectResolvesAsCase(
      c, [] { return cgdata::ResolveCgFilePath(cgdata::FindGame(*cgdata::OpenSystemPlaces()).registry()); });
}

INSTANTIATE_TEST_SUITE_P(Cases, RegistryWin32,
                         ::testing::ValuesIn(cgdata::testing::StageableRegistryCases()),
                         cgdata::testing::RegistryCaseName());

// The raw answer, before any interpretation: the data exactly as stored,
// its terminator included, and the type as the system numbers it.
TEST(RegistryWin32Query, ReturnsTheStoredBytesAndType) {
  const RegistryCase c =
      cgdata::testing::FolderCase(u"%GAMEDIR%\\", cgdata::kRegExpandSz);
  ASSERT_TRUE(cgdata::testing::SetUpRegistryCase(c));
  const cgdata::RegistryQuery query =
      cgdata::FindGame(*cgdata::OpenSystemPlaces()).registry().QueryDefaultValue(cgdata::testing::kGameKey);
  EXPECT_EQ(query.outcome, cgdata::RegistryQuery::Outcome::kValue);
  EXPECT_EQ(query.type, static_cast<std::uint32_t>(REG_EXPAND_SZ));
  EXPECT_EQ(query.data, c.data);

  ASSERT_TRUE(cgdata::testing::SetUpRegistryCase(cgdata::testing::NoKeyCase()));
  EXPECT_EQ(cgdata::FindGame(*cgdata::OpenSystemPlaces())
                .registry()
                .QueryDefaultValue(cgdata::testing::kGameKey)
                .outcome,
            cgdata::RegistryQuery::Outcome::kNoValue);
}

}  // namespace
