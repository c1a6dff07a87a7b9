// The arithmetic every valuation shares, written once.
//
//   term    a x b x c ...   factors multiplied left to right in extended
//                           precision (64-bit significand), every factor
//                           converting exactly;
//   value = value + term    summed in extended precision, stored as a double;
//   total = value + total   likewise, once per record;
//   score = trunc(total)    toward zero, once per section, kept whole.
//
// Rounding the running value to double after every term is part of the
// rule, not an optimisation opportunity: the build uses -ffp-contract=off,
// and each store goes through an explicit conversion to double.
#ifndef PLEXRANK_VALUATION_ARITHMETIC_H_
#define PLEXRANK_VALUATION_ARITHMETIC_H_

#include <cmath>
#include <cstdint>
#include <limits>

#include "valuation/weights.h"

namespace plexrank {

// On a platform whose long double has no 64-bit significand the build
// stops, unless it is configured with PLEXRANK_DOUBLE_ARITHMETIC=ON: then
// products and sums are formed in double, and a score can differ from the
// exact rule when a section total lies within an ulp of a whole number.
#ifdef PLEXRANK_DOUBLE_ARITHMETIC
using extended = double;
#else
using extended = long double;
static_assert(std::numeric_limits<extended>::digits == 64,
              "scores are defined in 64-bit-significand arithmetic, which "
              "long double does not provide here; configure with "
              "-DPLEXRANK_DOUBLE_ARITHMETIC=ON to accept the double fallback");
#endif

template <typename First, typename... Rest>
inline extended term(First first, Rest... rest) {
  extended product = static_cast<extended>(first);
  ((product *= static_cast<extended>(rest)), ...);
  return product;
}

// value + t, formed in extended precision and rounded once to double.
inline double add_term(double value, extended t) {
  return static_cast<double>(static_cast<extended>(value) + t);
}

// A section total as a whole score, truncated toward zero. Totals of real
// sections are far inside the range; the clamp keeps the conversion defined
// for any double.
inline std::int64_t truncate_score(double total) {
  constexpr double kLimit = 9.0e18;
  if (std::isnan(total)) return 0;
  if (total >= kLimit) return static_cast<std::int64_t>(kLimit);
  if (total <= -kLimit) return -static_cast<std::int64_t>(kLimit);
  return static_cast<std::int64_t>(total);
}

}  // namespace plexrank

#endif  // PLEXRANK_VALUATION_ARITHMETIC_H_
