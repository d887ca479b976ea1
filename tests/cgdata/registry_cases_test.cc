// Every registry case through a registry held in memory.
#include <gtest/gtest.h>

#include "cgdata/cgdata.h"
#include "tests/support/memory_registry.h"
#include "tests/support/registry_case_check.h"
#include "tests/support/registry_cases.h"

namespace cgdata::testing {
namespace {

// Runs the shared registry cases, one test instance each, by loading a case into an in-memory
// registry and resolving the CG file path from it. A separate test walks the value types by
// number, with and without data.
class MemoryRegistryCase : public ::testing::TestWithParam<RegistryCase> {};

TEST_P(MemoryRegistryCase, ResolvesAsExpected) {
  MemoryRegistry registry(GetParam());
  ExpectResolvesAsCase(GetParam(), [&] { return ResolveCgFilePath(registry); });
}

INSTANTIATE_TEST_SUITE_P(Registry, MemoryRegistryCase, ::testing::ValuesIn(RegistryCases()),
                         RegistryCaseName());

TEST(RegistryTypes, OnlyTheTwoStringTypesNameAFolder) {
  const std::string folder_path = "C:\\Game\\" + std::string(kCgFileNameCp932);
  // Goes one past kRegQword, so a number just beyond the listed types is tried too.
  for (std::uint32_t type = kRegNone; type <= kRegQword + 1; ++type) {
    SCOPED_TRACE(type);
    MemoryRegistry with_data;
    with_data.SetGameValue(type, Utf16Le(u"C:\\Game\\"));
    if (type == kRegSz || type == kRegExpandSz) {
      EXPECT_EQ(ResolveCgFilePath(with_data).bytes(), folder_path);
    } else {
      EXPECT_EQ(RegistryErrorOf([&] { ResolveCgFilePath(with_data); }), kBadTypeMessage);
    }
    // No data: no folder, and no type check either.
    MemoryRegistry empty;
    empty.SetGameValue(type, {});
    EXPECT_EQ(ResolveCgFilePath(empty).bytes(), kCgFileNameCp932);
  }
  MemoryRegistry unknown;
  // The single byte matters: with no data the type would not be checked, and the result would be
  // the bare file name instead of an error.
  unknown.SetGameValue(0xFFFF0000u, {1});
  EXPECT_EQ(RegistryErrorOf([&] { ResolveCgFilePath(unknown); }), kBadTypeMessage);
}

}  // namespace
}  // namespace cgdata::testing
