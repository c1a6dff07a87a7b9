// soft_extended against the processor's x87 unit, bit for bit, on the
// rule's operations: random and edge operands of the rule's domain, and
// operands far outside it that take the general path. Where long double
// is not x87 (an ARM build) the comparisons skip, and the pinned digest of
// the same operations, taken from the hardware, checks soft_extended alone.
#include "valuation/soft_extended.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cstdint>
#include <type_traits>

#include "valuation/weights.h"
#include "x87/x87_operands.h"
#include "x87/x87_pair.h"

namespace plexrank {
namespace {

constexpr bool kHardwareIsX87 = LDBL_MANT_DIG == 64;

using parts = soft_extended::x87_parts;
using operand = x87::pair;
using x87::any_operand;
using x87::pair_of;
using x87::parts_of;
using x87::random_stream;
using x87::rule_operand;

std::uint64_t bits_of(double x) {
  return std::bit_cast<std::uint64_t>(x);
}

#define EXPECT_SAME(hard, soft, what) EXPECT_EQ(parts_of(hard), (soft).to_x87()) << (what)

class SoftExtendedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!kHardwareIsX87) GTEST_SKIP() << "long double is not x87 here; the pinned digest checks";
  }
};

TEST_F(SoftExtendedTest, ConversionsAreExact) {
  const std::int64_t ints[] = {
      0, 1, -1, 3, 100, 32767, -32768, 65535, -2147483648LL, INT64_MAX, INT64_MIN, (1LL << 53) + 1};
  for (const std::int64_t n : ints) EXPECT_SAME(static_cast<long double>(n), soft_extended(n), n);
  const double doubles[] = {0.0,
                            -0.0,
                            mc_weight,
                            -tritium_weight,
                            0x1p-1074,
                            -0x1.8p-1060,
                            DBL_MAX,
                            DBL_MIN,
                            1.0 / 0.0,
                            -1.0 / 0.0,
                            std::bit_cast<double>(0x7FF0000000000001),  // signalling NaN
                            std::bit_cast<double>(0xFFF8000000000123)};
  for (const double x : doubles) EXPECT_SAME(static_cast<long double>(x), soft_extended(x), x);
  EXPECT_SAME(static_cast<long double>(stock_factor), soft_extended(stock_factor), "float");
  random_stream r(1);
  for (int i = 0; i < 100000; ++i) {
    const operand x = any_operand(r);
    EXPECT_SAME(x.hard, x.soft, i);
    EXPECT_EQ(bits_of(static_cast<double>(x.hard)), bits_of(static_cast<double>(x.soft))) << i;
  }
}

// The product, sum and quotient of a and b compared with the hardware in
// extended and as stored in a double; false on the first difference.
bool same_operations(const operand& a, const operand& b, int i) {
  const volatile long double product = a.hard * b.hard;
  const volatile long double sum = a.hard + b.hard;
  const volatile long double quotient = a.hard / b.hard;
  EXPECT_SAME(product, a.soft * b.soft, i);
  EXPECT_SAME(sum, a.soft + b.soft, i);
  EXPECT_SAME(quotient, a.soft / b.soft, i);
  EXPECT_EQ(bits_of(static_cast<double>(sum)), bits_of(static_cast<double>(a.soft + b.soft))) << i;
  const double running = static_cast<double>(a.hard);
  EXPECT_EQ(bits_of(static_cast<double>(static_cast<long double>(running) + b.hard)),
            bits_of(rounded_sum(running, b.soft)))
      << i;
  return !::testing::Test::HasFailure();
}

template <typename Operand>
void compare_operations(Operand next, int rounds) {
  random_stream r(2);
  for (int i = 0; i < rounds; ++i) {
    const operand a = next(r), b = next(r);
    if (!same_operations(a, b, i)) return;
  }
}

TEST_F(SoftExtendedTest, OperationsOnTheRulesOperandsMatchTheHardware) {
  compare_operations(rule_operand, 400000);
}

TEST_F(SoftExtendedTest, OperationsOutsideTheDomainMatchTheHardware) {
  compare_operations(any_operand, 400000);
  compare_operations(x87::mixed_operand, 200000);
}

TEST_F(SoftExtendedTest, OperationsAtTheEdgesMatchTheHardware) {
  int i = 0;
  for (const auto& [a, b] : x87::edge_pairs()) {
    if (!same_operations(a, b, i++)) return;
  }
}

