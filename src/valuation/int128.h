// 128-bit integers, uint128 and int128: the compiler's own where it has
// them (g++ and clang on 64-bit targets), and elsewhere (32-bit ARM and
// x86, MSVC) a pair of 64-bit halves that gives the same bits from every
// operation: conversions from and to the built-in integers (sign-extended
// from a signed one, truncated to one), + - * / % (quotients toward zero),
// unary minus, shifts by 0 to 127 places (>> of an int128 keeps the sign),
// & | ^ ~, ++ and the comparisons. Arithmetic wraps modulo 2^128, as it
// does for the built-in unsigned type; as there, dividing by zero and the
// signed overflows are the caller's to avoid.
//
// PLEXRANK_PORTABLE_INT128 forces the pair where the compiler has the
// built-in type, so that a 64-bit x86 build checks it against the x87
// unit and the pinned scores; the pair is int128_detail::integer, which
// tests compare with the built-in type wherever there is one.
#ifndef PLEXRANK_VALUATION_INT128_H_
#define PLEXRANK_VALUATION_INT128_H_

#include <bit>
#include <compare>
#include <concepts>
#include <cstdint>
#include <type_traits>

namespace plexrank {

namespace int128_detail {

// The 128-bit product of two 64-bit numbers from four 32-bit products,
// which a 32-bit processor has as one instruction each.
constexpr void multiply(std::uint64_t a, std::uint64_t b, std::uint64_t* hi, std::uint64_t* lo) {
  const std::uint64_t a0 = static_cast<std::uint32_t>(a), a1 = a >> 32;
  const std::uint64_t b0 = static_cast<std::uint32_t>(b), b1 = b >> 32;
  const std::uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
  const std::uint64_t middle = (p00 >> 32) + static_cast<std::uint32_t>(p01) +
                               static_cast<std::uint32_t>(p10);  // at most 3 x (2^32 - 1)
  *lo = (middle << 32) | static_cast<std::uint32_t>(p00);
  *hi = p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32);
}

template <bool Signed>
class integer {
 public:
  constexpr integer() = default;
  template <std::integral I>
  constexpr integer(I n)  // NOLINT: converts implicitly, as the built-in type does
      : hi_(high_of(n)), lo_(static_cast<std::uint64_t>(n)) {}
  template <std::integral I>
  explicit constexpr operator I() const {
    return static_cast<I>(lo_);
  }
  explicit constexpr operator bool() const { return (hi_ | lo_) != 0; }

  friend constexpr integer operator+(integer a, integer b) {
    const std::uint64_t lo = a.lo_ + b.lo_;
    return {a.hi_ + b.hi_ + (lo < a.lo_ ? 1 : 0), lo};
  }
  friend constexpr integer operator-(integer a, integer b) {
    return {a.hi_ - b.hi_ - (a.lo_ < b.lo_ ? 1 : 0), a.lo_ - b.lo_};
  }
  friend constexpr integer operator-(integer a) { return integer() - a; }
  friend constexpr integer operator*(integer a, integer b) {
    std::uint64_t hi = 0, lo = 0;
    multiply(a.lo_, b.lo_, &hi, &lo);
    return {hi + a.hi_ * b.lo_ + a.lo_ * b.hi_, lo};
  }
  friend constexpr integer operator/(integer a, integer b) { return divide(a, b).quotient; }
  friend constexpr integer operator%(integer a, integer b) { return divide(a, b).remainder; }

  friend constexpr integer operator&(integer a, integer b) {
    return {a.hi_ & b.hi_, a.lo_ & b.lo_};
  }
  friend constexpr integer operator|(integer a, integer b) {
    return {a.hi_ | b.hi_, a.lo_ | b.lo_};
  }
  friend constexpr integer operator^(integer a, integer b) {
    return {a.hi_ ^ b.hi_, a.lo_ ^ b.lo_};
  }
  friend constexpr integer operator~(integer a) { return {~a.hi_, ~a.lo_}; }

  template <std::integral N>
  friend constexpr integer operator<<(integer a, N places) {
    const auto n = static_cast<unsigned>(places);
    if (n == 0) return a;
    if (n >= 64) return {a.lo_ << (n - 64), 0};
    return {(a.hi_ << n) | (a.lo_ >> (64 - n)), a.lo_ << n};
  }
  template <std::integral N>
  friend constexpr integer operator>>(integer a, N places) {
    const auto n = static_cast<unsigned>(places);
    // The bits shifted in: copies of the sign for an int128, zeros else.
    const std::uint64_t fill = Signed && (a.hi_ >> 63) != 0 ? ~std::uint64_t{0} : 0;
    if (n == 0) return a;
    if (n >= 64) {
      const std::uint64_t lo = n == 64 ? a.hi_ : (a.hi_ >> (n - 64)) | (fill << (128 - n));
      return {fill, lo};
    }
    return {(a.hi_ >> n) | (fill << (64 - n)), (a.lo_ >> n) | (a.hi_ << (64 - n))};
  }

