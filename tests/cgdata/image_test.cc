#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <string_view>
#include <vector>

#include "cgdata/cgdata.h"

namespace {

// CRC-32 as zlib and gzip compute it (reflected, polynomial 0xEDB88320).
std::uint32_t Crc32(const std::uint8_t* data, std::size_t size) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Of the 113 values of the image's table, each as two bytes low first,
// worked out once from the table itself, not from this program.
constexpr std::uint32_t kImageCrc32 = 0xFC4C740Au;

TEST(CgFullImage, BytesAreTheTableLittleEndian) {
  const std::string_view check = "123456789";  // the CRC-32 check value
  ASSERT_EQ(Crc32(reinterpret_cast<const std::uint8_t*>(check.data()), check.size()),
            0xCBF43926u);

  const auto& bytes = cgdata::CgFullImageBytes();
  ASSERT_EQ(bytes.size(), 226u);
  const std::array<std::uint8_t, 6> head = {0xF4, 0x08, 0x34, 0x08, 0x8D, 0x08};
  const std::array<std::uint8_t, 6> tail = {0x41, 0xC6, 0x2B, 0xCB, 0x44, 0xCB};
  EXPECT_TRUE(std::equal(head.begin(), head.end(), bytes.begin()));
  EXPECT_TRUE(std::equal(tail.begin(), tail.end(), bytes.end() - 6));
  EXPECT_EQ(Crc32(bytes.data(), bytes.size()), kImageCrc32);

  // The table the bytes are made from says the same.
  std::vector<std::uint8_t> words;
  for (const std::uint16_t word : cgdata::CgFullImage) {
    words.push_back(static_cast<std::uint8_t>(word));
    words.push_back(static_cast<std::uint8_t>(word >> 8));
  }
  EXPECT_EQ(Crc32(words.data(), words.size()), kImageCrc32);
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
