// soft_extended against this processor's x87 unit, fed records of the
// rule's shape: terms started from an integer field of 16, 32 or 64 bits,
// a weight, any double or any x87 register value, multiplied, divided and
// added to, then added to a running value stored as a double, and the
// damage step on that value. After every step the term and the running
// value must be the hardware's, bit for bit.
//
// Each step is one byte and its operand: the low three bits choose the
// step (start a term, multiply, divide, add to the term, add the term to
// the value, the damage step, the value from the operand, the term from
// the value), the high four bits the operand's kind.
#include <cfloat>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "valuation/soft_extended.h"
#include "valuation/weights.h"
#include "x87/x87_pair.h"

namespace {

using namespace plexrank;

static_assert(LDBL_MANT_DIG == 64, "the comparison needs x87's long double");

void check(bool ok) {
  if (!ok) std::abort();
}

class reader {
 public:
  reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool empty() const { return at_ == size_; }
  // The next n bytes, little-endian; zero past the end.
  std::uint64_t take(std::size_t n) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < n && at_ < size_; ++i) v |= std::uint64_t{data_[at_++]} << (8 * i);
    return v;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

using operand = x87::pair;
using x87::pair_of;
using x87::parts_of;

operand next_operand(reader& in, unsigned kind) {
  static const double kWeights[] = {
      mc_weight,         neutronium_weight, tritium_weight,   duranium_weight,
      molyibnium_weight, supplies_weight,   ship_cash_factor, mined_factor,
      ground_factor,     torpedo_factor,    fighter_weight,   mine_weight,
      factory_weight,    defense_weight,    starbase_weight,  base_defense_weight};
  switch (kind) {
    case 0:
    case 1:
    case 2:
    case 3: return pair_of(static_cast<std::int16_t>(in.take(2)));
    case 4:
    case 5: return pair_of(static_cast<std::int32_t>(in.take(4)));
    case 6: return pair_of(static_cast<std::int64_t>(in.take(8)));
    case 7:
    case 8:
    case 9: return pair_of(kWeights[in.take(1) % std::size(kWeights)]);
    case 10: return pair_of(stock_factor);
    case 11:
    case 12: {
      double x;
      const std::uint64_t bits = in.take(8);
      std::memcpy(&x, &bits, sizeof x);
      return pair_of(x);
    }
    default: {
      // Any valid register value: the leading bit set exactly when the
      // exponent field is not zero (no unnormals or pseudo-denormals).
      soft_extended::x87_parts p;
      p.significand = in.take(8);
      const auto top = static_cast<std::uint16_t>(in.take(2));
      p.negative = (top >> 15) != 0;
      p.exponent = top & 0x7FFF;
      const std::uint64_t lead = std::uint64_t{1} << 63;
      p.significand = p.exponent != 0 ? p.significand | lead : p.significand & ~lead;
      return x87::pair_of_parts(p);
    }
  }
}

std::uint64_t bits_of(double x) {
  std::uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  reader in(data, size);
  operand term = pair_of(0);
  double hard_value = 0, soft_value = 0;
  while (!in.empty()) {
    const auto step = static_cast<unsigned>(in.take(1));
    const operand x = next_operand(in, step >> 4);
    switch (step & 7) {
      case 0: term = x; break;
      case 1: term = {term.hard * x.hard, term.soft * x.soft}; break;
      case 2: term = {term.hard / x.hard, term.soft / x.soft}; break;
      case 3: term = {term.hard + x.hard, term.soft + x.soft}; break;
      case 4: {
        const double stored = static_cast<double>(soft_extended(soft_value) + term.soft);
        hard_value = static_cast<double>(static_cast<long double>(hard_value) + term.hard);
        soft_value = rounded_sum(soft_value, term.soft);
        check(bits_of(stored) == bits_of(soft_value));
        break;
      }
      case 5: {
        const auto keep = static_cast<int>(x.soft.to_x87().significand % 101);
        hard_value = static_cast<double>(static_cast<long double>(hard_value) * keep / 100);
        soft_value = static_cast<double>(soft_extended(soft_value) * soft_extended(keep) /
                                         soft_extended(100));
        break;
      }
      case 6:
        hard_value = static_cast<double>(x.hard);
        soft_value = static_cast<double>(x.soft);
        break;
      default: term = pair_of(soft_value); break;
    }
    check(parts_of(term.hard) == term.soft.to_x87());
    check(bits_of(hard_value) == bits_of(soft_value));
  }
  return 0;
}
