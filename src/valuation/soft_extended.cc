// The general path of soft_extended: every finite, infinite and NaN
// operand, with x87's results at 64-bit precision and its masked-exception
// responses. An exact result (a 128-bit significand and whether any bit
// below it is set) is rounded once to the destination's precision, with
// gradual underflow below its smallest normal exponent and infinity above
// its largest; invalid operations give the x87 default NaN (negative,
// significand 0xC000000000000000); of two NaNs the one with the larger
// significand is kept, the positive one when the two are equal.
#include "valuation/soft_extended.h"

#include <bit>
#include <cstdint>

namespace plexrank {

struct soft_extended::slow {
  using u128 = uint128;

  // sig * 2^(exp - 127), sig's top bit set; sticky: a nonzero tail below.
  struct exact {
    bool negative;
    std::int32_t exp;
    u128 sig;
    bool sticky;
  };

  static bool is_nan(soft_extended a) { return a.exp_ == kSpecialExp && a.sig_ != kTop; }
  static bool is_infinite(soft_extended a) { return a.exp_ == kSpecialExp && a.sig_ == kTop; }
  static soft_extended infinity(bool negative) { return {negative, kSpecialExp, kTop}; }
  static soft_extended default_nan() { return {true, kSpecialExp, kTop | (kTop >> 1)}; }

  // The NaN an operation on a NaN gives, quietened.
  static soft_extended nan_of(soft_extended a, soft_extended b) {
    soft_extended n = b;
    if (!is_nan(b) || (is_nan(a) && (a.sig_ > b.sig_ || (a.sig_ == b.sig_ && !a.neg_)))) n = a;
    n.sig_ |= kTop >> 1;
    return n;
  }

  // x rounded to `bits` significant bits, exponents min_exp to max_exp.
  static soft_extended round(exact x, int bits, std::int32_t min_exp, std::int32_t max_exp) {
    const u128 half = u128{1} << 127;
    std::int64_t keep = bits;
    if (x.exp < min_exp) keep -= static_cast<std::int64_t>(min_exp) - x.exp;
    u128 kept = 0;
    bool up = false;
    if (keep >= 1) {
      kept = x.sig >> (128 - keep);
      const u128 rest = x.sig << keep;
      up = rest > half || (rest == half && (x.sticky || (kept & 1) != 0));
    } else if (keep == 0) {
      up = x.sig > half || (x.sig == half && x.sticky);
    }
    kept += up ? 1 : 0;
    if (kept == 0) return zero(x.negative);
    std::int64_t unit = x.exp - keep + 1;  // the value of kept's last place
    if ((kept >> 64) != 0) {               // rounded up to 2^64
      kept >>= 1;
      ++unit;
    }
    const auto k = static_cast<std::uint64_t>(kept);
    const int zeros = std::countl_zero(k);
    const std::int64_t e = unit + 63 - zeros;
    if (e > max_exp) return infinity(x.negative);
    return {x.negative, static_cast<std::int32_t>(e), k << zeros};
  }

  static soft_extended to_extended(exact x) { return round(x, 64, kMinNormal, kMaxNormal); }

