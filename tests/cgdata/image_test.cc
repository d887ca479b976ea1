#include <gtest/gtest.h>

#include <numeric>

#include "cgdata/cgdata.h"

namespace {

TEST(CgFullImage, BytesAreTheWordsLittleEndianInOrder) {
  const auto& bytes = cgdata::CgFullImageBytes();
  ASSERT_EQ(bytes.size(), 226u);
  const std::array<std::uint8_t, 6> head = {0xF4, 0x08, 0x34, 0x08, 0x8D, 0x08};
  const std::array<std::uint8_t, 6> tail = {0x41, 0xC6, 0x2B, 0xCB, 0x44, 0xCB};
  EXPECT_TRUE(std::equal(head.begin(), head.end(), bytes.begin()));
  EXPECT_TRUE(std::equal(tail.begin(), tail.end(), bytes.end() - 6));
  for (std::size_t i = 0; i < cgdata::kCgFullImageWords; ++i) {
    EXPECT_EQ(bytes[2 * i] | (bytes[2 * i + 1] << 8), cgdata::CgFullImage[i]) << "word " << i;
  }
}

TEST(CgFullImage, TableMatchesTheKnownWords) {
  // Spot checks at each row boundary of the table and its sum, so that a
  // dropped, duplicated or swapped word cannot go unnoticed.
  EXPECT_EQ(cgdata::CgFullImage[0], 2292);
  EXPECT_EQ(cgdata::CgFullImage[10], 2061);
  EXPECT_EQ(cgdata::CgFullImage[50], 12143);
  EXPECT_EQ(cgdata::CgFullImage[100], 43174);
  EXPECT_EQ(cgdata::CgFullImage[112], 52036);
  const auto sum = std::accumulate(cgdata::CgFullImage.begin(), cgdata::CgFullImage.end(), 0L);
  EXPECT_EQ(sum, 2204687L);
}

}  // namespace
