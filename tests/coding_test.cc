/*
 * Checks that decode_int16 and decode_int32 read signed numbers stored low byte first, by
 * comparing tables of byte patterns with expected values.
 */
#include "gamedata/coding.h"

#include <gtest/gtest.h>

namespace plexrank {
namespace {

TEST(CodingTest, Int16IsLittleEndianTwosComplement) {
  struct {
    std::uint8_t b[2];
    // {0xFD, 0xFF} reads as 0xFFFD, 65533, which less 65536 gives -3.
    std::int16_t want;
  } cases[] = {
      {{0x00, 0x00}, 0},      {{0x01, 0x00}, 1},  {{0x00, 0x01}, 256}, {{0xFF, 0x7F}, 32767},
      {{0x00, 0x80}, -32768}, {{0xFF, 0xFF}, -1}, {{0xFD, 0xFF}, -3},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_int16(c.b), c.want);
}

TEST(CodingTest, Int32IsLittleEndianTwosComplement) {
  struct {
    std::uint8_t b[4];
    // The lowest value is spelled -2147483647 - 1 because 2147483648 does not fit a 32-bit int.
    std::int32_t want;
  } cases[] = {
      {{0x01, 0x00, 0x00, 0x00}, 1},
      {{0x78, 0x56, 0x34, 0x12}, 0x12345678},
      {{0xFF, 0xFF, 0xFF, 0x7F}, 2147483647},
      {{0x00, 0x00, 0x00, 0x80}, -2147483647 - 1},
      {{0xFF, 0xFF, 0xFF, 0xFF}, -1},
      // A high byte in the low half must not leak sign into the upper half.
      {{0x80, 0x00, 0x00, 0x00}, 128},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_int32(c.b), c.want);
}

}  // namespace
}  // namespace plexrank
