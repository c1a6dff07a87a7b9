// A value held both in the processor's long double and in soft_extended,
// for the test and the fuzz target that compare the two bit for bit. The
// register format read from and written to a long double's bytes is x87's
// (64-bit significand, then the sign and the 15-bit exponent field, little
// endian); it means something only where long double is x87's.
#ifndef X87_X87_PAIR_H_
#define X87_X87_PAIR_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "valuation/soft_extended.h"

namespace x87 {

using plexrank::soft_extended;

struct pair {
  long double hard;
  soft_extended soft;
};

// x converted to both: any integer, float or double.
template <typename T>
pair pair_of(T x) {
  return {static_cast<long double>(x), soft_extended(x)};
}

// Room for the register's ten bytes even where long double has eight.
inline constexpr std::size_t kBytes = sizeof(long double) < 10 ? 10 : sizeof(long double);

inline soft_extended::x87_parts parts_of(long double x) {
  unsigned char bytes[kBytes] = {};
  std::memcpy(bytes, &x, sizeof x);
  soft_extended::x87_parts p;
  std::memcpy(&p.significand, bytes, 8);
  std::uint16_t top = 0;
  std::memcpy(&top, bytes + 8, 2);
  p.negative = (top >> 15) != 0;
  p.exponent = top & 0x7FFF;
  return p;
}

inline long double long_double_of(soft_extended::x87_parts p) {
  unsigned char bytes[kBytes] = {};
  std::memcpy(bytes, &p.significand, 8);
  const auto top = static_cast<std::uint16_t>(p.exponent | (p.negative ? 0x8000 : 0));
  std::memcpy(bytes + 8, &top, 2);
  long double x;
  std::memcpy(&x, bytes, sizeof x);
  return x;
}

// The same register value in both.
inline pair pair_of_parts(soft_extended::x87_parts p) {
  return {long_double_of(p), soft_extended::from_x87(p)};
}

}  // namespace x87

#endif  // X87_X87_PAIR_H_