// Terms of up to six factors added to running values, each stored as a
// double, as a record is valued; and the damage step.
TEST_F(SoftExtendedTest, TermChainsMatchTheHardware) {
  random_stream r(3);
  for (int record = 0; record < 20000; ++record) {
    double hard_value = 0, soft_value = 0;
    for (int t = 0; t < 24; ++t) {
      operand term = rule_operand(r);
      for (std::uint64_t f = r.below(6); f > 0; --f) {
        const operand factor = rule_operand(r);
        term = {term.hard * factor.hard, term.soft * factor.soft};
      }
      hard_value = static_cast<double>(static_cast<long double>(hard_value) + term.hard);
      soft_value = rounded_sum(soft_value, term.soft);
      if (r.below(8) == 0) {
        const auto keep = static_cast<int>(r.below(101));
        hard_value = static_cast<double>(static_cast<long double>(hard_value) * keep / 100);
        soft_value = static_cast<double>(soft_extended(soft_value) * soft_extended(keep) /
                                         soft_extended(100));
      }
      ASSERT_EQ(bits_of(hard_value), bits_of(soft_value)) << record << " " << t;
    }
  }
}

// Sums built to land where a rounding step decides: 64-bit ties, sums
// whose 64-bit rounding leaves a tie at 53 bits (rounded twice, not once),
// carries into the exponent, and cancellations to zero and near it.
TEST_F(SoftExtendedTest, SumsAtTheRoundingEdgesMatchTheHardware) {
  random_stream r(4);
  for (int i = 0; i < 200000; ++i) {
    const x87::edge_sum e = x87::edge_sum_of(r);
    for (const operand& s : e.addends) {
      const volatile long double hard = static_cast<long double>(e.v) + s.hard;
      const soft_extended soft = soft_extended(e.v) + s.soft;
      EXPECT_SAME(hard, soft, i);
      ASSERT_EQ(bits_of(static_cast<double>(hard)), bits_of(static_cast<double>(soft))) << i;
      ASSERT_EQ(bits_of(static_cast<double>(hard)), bits_of(rounded_sum(e.v, s.soft))) << i;
    }
  }
}

TEST(SoftExtendedRoundingTest, StoredSumsAreRoundedTwiceAsTheHardwareRoundsThem) {
  // 1 + 2^-53 + 2^-64: to 64 bits a tie, to even gives 1 + 2^-53; that is
  // a tie at 53 bits, to even 1. Rounded once it would be 1 + 2^-52.
  const double t_factor = 1 + 0x1p-11;
  const soft_extended t = soft_extended(t_factor) * soft_extended(0x1p-53);
  EXPECT_EQ(static_cast<double>(soft_extended(1.0) + t), 1.0);
  EXPECT_EQ(rounded_sum(1.0, t), 1.0);
  if (kHardwareIsX87) {
    EXPECT_EQ(static_cast<double>(1.0L + static_cast<long double>(t_factor) * 0x1p-53L), 1.0);
  }
}

// Records of the rule's shape valued in T: terms of one to six factors
// added to a running value stored as a double, now and then the damage
// step; the digest of every stored value's bits.
template <typename T>
T as(const operand& o) {
  if constexpr (std::is_same_v<T, soft_extended>) {
    return o.soft;
  } else {
    return o.hard;
  }
}

template <typename T>
std::uint64_t digest_of_term_chains() {
  random_stream r(5);
  std::uint64_t digest = 0;
  for (int record = 0; record < 20000; ++record) {
    double value = 0;
    for (int t = 0; t < 24; ++t) {
      T term = as<T>(rule_operand(r));
      for (std::uint64_t f = r.below(6); f > 0; --f) term = term * as<T>(rule_operand(r));
      value = static_cast<double>(T(value) + term);
      if (r.below(8) == 0) value = static_cast<double>(T(value) * T(r.below(101)) / T(100));
      digest = (digest ^ bits_of(value)) * 0x100000001B3;
    }
  }
  return digest;
}

// Taken from the x87 unit; soft_extended must give it on every processor.
constexpr std::uint64_t kTermChainDigest = 0xA0F7842D3A7C4334;

TEST(SoftExtendedDigestTest, TermChainsGiveTheHardwaresDigest) {
  EXPECT_EQ(digest_of_term_chains<soft_extended>(), kTermChainDigest);
  if (kHardwareIsX87) {
    EXPECT_EQ(digest_of_term_chains<long double>(), kTermChainDigest);
  }
}

}  // namespace
}  // namespace plexrank
