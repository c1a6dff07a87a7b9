// The valuation weights: what one unit of money, mineral, supplies or one
// built item is worth in the common unit of the score.
//
// The values are defined by their bit patterns; the decimal forms are only
// reminders. tritium_weight in particular is one unit in the last place
// below the double nearest to 0.00714285, and the literal 0.00714285 would
// be the wrong weight.
#ifndef PLEXRANK_VALUATION_WEIGHTS_H_
#define PLEXRANK_VALUATION_WEIGHTS_H_

#include <bit>
#include <cstdint>

namespace plexrank {

namespace weight_bits {
constexpr double d(std::uint64_t bits) {
  return std::bit_cast<double>(bits);
}
}  // namespace weight_bits

// Base weights: one unit of money, of each mineral, of supplies.
constexpr double mc_weight = weight_bits::d(0x3F747AE147AE147B);          // 0.005
constexpr double neutronium_weight = weight_bits::d(0x3F647AE147AE147B);  // 0.0025
constexpr double tritium_weight = weight_bits::d(0x3F7D41D232675B58);     // 0.007142849999999999
constexpr double duranium_weight = weight_bits::d(0x3F747AE147AE147B);    // 0.005
constexpr double molyibnium_weight = weight_bits::d(0x3F847AE147AE147B);  // 0.01
constexpr double supplies_weight = weight_bits::d(0x3F6427A873E05AD7);    // 0.0024603166666666665

// Factors: where goods are (stock, a ship's cash, mined, in the ground), and
// the price of a torpedo relative to its cost.
constexpr float stock_factor = std::bit_cast<float>(std::uint32_t{0x3F000000});  // 0.5f
constexpr double ship_cash_factor = weight_bits::d(0x3FD3333333333333);          // 0.3
constexpr double mined_factor = weight_bits::d(0x3FE6666666666666);              // 0.7
constexpr double ground_factor = weight_bits::d(0x3FD999999999999A);             // 0.4
constexpr double torpedo_factor = weight_bits::d(0x3F96AC9D825C6632);            // 0.02214285

// Item weights: the value of one built item.
constexpr double fighter_weight = weight_bits::d(0x3FE15361F76BDCC8);       // 0.54142855
constexpr double mine_weight = weight_bits::d(0x3F96FFD6562A1FD6);          // 0.022460316666666667
constexpr double factory_weight = weight_bits::d(0x3F91E11E043E9AB7);       // 0.017460316666666666
constexpr double defense_weight = weight_bits::d(0x3FAADC1420D79F47);       // 0.052460316666666666
constexpr double starbase_weight = weight_bits::d(0x4026BE2B8264C9AE);      // 11.3714257
constexpr double base_defense_weight = weight_bits::d(0x3FAC28F5C28F5C29);  // 0.055

}  // namespace plexrank

#endif  // PLEXRANK_VALUATION_WEIGHTS_H_
