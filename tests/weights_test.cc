/*
 * Pins the numbers that scores are built from, down to the last bit. The weights are compared by
 * bit pattern, because a neighbouring double could shift a sum across a whole number and so change
 * a truncated score. The arithmetic tests then cover how a term is multiplied, how it is added to
 * a running value, and how the final total becomes an integer.
 */
#include "valuation/weights.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

#include "valuation/arithmetic.h"

namespace plexrank {
namespace {

TEST(WeightsTest, EveryWeightHasItsBitPattern) {
  struct {
    const char* name;
    double weight;
    std::uint64_t bits;
  } cases[] = {
      {"mc_weight", mc_weight, 0x3F747AE147AE147B},
      {"neutronium_weight", neutronium_weight, 0x3F647AE147AE147B},
      {"tritium_weight", tritium_weight, 0x3F7D41D232675B58},
      {"duranium_weight", duranium_weight, 0x3F747AE147AE147B},
      {"molyibnium_weight", molyibnium_weight, 0x3F847AE147AE147B},
      {"supplies_weight", supplies_weight, 0x3F6427A873E05AD7},
      {"ship_cash_factor", ship_cash_factor, 0x3FD3333333333333},
      {"mined_factor", mined_factor, 0x3FE6666666666666},
      {"ground_factor", ground_factor, 0x3FD999999999999A},
      {"torpedo_factor", torpedo_factor, 0x3F96AC9D825C6632},
      {"fighter_weight", fighter_weight, 0x3FE15361F76BDCC8},
      {"mine_weight", mine_weight, 0x3F96FFD6562A1FD6},
      {"factory_weight", factory_weight, 0x3F91E11E043E9AB7},
      {"defense_weight", defense_weight, 0x3FAADC1420D79F47},
      {"starbase_weight", starbase_weight, 0x4026BE2B8264C9AE},
      {"base_defense_weight", base_defense_weight, 0x3FAC28F5C28F5C29},
  };
  for (const auto& c : cases) EXPECT_EQ(std::bit_cast<std::uint64_t>(c.weight), c.bits) << c.name;
  // stock_factor is a four-byte float, as the 32-bit cast requires, and these bits are 0.5.
  EXPECT_EQ(std::bit_cast<std::uint32_t>(stock_factor), 0x3F000000u);
}

TEST(WeightsTest, TritiumWeightIsNotTheNearestDoubleToItsDecimal) {
  // The plain decimal reads as a pattern ending in 59, one step above the weight's 58. Shortening
  // the weight's literal to it would therefore change the value.
  EXPECT_EQ(std::bit_cast<std::uint64_t>(0.00714285), 0x3F7D41D232675B59u);
  EXPECT_NE(tritium_weight, 0.00714285);
  EXPECT_EQ(tritium_weight, 0.007142849999999999);
}

// Totals beyond 16 bits keep their value, and huge ones are clamped to 9e18 either way, just
// inside the 64-bit range, since converting an out-of-range double is undefined.
TEST(ArithmeticTest, ScoresTruncateTowardZeroAndNeverWrap) {
  struct {
    double total;
    std::int64_t score;
  } cases[] = {
      {0.0, 0},
      {3.99, 3},
      {-0.7, 0},
      {-2.5, -2},
      {32767.9, 32767},
      {32768.2, 32768},
      {40000.5, 40000},
      {65536.9, 65536},
      {-40000.5, -40000},
      {1e300, 9000000000000000000},
      {-1e300, -9000000000000000000},
  };
  for (const auto& c : cases) EXPECT_EQ(truncate_score(c.total), c.score) << c.total;
}

TEST(ArithmeticTest, RunningValueIsRoundedToDoubleAfterEveryTerm) {
  // 1 + 2^-60 is representable in extended precision but not in double: a
  // running value kept in extended precision across terms would keep it.
  const extended tiny = term(1.0, 0x1p-60);
  double value = add_term(1.0, tiny);
  EXPECT_EQ(value, 1.0);
  value = add_term(value, tiny);
  EXPECT_EQ(value, 1.0);
  // Within a term the factors are multiplied without rounding to double:
  // 3 x (1/3 as a double) is 1 - 2^-54, which double rounds to 1.
  volatile double third = 1.0 / 3.0;
  EXPECT_EQ(3 * third, 1.0);
  // Adding -1 exposes the small remainder of the unrounded product; a product rounded to double
  // first would leave 0.
  EXPECT_EQ(add_term(-1.0, term(3, third)), -0x1p-54);
}

}  // namespace
}  // namespace plexrank
