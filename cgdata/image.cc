/*
 * Keeps the data file's head as a table of 16-bit words and serves it as the bytes to be written,
 * low byte first whatever the machine's own byte order.
 */
#include "cgdata/cgdata.h"

namespace cgdata {

// The CG data file's head in its full state, word by word.
const std::array<std::uint16_t, kCgFullImageWords> CgFullImage = {
    2292, 2100, 2189, 2159, 2116, 2208, 2077, 2203, 2068, 2188,
    2061, 2231, 2500, 2808, 3005, 3299, 3508, 3812, 4013, 4255,
    4580, 4688, 5085, 5195, 5588, 5756, 6061, 6247, 6564, 6760,
    7101, 7251, 7604, 7764, 8077, 8271, 8580, 8768, 9117, 9275,
    9620, 9772, 10125, 10263, 10628, 10776, 11133, 11267, 11636, 11777,
    12143, 12792, 12950, 13617, 14288, 14524, 15209, 15383, 15609, 16334,
    16526, 17038, 17543, 18053, 18558, 19066, 19847, 20110, 20868, 21142,
    21987, 22811, 23130, 23968, 24307, 24655, 25514, 26388, 26755, 27635,
    28538, 29448, 29843, 30247, 31191, 32109, 33038, 33502, 33927, 34389,
    34867, 35356, 36327, 37331, 38366, 39415, 40404, 41464, 42012, 42606,
    43174, 43751, 44860, 45891, 47064, 47740, 48273, 48791, 49288, 49504,
    50753, 52011, 52036,
};

const std::array<std::uint8_t, kCgFullImageSize>& CgFullImageBytes() {
  // Built on the first call and shared by all later ones, so the returned reference stays good
  // until the program exits.
  static const auto bytes = [] {
    std::array<std::uint8_t, kCgFullImageSize> out{};
    // Word i fills bytes 2i and 2i + 1, so kCgFullImageSize must be at least twice
    // kCgFullImageWords.
    for (std::size_t i = 0; i < kCgFullImageWords; ++i) {
      // The first word, 2292 (0x08F4), becomes 0xF4, then 0x08.
      out[2 * i] = static_cast<std::uint8_t>(CgFullImage[i] & 0xFF);
      out[2 * i + 1] = static_cast<std::uint8_t>(CgFullImage[i] >> 8);
    }
    return out;
  }();
  return bytes;
}

}  // namespace cgdata
