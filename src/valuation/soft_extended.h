// soft_extended: the rule's extended-precision arithmetic in integers, bit
// for bit what an x87 unit gives at its 64-bit precision, for processors
// whose long double is something else.
//
// A value is a sign, a 64-bit significand whose top bit is set and an
// exponent (value = significand x 2^(exponent - 63)), as an x87 register
// holds it; zero has significand 0. The operations are exactly those the
// rule uses, each with x87's result (the instruction beside each).
//
// soft_double (below) is a double's value kept unpacked, for a running
// value that the rule stores as a double after every term: rounded_sum(v,
// t) is double(soft_extended(v) + t) without the unpacking and packing.
//
// Each operation has a fast path, exact over the rule's operands, and a
// general exact path beside it: never a wrong answer, only a slower one
// (the domain: docs/design.md, "Extended precision in integers").
#ifndef PLEXRANK_VALUATION_SOFT_EXTENDED_H_
#define PLEXRANK_VALUATION_SOFT_EXTENDED_H_

#include <bit>
#include <concepts>
#include <cstdint>
#include <type_traits>

#include "valuation/int128.h"

// The operations are small and on the valuation's hottest path: inlined,
// a value lives in registers and constant operands fold.
#if defined(__GNUC__)
#define PLEXRANK_SOFT_INLINE [[gnu::always_inline]] inline
#else
#define PLEXRANK_SOFT_INLINE inline
#endif

namespace plexrank {

class soft_double;

class soft_extended {
 public:
  constexpr soft_extended() = default;  // +0

  // Any integer of at most 64 bits, exactly (fild).
  template <std::integral I>
  PLEXRANK_SOFT_INLINE explicit constexpr soft_extended(I n) {
    auto magnitude = static_cast<std::uint64_t>(n);
    if constexpr (std::is_signed_v<I>) {
      neg_ = n < 0;
      magnitude = neg_ ? 0 - magnitude : magnitude;
    }
    // Without a branch on zero, whose sig_ comes out 0 either way.
    const int zeros = std::countl_zero(magnitude | 1);
    sig_ = magnitude << zeros;
    exp_ = magnitude != 0 ? 63 - zeros : kZeroExp;
  }

  // Any double, exactly (fld).
  PLEXRANK_SOFT_INLINE explicit soft_extended(double x) {
    const auto bits = std::bit_cast<std::uint64_t>(x);
    const auto field = static_cast<std::uint32_t>(bits >> 52) & 0x7FF;
    neg_ = (bits >> 63) != 0;
    if (field - 1 < 0x7FE) [[likely]] {
      sig_ = (bits << 11) | kTop;
      exp_ = static_cast<std::int32_t>(field) - 1023;
    } else if ((bits << 1) != 0) {
      *this = from_double_slow(bits);  // subnormal, infinite or NaN
    }
  }

  // Any float, exactly (fld).
  PLEXRANK_SOFT_INLINE explicit soft_extended(float x) : soft_extended(static_cast<double>(x)) {}

  // Rounded to double, to nearest, ties to even (fst): so a sum stored as a
  // double is rounded twice, first to 64 bits and then to 53, as the
  // hardware does.
  PLEXRANK_SOFT_INLINE explicit operator double() const {
    if (static_cast<std::uint32_t>(exp_ - kMinDouble) <=
        static_cast<std::uint32_t>(kMaxDouble - kMinDouble)) [[likely]] {
      const std::uint64_t mantissa = sig_ >> 11;
      // Up when the 11 bits below are over half, or half and the last odd;
      // in integers, as whether to round up is as likely as not.
      const std::uint64_t up = ((sig_ >> 10) & 1) & ((mantissa & 1) | ((sig_ & 0x3FF) != 0));
      // The implicit bit carries into the exponent, as does a round up to
      // 2^53, and past 2^1024 that gives infinity's pattern.
      const std::uint64_t magnitude =
          (static_cast<std::uint64_t>(exp_ + 1022) << 52) + mantissa + up;
      return std::bit_cast<double>(magnitude | (static_cast<std::uint64_t>(neg_) << 63));
    }
    if (sig_ == 0) return neg_ ? -0.0 : 0.0;
    return to_double_slow(*this);
  }

