// Every registry case through a registry held in memory.
#include <gtest/gtest.h>

#include "cgdata/cgdata.h"
#include "tests/cgdata/memory_registry.h"
#include "tests/cgdata/registry_case_check.h"
#include "tests/cgdata/registry_cases.h"

namespace cgdata::testing {
namespace {

class MemoryRegistryCase : public ::testing::TestWithParam<RegistryCase> {};

TEST_P(MemoryRegistryCase, ResolvesAsExpected) {
  MemoryRegistry registry(GetParam());
  ExpectResolvesAsCase(GetParam(), [&] { return ResolveCgFilePath(registry); });
}

INSTANTIATE_TEST_SUITE_P(Registry, MemoryRegistryCase, ::testing::ValuesIn(RegistryCases()),
                         RegistryCaseName());

}  // namespace
}  // namespace cgdata::testing
