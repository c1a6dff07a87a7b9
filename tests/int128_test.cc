// The 128-bit integers of 64-bit halves against the compiler's own, bit for
// bit, on every operation, for operands at the edges (0, 1, all ones, the
// signed limits, single bits, one 64-bit half set) and at random. Where the
// compiler has no 128-bit type (32-bit targets) the test skips; there the
// soft_extended checks against recorded x87 results use the halves.
#include "valuation/int128.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace plexrank {
namespace {

#if defined(__SIZEOF_INT128__)
// __extension__ keeps a pedantic build from warning about a type that standard C++ lacks.
__extension__ typedef unsigned __int128 builtin_u;
__extension__ typedef __int128 builtin_s;

template <bool Signed>
using halves = int128_detail::integer<Signed>;

// Signed is deduced from the argument here, whereas halves_of takes a plain builtin_u and needs it
// spelled out. For a signed x the shift fills the upper bits with the sign; the cast to 64 bits
// drops them.
template <bool Signed>
builtin_u bits_of(halves<Signed> x) {
  return (builtin_u{static_cast<std::uint64_t>(x >> 64)} << 64) | static_cast<std::uint64_t>(x);
}

template <bool Signed>
halves<Signed> halves_of(builtin_u x) {
  // Relies on an unsigned 64-bit value converting with a zero high half; if its top bit were
  // extended, the OR would overwrite the high half with ones.
  return (halves<Signed>(static_cast<std::uint64_t>(x >> 64)) << 64) |
         halves<Signed>(static_cast<std::uint64_t>(x));
}

// Gives 248 values: 24 edges, their 24 complements and 200 random ones, so each pairwise loop
// below visits 61504 pairs.
std::vector<builtin_u> operands() {
  std::vector<builtin_u> v = {0, 1, 2, 3, 7, 10, 100, ~std::uint64_t{0}};
  const builtin_u one = 1;
  for (int bit : {31, 32, 63, 64, 65, 95, 126, 127}) {
    v.push_back(one << bit);
    v.push_back((one << bit) - 1);
  }
  // Taken before the loop, which appends to v and would never end if it tested v.size() itself.
  const std::size_t edges = v.size();
  for (std::size_t i = 0; i < edges; ++i) v.push_back(~v[i]);  // -1, the signed limits
  std::uint64_t state = 1;
  auto next = [&state] {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EB;
    return z ^ (z >> 31);
  };
  for (int i = 0; i < 200; ++i) {
    const builtin_u r = (builtin_u{next()} << 64) | next();
    // Shifting by 0 to 127 varies the magnitude: a shift of 100 leaves at most 28 bits.
    v.push_back(r >> (next() % 128));  // every width
  }
  return v;
}

TEST(Int128Test, UnsignedHalvesGiveTheBuiltInResults) {
  const std::vector<builtin_u> v = operands();
  for (const builtin_u a : v) {
    const halves<false> x = halves_of<false>(a);
    EXPECT_EQ(bits_of(-x), -a);
    EXPECT_EQ(bits_of(~x), ~a);
    // Steps through 0, 7, ... 63, 70, ... 126, on both sides of the boundary between the halves. A
    // count of 128 would be undefined for the built-in type.
    for (int n = 0; n < 128; n += 7) {
      EXPECT_EQ(bits_of(x << n), a << n);
      EXPECT_EQ(bits_of(x >> n), a >> n);
    }
    for (const builtin_u b : v) {
      const halves<false> y = halves_of<false>(b);
      ASSERT_EQ(bits_of(x + y), a + b);
      ASSERT_EQ(bits_of(x - y), a - b);
      ASSERT_EQ(bits_of(x * y), a * b);
      ASSERT_EQ(bits_of(x & y), a & b);
      ASSERT_EQ(bits_of(x | y), a | b);
      ASSERT_EQ(bits_of(x ^ y), a ^ b);
      ASSERT_EQ(x < y, a < b);
      ASSERT_EQ(x == y, a == b);
      if (b != 0) {
        ASSERT_EQ(bits_of(x / y), a / b);
        ASSERT_EQ(bits_of(x % y), a % b);
      }
    }
  }
}

// Compares operations whose result depends on the sign. Built-in signed sums of these operands
// could overflow, which is undefined.
TEST(Int128Test, SignedHalvesGiveTheBuiltInResults) {
  const std::vector<builtin_u> v = operands();
  const builtin_s most_negative = static_cast<builtin_s>(builtin_u{1} << 127);
  for (const builtin_u ua : v) {
    const auto a = static_cast<builtin_s>(ua);
    const halves<true> x = halves_of<true>(ua);
    for (int n = 0; n < 128; n += 7) EXPECT_EQ(bits_of(x >> n), static_cast<builtin_u>(a >> n));
    for (const builtin_u ub : v) {
      const auto b = static_cast<builtin_s>(ub);
      const halves<true> y = halves_of<true>(ub);
      ASSERT_EQ(x < y, a < b);
      ASSERT_EQ(x >= y, a >= b);
      // The most negative value divided by -1 is 2^127, one more than the type holds, and both
      // operands are in the list.
      if (b != 0 && !(a == most_negative && b == -1)) {
        ASSERT_EQ(bits_of(x / y), static_cast<builtin_u>(a / b));
        ASSERT_EQ(bits_of(x % y), static_cast<builtin_u>(a % b));
      }
    }
  }
}

TEST(Int128Test, ConversionsExtendTheSignAndTruncate) {
  for (const std::int64_t n : {std::int64_t{0}, std::int64_t{-1}, INT64_MIN, INT64_MAX}) {
    EXPECT_EQ(bits_of(halves<true>(n)), static_cast<builtin_u>(builtin_s{n}));
    EXPECT_EQ(bits_of(halves<false>(n)), static_cast<builtin_u>(n));
    EXPECT_EQ(static_cast<std::int64_t>(halves<true>(n)), n);
  }
  EXPECT_EQ(bits_of(halves<false>(std::uint32_t{0xFFFFFFFF})), 0xFFFFFFFFu);
  halves<true> counter = -2;
  EXPECT_EQ(static_cast<std::int64_t>(counter++), -2);
  // The counter stands at -1, all ones in both halves, so this increment must carry through the
  // low half into the high one to reach 0.
  EXPECT_EQ(static_cast<std::int64_t>(++counter), 0);
  EXPECT_FALSE(static_cast<bool>(counter));
}
#else
TEST(Int128Test, UnsignedHalvesGiveTheBuiltInResults) {
  GTEST_SKIP() << "no built-in 128-bit integer on this target to compare with";
}
#endif

}  // namespace
}  // namespace plexrank