  // The exact product rounded once to a 64-bit significand, to nearest,
  // ties to even (fmul).
  PLEXRANK_SOFT_INLINE friend soft_extended operator*(soft_extended a, soft_extended b) {
    // A constant power of two (the stock factor 0.5) only moves the
    // exponent; the compiler sees that where the factor is known.
    if (__builtin_constant_p(b.sig_) && b.sig_ == kTop && normal(b.exp_) && normal(a.exp_) &&
        normal(a.exp_ + b.exp_)) {
      return soft_extended(a.neg_ != b.neg_, a.exp_ + b.exp_, a.sig_);
    }
    const uint128 p = static_cast<uint128>(a.sig_) * b.sig_;
    auto hi = static_cast<std::uint64_t>(p >> 64);
    auto lo = static_cast<std::uint64_t>(p);
    const std::int32_t sum = a.exp_ + b.exp_;
    const std::uint64_t top = hi >> 63;  // else the product's top bit is one place lower
    normalize_by(top ^ 1, &hi, &lo);
    const bool negative = a.neg_ != b.neg_;
    if (hi == 0) {  // a zero factor
      if (sum < kZeroExp / 2) return zero(negative);
      return multiply_slow(a.sig_, a.exp_, a.neg_, b.sig_, b.exp_, b.neg_);
    }
    std::int32_t e = sum + static_cast<std::int32_t>(top);
    round_to_64(&hi, lo, &e);
    if (!normal(e)) [[unlikely]] {
      return multiply_slow(a.sig_, a.exp_, a.neg_, b.sig_, b.exp_, b.neg_);
    }
    return soft_extended(negative, e, hi);
  }

  // The exact quotient rounded as the product is (fdiv).
  PLEXRANK_SOFT_INLINE friend soft_extended operator/(soft_extended a, soft_extended b) {
    if (!normal(a.exp_) || !normal(b.exp_) || (b.sig_ & 0xFFFFFFFF) != 0) [[unlikely]] {
      return divide_slow(a, b);
    }
    // a.sig x 2^64 / m in 32-bit digits: each step divides less than m x 2^32.
    const std::uint64_t m = b.sig_ >> 32;
    const std::uint64_t digits[4] = {a.sig_ >> 32, a.sig_ & 0xFFFFFFFF, 0, 0};
    uint128 q = 0;
    std::uint64_t r = 0;
    for (const std::uint64_t digit : digits) {
      const std::uint64_t current = (r << 32) | digit;
      q = (q << 32) | (current / m);
      r = current % m;
    }
    const int zeros = std::countl_zero(static_cast<std::uint64_t>(q >> 64));  // 31 or 32
    q <<= zeros;
    std::int32_t e = a.exp_ - b.exp_ + 31 - zeros;
    auto hi = static_cast<std::uint64_t>(q >> 64);
    round_to_64(&hi, static_cast<std::uint64_t>(q) | (r != 0 ? 1 : 0), &e);
    if (!normal(e)) [[unlikely]] {
      return divide_slow(a, b);
    }
    return soft_extended(a.neg_ != b.neg_, e, hi);
  }