  // sig (nonzero) normalized, with its value's exponent.
  static exact normalized(bool negative, std::int64_t top_exp, u128 sig, bool sticky) {
    const auto high = static_cast<std::uint64_t>(sig >> 64);
    const int zeros =
        high != 0 ? std::countl_zero(high) : 64 + std::countl_zero(static_cast<std::uint64_t>(sig));
    return {negative, static_cast<std::int32_t>(top_exp - zeros), sig << zeros, sticky};
  }
};

soft_extended soft_extended::from_double_slow(std::uint64_t bits) {
  const bool negative = (bits >> 63) != 0;
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  if (((bits >> 52) & 0x7FF) == 0x7FF) {
    if (fraction == 0) return slow::infinity(negative);
    return {negative, kSpecialExp, kTop | (kTop >> 1) | (fraction << 11)};  // quietened
  }
  if (fraction == 0) return zero(negative);
  const int zeros = std::countl_zero(fraction);  // a subnormal: fraction x 2^-1074
  return {negative, 63 - zeros - 1074, fraction << zeros};
}

double soft_extended::to_double_slow(const soft_extended& a) {
  const std::uint64_t sign = static_cast<std::uint64_t>(a.neg_) << 63;
  const std::uint64_t all_ones = std::uint64_t{0x7FF} << 52;
  if (slow::is_infinite(a)) return std::bit_cast<double>(sign | all_ones);
  if (slow::is_nan(a)) {  // quietened, the payload's top bits kept
    const std::uint64_t fraction = (a.sig_ >> 11) & ((std::uint64_t{1} << 52) - 1);
    return std::bit_cast<double>(sign | all_ones | (std::uint64_t{1} << 51) | fraction);
  }
  if (a.sig_ == 0) return std::bit_cast<double>(sign);
  const soft_extended r = slow::round(
      {a.neg_, a.exp_, static_cast<slow::u128>(a.sig_) << 64, false}, 53, kMinDouble, kMaxDouble);
  if (r.exp_ == kSpecialExp) return std::bit_cast<double>(sign | all_ones);
  if (r.sig_ == 0) return std::bit_cast<double>(sign);
  if (r.exp_ >= kMinDouble) {
    const std::uint64_t field = static_cast<std::uint64_t>(r.exp_ + 1023) << 52;
    return std::bit_cast<double>(sign | field | ((r.sig_ >> 11) & ((std::uint64_t{1} << 52) - 1)));
  }
  return std::bit_cast<double>(sign | (r.sig_ >> (11 + kMinDouble - r.exp_)));  // subnormal
}

soft_extended soft_extended::multiply_slow(std::uint64_t a_sig, std::int32_t a_exp, bool a_neg,
                                           std::uint64_t b_sig, std::int32_t b_exp, bool b_neg) {
  const soft_extended a(a_neg, a_exp, a_sig), b(b_neg, b_exp, b_sig);
  if (slow::is_nan(a) || slow::is_nan(b)) return slow::nan_of(a, b);
  const bool negative = a.neg_ != b.neg_;
  if (slow::is_infinite(a) || slow::is_infinite(b)) {
    return a.sig_ == 0 || b.sig_ == 0 ? slow::default_nan() : slow::infinity(negative);
  }
  if (a.sig_ == 0 || b.sig_ == 0) return zero(negative);
  const slow::u128 p = static_cast<slow::u128>(a.sig_) * b.sig_;
  return slow::to_extended(
      slow::normalized(negative, static_cast<std::int64_t>(a.exp_) + b.exp_ + 1, p, false));
}

soft_extended soft_extended::divide_slow(const soft_extended& a, const soft_extended& b) {
  if (slow::is_nan(a) || slow::is_nan(b)) return slow::nan_of(a, b);
  const bool negative = a.neg_ != b.neg_;
  if (slow::is_infinite(a))
    return slow::is_infinite(b) ? slow::default_nan() : slow::infinity(negative);
  if (slow::is_infinite(b)) return zero(negative);
  if (b.sig_ == 0) return a.sig_ == 0 ? slow::default_nan() : slow::infinity(negative);
  if (a.sig_ == 0) return zero(negative);
  // q = a.sig x 2^64 / b.sig has 64 or 65 bits; 63 more from the remainder.
  const slow::u128 numerator = static_cast<slow::u128>(a.sig_) << 64;
  const slow::u128 q = numerator / b.sig_;
  const slow::u128 r = numerator % b.sig_;
  const slow::u128 more = (r << 63) / b.sig_;
  const bool sticky = (r << 63) % b.sig_ != 0;
  // (q << 63 | more) is a.sig / b.sig x 2^127.
  return slow::to_extended(slow::normalized(negative, static_cast<std::int64_t>(a.exp_) - b.exp_,
                                            (q << 63) | more, sticky));
}

soft_extended soft_extended::add_slow(const soft_extended& a, const soft_extended& b) {
  if (slow::is_nan(a) || slow::is_nan(b)) return slow::nan_of(a, b);
  if (slow::is_infinite(a) || slow::is_infinite(b)) {
    if (slow::is_infinite(a) && slow::is_infinite(b) && a.neg_ != b.neg_)
      return slow::default_nan();
    return slow::is_infinite(a) ? a : b;
  }
  if (a.sig_ == 0) return b.sig_ != 0 ? b : zero(a.neg_ && b.neg_);
  if (b.sig_ == 0) return a;
  const bool swap = a.exp_ < b.exp_ || (a.exp_ == b.exp_ && a.sig_ < b.sig_);
  const soft_extended big = swap ? b : a;
  const soft_extended small = swap ? a : b;
  const std::int64_t apart = static_cast<std::int64_t>(big.exp_) - small.exp_;
  // Bits of the smaller operand shifted out only mark the tail nonzero;
  // with them at least 62 places below the result's last, that decides
  // the rounding as the exact tail would.
  slow::u128 s_bits = 0;
  bool sticky = true;
  if (apart < 128) {
    const slow::u128 shifted = static_cast<slow::u128>(small.sig_) << 63;
    s_bits = shifted >> apart;
    sticky = (s_bits << apart) != shifted;
  }
  const slow::u128 b_bits = static_cast<slow::u128>(big.sig_) << 63;
  const slow::u128 sum = a.neg_ == b.neg_ ? b_bits + (s_bits | (sticky ? 1 : 0))
                                          : b_bits - (s_bits | (sticky ? 1 : 0));
  if (sum == 0) return soft_extended();
  return slow::to_extended(
      slow::normalized(big.neg_, static_cast<std::int64_t>(big.exp_) + 1, sum, sticky));
}

double soft_extended::sum_slow(std::uint64_t v_sig, std::int32_t v_exp, bool v_neg,
                               std::uint64_t t_sig, std::int32_t t_exp, bool t_neg) {
  return static_cast<double>(soft_extended(v_neg, v_exp, v_sig) +
                             soft_extended(t_neg, t_exp, t_sig));
}

soft_extended::x87_parts soft_extended::to_x87() const {
  if (exp_ == kSpecialExp) return {neg_, 0x7FFF, sig_};
  if (sig_ == 0) return {neg_, 0, 0};
  if (exp_ >= kMinNormal) return {neg_, static_cast<std::uint16_t>(exp_ + 16383), sig_};
  return {neg_, 0, sig_ >> (kMinNormal - exp_)};  // a denormal
}

soft_extended soft_extended::from_x87(x87_parts parts) {
  if (parts.exponent == 0x7FFF) return {parts.negative, kSpecialExp, parts.significand};
  if (parts.exponent != 0) return {parts.negative, parts.exponent - 16383, parts.significand};
  if (parts.significand == 0) return zero(parts.negative);
  const int zeros = std::countl_zero(parts.significand);
  return {parts.negative, kMinNormal - zeros, parts.significand << zeros};
}

}  // namespace plexrank
