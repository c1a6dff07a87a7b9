// The arithmetic every valuation shares, written once.
//
//   term    a x b x c ...   factors multiplied left to right in extended
//                           precision (64-bit significand), every factor
//                           converting exactly;
//   value = value + term    summed in extended precision, stored as a double
//                           (so rounded twice: to 64 bits, then to 53);
//   total = value + total   likewise, once per record;
//   score = trunc(total)    toward zero, once per section, kept whole.
//
// Rounding the running value to double after every term is part of the
// rule, not an optimisation opportunity: the build uses -ffp-contract=off,
// and each store goes through stored(), which rounds on every processor.
#ifndef PLEXRANK_VALUATION_ARITHMETIC_H_
#define PLEXRANK_VALUATION_ARITHMETIC_H_

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>

#include "valuation/soft_extended.h"
#include "valuation/weights.h"

namespace plexrank {

// x stored as a double: rounded to nearest, ties to even, the one rounding
// helper every stored value goes through. Where double arithmetic runs in
// x87 registers at 64 bits (32-bit x86, FLT_EVAL_METHOD 2), g++ may keep a
// converted value in its register unrounded (it does so under
// -funsafe-math-optimizations, and C++'s -fexcess-precision=fast promises
// nothing), so there the value is made to pass through a double in memory,
// which the store rounds. Elsewhere the conversion rounds by itself (a
// soft_extended one is exact integer work).
inline double stored(long double x) {
  double d = static_cast<double>(x);
#if defined(__GNUC__) && defined(FLT_EVAL_METHOD) && FLT_EVAL_METHOD != 0
  __asm__("" : "+m"(d));
#endif
  return d;
}
inline double stored(soft_extended x) {
  return static_cast<double>(x);
}

// `extended` is the processor's long double where that is x87's 64-bit
// significand, and soft_extended, the same results in integers, elsewhere
// (a long double of 53 or 113 bits would give other scores). The build
// chooses (PLEXRANK_ARITHMETIC in CMake, which has checked that an x87
// choice is long double's): PLEXRANK_ARITHMETIC_SOFT forces soft_extended,
// and without it the significand's width decides.
//
// `running_value` holds a record's value between its terms, a double's
// value every time: a double, or with soft_extended a soft_double, which
// keeps it unpacked for the next sum.
#if defined(PLEXRANK_ARITHMETIC_SOFT) || LDBL_MANT_DIG != 64
using extended = soft_extended;
using running_value = soft_double;
#else
using extended = long double;
using running_value = double;
// value + t in extended precision, stored as a double (soft_extended has
// its own, in one step).
inline double rounded_sum(double value, long double t) {
  return stored(static_cast<long double>(value) + t);
}
static_assert(std::numeric_limits<extended>::digits == 64,
              "scores are defined in 64-bit-significand arithmetic, which long double does not "
              "provide here; configure with -DPLEXRANK_ARITHMETIC=soft");
#endif

// The terms and sums are inlined wherever they are used, so that the
// weights, constants, fold into soft_extended's operations.
#if defined(__GNUC__)
#define PLEXRANK_TERM_INLINE [[gnu::always_inline]] inline
#else
#define PLEXRANK_TERM_INLINE inline
#endif

template <typename First, typename... Rest>
PLEXRANK_TERM_INLINE extended term(First first, Rest... rest) {
  extended product = static_cast<extended>(first);
  ((product *= static_cast<extended>(rest)), ...);
  return product;
}

// value + t, formed in extended precision and rounded to double.
PLEXRANK_TERM_INLINE double add_term(double value, extended t) {
  return rounded_sum(value, t);
}
// Likewise for a value kept unpacked (running_value in the soft build).
PLEXRANK_TERM_INLINE soft_double add_term(soft_double value, soft_extended t) {
  return rounded_sum(value, t);
}

// A value added to a total, both doubles, likewise.
PLEXRANK_TERM_INLINE double add_term(double value, double total) {
  return add_term(value, static_cast<extended>(total));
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

#undef PLEXRANK_TERM_INLINE

#endif  // PLEXRANK_VALUATION_ARITHMETIC_H_