  // The exact sum rounded as the product is; x + (-x) is +0, and -0 + -0
  // is -0 (fadd).
  PLEXRANK_SOFT_INLINE friend soft_extended operator+(soft_extended a, soft_extended b) {
    // The larger magnitude first, chosen in integers: which one it is
    // varies from term to term, and a branch on it would often be wrong.
    const bool swap = (a.exp_ < b.exp_) | ((a.exp_ == b.exp_) & (a.sig_ < b.sig_));
    const std::uint64_t mask = 0 - static_cast<std::uint64_t>(swap);
    const std::uint64_t big_sig = (b.sig_ & mask) | (a.sig_ & ~mask);
    const std::uint64_t small_sig = (a.sig_ & mask) | (b.sig_ & ~mask);
    const auto exp_mask = static_cast<std::uint32_t>(mask);
    const auto a_exp = static_cast<std::uint32_t>(a.exp_),
               b_exp = static_cast<std::uint32_t>(b.exp_);
    const auto big_exp = static_cast<std::int32_t>((b_exp & exp_mask) | (a_exp & ~exp_mask));
    const auto apart =
        static_cast<std::uint32_t>(big_exp) - ((a_exp & exp_mask) | (b_exp & ~exp_mask));
    const bool big_neg = (b.neg_ & swap) | (a.neg_ & !swap);
    if (apart > 63 || !normal(big_exp)) [[unlikely]] {
      if (small_sig == 0 && big_exp != kSpecialExp) {  // x + 0 is x
        return big_sig != 0 ? soft_extended(big_neg, big_exp, big_sig) : zero(a.neg_ && b.neg_);
      }
      return add_slow(a, b);
    }
    // Both within 63 places: the exact sum, big x 2^63 + small x 2^(63 -
    // apart), fits in 128 bits, hi and lo.
    const std::uint64_t big_lo = big_sig << 63, small_lo = small_sig << (63 - apart);
    std::uint64_t hi, lo;
    std::int32_t e;
    if (a.neg_ == b.neg_) [[likely]] {
      lo = big_lo + small_lo;
      hi = (big_sig >> 1) + ((small_sig >> 1) >> apart) + (lo < big_lo ? 1 : 0);
      const std::uint64_t carry = hi >> 63;
      normalize_by(carry ^ 1, &hi, &lo);
      e = big_exp + static_cast<std::int32_t>(carry);
    } else {
      lo = big_lo - small_lo;
      hi = (big_sig >> 1) - ((small_sig >> 1) >> apart) - (big_lo < small_lo ? 1 : 0);
      if ((hi | lo) == 0) return soft_extended();  // exact cancellation gives +0
      const int zeros = hi != 0 ? std::countl_zero(hi) : 64 + std::countl_zero(lo);
      const uint128 sum = ((static_cast<uint128>(hi) << 64) | lo) << zeros;
      hi = static_cast<std::uint64_t>(sum >> 64);
      lo = static_cast<std::uint64_t>(sum);
      e = big_exp + 1 - zeros;
    }
    round_to_64(&hi, lo, &e);
    if (!normal(e)) [[unlikely]] {
      return add_slow(a, b);
    }
    return soft_extended(big_neg, e, hi);
  }

  PLEXRANK_SOFT_INLINE soft_extended& operator*=(soft_extended b) { return *this = *this * b; }

  // The value in x87's register format: the sign, the biased 15-bit
  // exponent (0 for zero and denormals, 0x7FFF for infinities and NaNs) and
  // the 64-bit significand with its explicit leading bit. from_x87 takes
  // any valid encoding (no unnormals); the comparisons with the hardware
  // use both.
  struct x87_parts {
    bool negative = false;
    std::uint16_t exponent = 0;
    std::uint64_t significand = 0;
    friend bool operator==(const x87_parts&, const x87_parts&) = default;
  };
  x87_parts to_x87() const;
  static soft_extended from_x87(x87_parts parts);

 private:
  static constexpr std::uint64_t kTop = std::uint64_t{1} << 63;
  static constexpr std::int32_t kZeroExp = -(1 << 24);  // below any value
  static constexpr std::int32_t kSpecialExp = 1 << 26;  // infinity and NaN
  static constexpr std::int32_t kMinNormal = -16382, kMaxNormal = 16383;
  static constexpr std::int32_t kMinDouble = -1022, kMaxDouble = 1023;

  constexpr soft_extended(bool negative, std::int32_t exponent, std::uint64_t significand)
      : sig_(significand), exp_(exponent), neg_(negative) {}
  static constexpr soft_extended zero(bool negative) { return {negative, kZeroExp, 0}; }

