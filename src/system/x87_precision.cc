#include "system/x87_precision.h"

namespace plexrank {

std::uint16_t x87_control_word() {
  std::uint16_t word = 0;
#if defined(__i386__) || defined(__x86_64__)
  __asm__ volatile("fnstcw %0" : "=m"(word));
#endif
  return word;
}

void set_x87_control_word([[maybe_unused]] std::uint16_t word) {
#if defined(__i386__) || defined(__x86_64__)
  __asm__ volatile("fldcw %0" : : "m"(word));
#endif
}

void set_extended_precision() {
  // Bits 8-9 are the precision (11: 64 bits), bits 10-11 the rounding
  // (00: to nearest).
  constexpr std::uint16_t kPrecisionAndRounding = 0x0f00;
  constexpr std::uint16_t kExtendedToNearest = 0x0300;
  const auto others = static_cast<std::uint16_t>(x87_control_word() & ~kPrecisionAndRounding);
  set_x87_control_word(static_cast<std::uint16_t>(others | kExtendedToNearest));
}

bool long_double_rounds_as_scores_need() {
  // At 64 bits the unit in the last place of 1 is 2^-63. 1 + 3/4 of it
  // rounds up to the next number and 1 + 1/4 of it down to 1 only when
  // rounding to nearest; at 53 bits or fewer both come back as 1. The
  // operands are volatile so that the compiler cannot form the sums
  // itself, at its own precision.
  volatile long double one = 1.0L;
  volatile long double three_quarters_ulp = 0x3p-65L;
  volatile long double quarter_ulp = 0x1p-65L;
  const long double up = (one + three_quarters_ulp) - one;
  const long double down = (one + quarter_ulp) - one;
  return up == 0x1p-63L && down == 0.0L;
}

}  // namespace plexrank