  friend constexpr bool operator==(integer a, integer b) = default;
  friend constexpr std::strong_ordering operator<=>(integer a, integer b) {
    if (a.hi_ != b.hi_) {
      if constexpr (Signed) {
        return static_cast<std::int64_t>(a.hi_) <=> static_cast<std::int64_t>(b.hi_);
      } else {
        return a.hi_ <=> b.hi_;
      }
    }
    return a.lo_ <=> b.lo_;
  }

  constexpr integer& operator+=(integer b) { return *this = *this + b; }
  constexpr integer& operator-=(integer b) { return *this = *this - b; }
  constexpr integer& operator*=(integer b) { return *this = *this * b; }
  constexpr integer& operator/=(integer b) { return *this = *this / b; }
  constexpr integer& operator%=(integer b) { return *this = *this % b; }
  constexpr integer& operator|=(integer b) { return *this = *this | b; }
  constexpr integer& operator&=(integer b) { return *this = *this & b; }
  template <std::integral N>
  constexpr integer& operator<<=(N places) {
    return *this = *this << places;
  }
  template <std::integral N>
  constexpr integer& operator>>=(N places) {
    return *this = *this >> places;
  }
  constexpr integer& operator++() { return *this += 1; }
  constexpr integer& operator--() { return *this -= 1; }
  constexpr integer operator++(int) {
    const integer before = *this;
    ++*this;
    return before;
  }
  constexpr integer operator--(int) {
    const integer before = *this;
    --*this;
    return before;
  }

 private:
  constexpr integer(std::uint64_t hi, std::uint64_t lo) : hi_(hi), lo_(lo) {}

  template <std::integral I>
  static constexpr std::uint64_t high_of(I n) {
    if constexpr (std::is_signed_v<I>) {
      return n < 0 ? ~std::uint64_t{0} : 0;
    } else {
      return 0;
    }
  }

  struct division {
    integer quotient, remainder;
  };

  // Unsigned: a quotient of 64-bit numbers as it is, else one bit at a time
  // from the dividend's highest set bit. Signed: the magnitudes', the
  // quotient's sign that of the two signs, the remainder's the dividend's.
  static constexpr division divide(integer a, integer b) {
    if constexpr (Signed) {
      const bool a_negative = (a.hi_ >> 63) != 0, b_negative = (b.hi_ >> 63) != 0;
      const auto magnitude = [](integer x, bool negative) {
        const integer m = negative ? -x : x;
        return integer<false>(m.hi_, m.lo_);
      };
      const auto d = integer<false>::divide(magnitude(a, a_negative), magnitude(b, b_negative));
      const integer q(d.quotient.hi_, d.quotient.lo_), r(d.remainder.hi_, d.remainder.lo_);
      return {a_negative != b_negative ? -q : q, a_negative ? -r : r};
    } else {
      if ((a.hi_ | b.hi_) == 0) return {a.lo_ / b.lo_, a.lo_ % b.lo_};
      integer q, r;
      const int top = a.hi_ != 0 ? 127 - std::countl_zero(a.hi_) : 63 - std::countl_zero(a.lo_);
      for (int bit = top; bit >= 0; --bit) {
        // r < b, so 2r + 1 may pass 2^128 only when b's top bit is set.
        const bool over = (r.hi_ >> 63) != 0;
        r = (r << 1) | ((a >> bit).lo_ & 1);
        if (over || r >= b) {
          r -= b;
          q.lo_ |= bit < 64 ? std::uint64_t{1} << bit : 0;
          q.hi_ |= bit >= 64 ? std::uint64_t{1} << (bit - 64) : 0;
        }
      }
      return {q, r};
    }
  }

  template <bool>
  friend class integer;

  std::uint64_t hi_ = 0, lo_ = 0;
};

}  // namespace int128_detail

#if defined(__SIZEOF_INT128__) && !defined(PLEXRANK_PORTABLE_INT128)
__extension__ typedef unsigned __int128 uint128;
__extension__ typedef __int128 int128;
#else
using uint128 = int128_detail::integer<false>;
using int128 = int128_detail::integer<true>;
#endif

}  // namespace plexrank

#endif  // PLEXRANK_VALUATION_INT128_H_