  static constexpr bool normal(std::int32_t e) {
    return static_cast<std::uint32_t>(e - kMinNormal) <=
           static_cast<std::uint32_t>(kMaxNormal - kMinNormal);
  }

  // (hi, lo) shifted left by `by`, 0 or 1.
  PLEXRANK_SOFT_INLINE static constexpr void normalize_by(std::uint64_t by, std::uint64_t* hi,
                                                          std::uint64_t* lo) {
    *hi = (*hi << by) | ((*lo >> 63) & by);
    *lo <<= by;
  }

  // hi (top bit set) and the bits below it, lo, rounded to hi's 64 bits,
  // in integers rather than branches: rounding up is as likely as not.
  PLEXRANK_SOFT_INLINE static constexpr void round_to_64(std::uint64_t* hi, std::uint64_t lo,
                                                         std::int32_t* e) {
    const std::uint64_t up = (lo >> 63) & ((*hi & 1) | ((lo << 1) != 0 ? 1 : 0));
    const std::uint64_t rounded = *hi + up;
    const std::uint64_t carry = rounded == 0 ? 1 : 0;  // all ones rounded up: 2^64
    *hi = rounded | (carry << 63);
    *e += static_cast<std::int32_t>(carry);
  }

  friend class soft_double;
  friend soft_double rounded_sum(soft_double acc, soft_extended t);
  struct slow;  // the general path's helpers (soft_extended.cc)
  static soft_extended from_double_slow(std::uint64_t bits);
  static double to_double_slow(const soft_extended& a);
  static soft_extended divide_slow(const soft_extended& a, const soft_extended& b);
  static soft_extended add_slow(const soft_extended& a, const soft_extended& b);
  // The operands of the hottest paths' exits field by field, in six
  // registers: passed whole, the caller packs or stores them on every term
  // before it knows whether it leaves.
  static soft_extended multiply_slow(std::uint64_t a_sig, std::int32_t a_exp, bool a_neg,
                                     std::uint64_t b_sig, std::int32_t b_exp, bool b_neg);
  // double(v + t) for any v and t, as soft_double's general path.
  static double sum_slow(std::uint64_t v_sig, std::int32_t v_exp, bool v_neg, std::uint64_t t_sig,
                         std::int32_t t_exp, bool t_neg);

  std::uint64_t sig_ = 0;
  std::int32_t exp_ = kZeroExp;
  bool neg_ = false;
};

// A double's value held as soft_extended holds a value, unpacked: the
// running value of a chain of terms, which the rule rounds to double after
// every term. Kept so between the terms, a sum needs no unpacking of the
// value it adds to nor packing of its result, and the bits are those of the
// double, whose significand fills the top 53 of the 64 bits (the low 11 are
// zero); the conversions both ways are exact.
class soft_double {
 public:
  constexpr soft_double() = default;  // +0
  PLEXRANK_SOFT_INLINE explicit soft_double(double x) : v_(x) {}

  PLEXRANK_SOFT_INLINE explicit operator double() const {
    if (in_double_range(v_.exp_)) [[likely]] {  // normal: the significand's top 53 bits
      // The implicit bit carries into the exponent.
      const std::uint64_t magnitude =
          (static_cast<std::uint64_t>(v_.exp_ + 1022) << 52) + (v_.sig_ >> 11);
      return std::bit_cast<double>(magnitude | (static_cast<std::uint64_t>(v_.neg_) << 63));
    }
    return static_cast<double>(v_);  // zero, subnormal, infinite or NaN
  }

