// Operands of the rule's operations, each held as an x87 long double and as
// soft_extended, for the tests that compare the two and for x87_record,
// which writes the hardware's results for the processors without x87: the
// rule's operands at random, any operand at random, operands built to land
// a sum where a rounding decides, and a table of edges (ties, carries into
// the exponent, cancellations, the largest counts and weights, signed
// zeros). Every stream is the generator's own, the same on every platform.
#ifndef X87_X87_OPERANDS_H_
#define X87_X87_OPERANDS_H_

#include <bit>
#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

#include "valuation/soft_extended.h"
#include "valuation/weights.h"
#include "x87/x87_pair.h"

namespace x87 {

using parts = soft_extended::x87_parts;

// splitmix64.
class random_stream {
 public:
  explicit random_stream(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EB;
    return z ^ (z >> 31);
  }
  std::uint64_t below(std::uint64_t n) { return next() % n; }

 private:
  std::uint64_t state_;
};

inline constexpr double kWeights[] = {
    plexrank::mc_weight,          plexrank::neutronium_weight, plexrank::tritium_weight,
    plexrank::duranium_weight,    plexrank::molyibnium_weight, plexrank::supplies_weight,
    plexrank::ship_cash_factor,   plexrank::mined_factor,      plexrank::ground_factor,
    plexrank::torpedo_factor,     plexrank::fighter_weight,    plexrank::mine_weight,
    plexrank::factory_weight,     plexrank::defense_weight,    plexrank::starbase_weight,
    plexrank::base_defense_weight};
inline constexpr std::int64_t kEdgeCounts[] = {
    0, 1, -1, 2, 100, 32767, -32768, 2147483647, -2147483648LL, 50LL * 32767 * 32766};

// One operand of the rule's domain: an integer field of 16 or 32 bits, a
// product of fields (36 bits), an edge count, a weight, the float factor,
// or a double like a running value (random significand, or all ones so
// that a rounding carries into the exponent).
inline pair rule_operand(random_stream& r) {
  switch (r.below(8)) {
    case 0: return pair_of(static_cast<std::int16_t>(r.next()));
    case 1: return pair_of(static_cast<std::int32_t>(r.next()));
    case 2: return pair_of(static_cast<std::int64_t>(r.next() >> 28));
    case 3: return pair_of(kEdgeCounts[r.below(std::size(kEdgeCounts))]);
    case 4: return pair_of(kWeights[r.below(std::size(kWeights))]);
    case 5: return pair_of(plexrank::stock_factor);
    case 6: {
      const std::uint64_t exponent = 1023 - 30 + r.below(60);
      const std::uint64_t fraction =
          r.below(4) == 0 ? (std::uint64_t{1} << 52) - 1 : r.next() >> 12;
      return pair_of(std::bit_cast<double>((r.next() & (std::uint64_t{1} << 63)) |
                                           (exponent << 52) | fraction));
    }
    default: return pair_of(static_cast<std::int16_t>(r.below(2001)) - 1000);
  }
}

// An operand anywhere: any double bit pattern (subnormals, infinities,
// NaNs), or any valid x87 register value (denormals, huge exponents).
inline pair any_operand(random_stream& r) {
  if (r.below(2) == 0) return pair_of(std::bit_cast<double>(r.next()));
  parts p;
  p.negative = (r.next() & 1) != 0;
  static const std::uint16_t kEdges[] = {0, 1, 0x3FFF, 0x7FFE, 0x7FFF};  // infinities and NaNs
  p.exponent = r.below(4) == 0 ? kEdges[r.below(std::size(kEdges))]
                               : static_cast<std::uint16_t>(r.below(0x8000));
  p.significand = r.next() | (std::uint64_t{1} << 63);
  if (p.exponent == 0) p.significand >>= 1 + r.below(63);  // a denormal
  if (p.exponent == 0x7FFF && r.below(2) == 0) p.significand = std::uint64_t{1} << 63;
  return pair_of_parts(p);
}

inline pair mixed_operand(random_stream& r) {
  return r.below(2) == 0 ? rule_operand(r) : any_operand(r);
}

// A running value v and three addends built to land v + t where a rounding
// step decides: t = v x 2^-k x (1 + 2^-11 x m), one bit pattern away from a
// tie at 64 bits, the same scaled by 2^-53 (a sum whose 64-bit rounding
// leaves a tie at 53 bits, rounded twice, not once), and -v (cancellation).
// The sums carry into the exponent and cancel to near zero as well.
struct edge_sum {
  double v;
  pair addends[3];
};

inline edge_sum edge_sum_of(random_stream& r) {
  const double v = std::bit_cast<double>((1023 + r.below(40) - 20) << 52 | r.next() >> 12) *
                   (r.below(2) == 0 ? 1 : -1);
  const int k = static_cast<int>(r.below(70));
  const std::uint64_t m = r.below(4) == 0 ? 1 : r.next();
  const pair scale = pair_of(std::bit_cast<double>(std::uint64_t{1023 - 53} << 52));
  parts tp = soft_extended(v).to_x87();
  tp.exponent = static_cast<std::uint16_t>(tp.exponent - k);
  tp.significand ^= (m & 0x7FF) | (r.below(2) == 0 ? 0 : std::uint64_t{0x400});
  tp.negative = r.below(3) == 0 ? !tp.negative : tp.negative;
  const pair t = pair_of_parts(tp);
  return {v, {t, {t.hard * scale.hard, t.soft * scale.soft}, pair_of(-v)}};
}

// Pairs at the edges of the rule's operations, each in both orders: every
// edge count with every weight and factor and with 100 (the damage
// divisor), every weight with every other; products of two odd integers
// of 33 and 32 bits, 65 bits long, so exactly half a unit from a 64-bit
// result (ties to even); all-ones significands that round up into the next
// exponent; a value with its own negation and with its neighbours (exact
// cancellation, to +0, and near it); and signed zeros with each other and
// with signed values.
inline std::vector<std::pair<pair, pair>> edge_pairs() {
  std::vector<std::pair<pair, pair>> out;
  auto both = [&out](const pair& a, const pair& b) {
    out.emplace_back(a, b);
    out.emplace_back(b, a);
  };
  std::vector<pair> weights;
  for (const double w : kWeights) weights.push_back(pair_of(w));
  weights.push_back(pair_of(plexrank::stock_factor));
  for (const std::int64_t n : kEdgeCounts) {
    for (const pair& w : weights) both(pair_of(n), w);
    both(pair_of(n), pair_of(100));
  }
  for (const pair& a : weights) {
    for (const pair& b : weights) out.emplace_back(a, b);
  }
  random_stream r(6);
  for (int i = 0; i < 200; ++i) {
    const std::uint64_t a = (std::uint64_t{3} << 31) | (r.next() >> 33) | 1;
    const std::uint64_t b = (std::uint64_t{3} << 30) | (r.next() >> 34) | 1;  // a x b > 2^64
    both(pair_of(a), pair_of(b));
  }
  const std::uint64_t all_ones = ~std::uint64_t{0};
  for (int i = 0; i < 100; ++i) {
    const auto exponent = static_cast<std::uint16_t>(0x3FFF - 40 + r.below(80));
    const pair ones = pair_of_parts({r.below(2) == 0, exponent, all_ones});
    const pair near_one = pair_of_parts({false, 0x3FFF, (std::uint64_t{1} << 63) | r.below(4)});
    both(ones, near_one);
    both(ones, pair_of_parts({r.below(2) == 0, exponent, all_ones - r.below(3)}));
    both(ones, pair_of(1.0));
  }
  for (int i = 0; i < 100; ++i) {
    const pair x = rule_operand(r);
    parts neighbour = x.soft.to_x87();
    neighbour.negative = !neighbour.negative;
    both(x, pair_of_parts(neighbour));
    if (neighbour.significand != 0) neighbour.significand ^= 1 + r.below(3);
    both(x, pair_of_parts(neighbour));
  }
  // Ties where the general path rounds: a sum 64 places apart, exactly
  // half a unit of the larger (and just above half); an x87 denormal
  // halved; a value halfway between two subnormal doubles; and a denormal
  // cancelled by its negation.
  for (int i = 0; i < 100; ++i) {
    const auto exponent = static_cast<std::uint16_t>(0x3FFF - 40 + r.below(80));
    const pair big =
        pair_of_parts({r.below(2) == 0, exponent, r.next() | (std::uint64_t{1} << 63)});
    const auto half_unit = static_cast<std::uint16_t>(exponent - 64);
    both(big, pair_of_parts({r.below(2) == 0, half_unit, std::uint64_t{1} << 63}));
    both(big, pair_of_parts({r.below(2) == 0, half_unit, (std::uint64_t{1} << 63) | 1}));
    const std::uint64_t odd = r.next() >> r.below(64) | 1;
    both(pair_of_parts({r.below(2) == 0, 0, odd}), pair_of(0.5));
    both(pair_of_parts({false, 0, odd}), pair_of_parts({true, 0, odd}));  // to +0
    // m x 2^-1075 for an odd m below 2^52: the field of its exponent is
    // 16383 - 1075 + 63 - (64 - width) places.
    const std::uint64_t m = (r.next() >> 12) | 1;
    const int zeros = std::countl_zero(m);
    const auto field = static_cast<std::uint16_t>(16383 - 1075 + 63 - zeros);
    both(pair_of_parts({r.below(2) == 0, field, m << zeros}), pair_of(1.0));
  }
  const pair zeros[] = {pair_of(0.0), pair_of(-0.0)};
  for (const pair& z : zeros) {
    for (const pair& other : {zeros[0], zeros[1], pair_of(-1), pair_of(plexrank::mc_weight),
                              pair_of(-32768), pair_of(1e300)}) {
      both(z, other);
    }
  }
  return out;
}

}  // namespace x87

#endif  // X87_X87_OPERANDS_H_
