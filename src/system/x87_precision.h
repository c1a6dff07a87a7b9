// The precision and rounding of the processor's x87 unit, which the
// arithmetic of scores depends on.
//
// Scores are formed in `extended`, which is long double with its 64-bit
// significand where the processor has one: on x86 the x87 unit, whose
// control word sets, per thread, how many significand bits every result
// keeps and how it rounds. The rule is exact only at 64 bits, rounding to
// nearest. Linux starts every thread so, and so does MinGW's std::thread,
// but a thread that Windows' CreateThread or _beginthreadex starts keeps 53
// bits (control word 0x027f), and a library may change the word; nothing
// fails, the scores are just wrong. So every thread that values records
// sets the word before it starts, and a run checks once, before it values
// anything, that the arithmetic is what scores need.
//
// On a processor without an x87 unit the setting does nothing: there long
// double is what the compiler makes of it, and the check tests that.
#ifndef PLEXRANK_SYSTEM_X87_PRECISION_H_
#define PLEXRANK_SYSTEM_X87_PRECISION_H_

#include <cstdint>
#include <limits>
#include <type_traits>

namespace plexrank {

#if defined(__i386__) || defined(__x86_64__)
inline constexpr bool kHasX87 = true;
#else
inline constexpr bool kHasX87 = false;
#endif

// The calling thread's x87 control word; 0 where there is no x87 unit.
std::uint16_t x87_control_word();
// Sets the calling thread's x87 control word; does nothing where there is
// no x87 unit.
void set_x87_control_word(std::uint16_t word);

// 64-bit precision and rounding to nearest on the calling thread, the
// exception masks left as they are.
void set_extended_precision();

// Whether long double, on the calling thread, keeps 64 significand bits
// and rounds to nearest: two sums whose results differ at any other
// precision or rounding.
bool long_double_rounds_as_scores_need();

// Whether `Extended`, the type scores are formed in, behaves as the rule
// needs on the calling thread. Only a long double with a 64-bit
// significand depends on the processor's state; another type (double, or a
// type done in software) holds by itself.
template <typename Extended>
bool extended_arithmetic_holds() {
  if constexpr (std::is_same_v<Extended, long double> &&
                std::numeric_limits<long double>::digits == 64) {
    return long_double_rounds_as_scores_need();
  } else {
    return true;
  }
}

}  // namespace plexrank

#endif  // PLEXRANK_SYSTEM_X87_PRECISION_H_