  // double(soft_extended(double(v)) + t), kept unpacked: the exact sum
  // rounded to 64 bits and then to 53. The rule's common case, v a normal
  // double and t of v's sign, no larger in exponent and at most 63 places
  // below (95 % of the large game's sums; most of the others are a
  // record's first term, added to zero), is worked here in integers; any
  // other goes through operator+ and the conversions.
  //
  // Why the common case is exact. v's significand, big (64 bits, top set),
  // and t's, small, shifted `apart` (0 to 63) places down make the sum
  // big x 2^64 + small x 2^(64 - apart): (carry, hi, lo) in 129 bits, with
  // nothing lost. Its 64-bit significand, sig, is hi, or carry:hi shifted
  // one place when the sum reached the next power of two (its exponent
  // then one more); the bit below sig and whether any bit below that is
  // set decide its rounding to 64 bits, to nearest, ties to even, as x87's
  // fadd does: sig + up. The 53-bit rounding of sig + up, as x87's fst
  // makes it, keeps kept = sig >> 11 and looks at the 11 bits below, plus
  // up: 0 to 2^11. At 2^11 (all ones rounded up) the result is kept + 1,
  // with nothing left below. Under it, kept goes up when those bits are
  // over 2^10, or are 2^10 with kept odd. In both cases that is
  // below + up + odd > 2^10, which bit 11 of below + up + odd + (2^10 - 1)
  // tells, the sum being under 2^12. Both operands have the same sign, so
  // nothing cancels; the sum's exponent is at least v's, so only overflow
  // leaves double's normal range, and that goes the general way. The
  // result has its top bit set and its low 11 bits zero, as soft_double's
  // from a double, so a value kept unpacked is the one the rule stores.
  PLEXRANK_SOFT_INLINE friend soft_double rounded_sum(soft_double acc, soft_extended t) {
    const soft_extended& v = acc.v_;
    const auto apart = static_cast<std::uint32_t>(v.exp_ - t.exp_);
    // With v normal and t at most 63 places below it, t is normal too.
    const bool common = in_double_range(v.exp_) && apart <= 63 && v.neg_ == t.neg_;
    if (!common) [[unlikely]] {
      return soft_double(soft_extended::sum_slow(v.sig_, v.exp_, v.neg_, t.sig_, t.exp_, t.neg_));
    }
    const std::uint64_t big = v.sig_, small = t.sig_;
    const std::uint64_t lo = (small << (63 - apart)) << 1;
    const std::uint64_t hi = big + (small >> apart);
    const bool carry = hi < big;
    // The 64-bit significand, the bit below it and whether any below that
    // is set.
    const std::uint64_t sig = carry ? (hi >> 1) | soft_extended::kTop : hi;
    const std::uint64_t half = carry ? hi & 1 : lo >> 63;
    const std::uint64_t rest = (carry ? lo : lo << 1) != 0 ? 1 : 0;
    // Rounded to 64 bits, then to 53 (above).
    const std::uint64_t up = half & (rest | (sig & 1));
    const std::uint64_t kept = sig >> 11;
    // 2^52 to 2^53; 2^53 is the next power of two, its top bit one higher.
    const std::uint64_t m = kept + (((sig & 0x7FF) + up + (kept & 1) + 0x3FF) >> 11);
    const auto over = static_cast<std::int32_t>(m >> 53);
    const std::int32_t e = v.exp_ + (carry ? 1 : 0) + over;
    if (e > soft_extended::kMaxDouble) [[unlikely]] {  // never below: e is at least v's
      return soft_double(soft_extended::sum_slow(v.sig_, v.exp_, v.neg_, t.sig_, t.exp_, t.neg_));
    }
    soft_double r;
    r.v_ = soft_extended(v.neg_, e, m << (11 - over));
    return r;
  }

 private:
  static constexpr bool in_double_range(std::int32_t e) {
    return static_cast<std::uint32_t>(e - soft_extended::kMinDouble) <=
           static_cast<std::uint32_t>(soft_extended::kMaxDouble - soft_extended::kMinDouble);
  }

  soft_extended v_;
};

// double(soft_extended(v) + t) in one step, for a running value v stored
// as a double.
PLEXRANK_SOFT_INLINE double rounded_sum(double v, soft_extended t) {
  return static_cast<double>(rounded_sum(soft_double(v), t));
}

}  // namespace plexrank

#undef PLEXRANK_SOFT_INLINE

#endif  // PLEXRANK_VALUATION_SOFT_EXTENDED_H_
