// x87_record: writes the x87 unit's results of the rule's operations, the
// data file that lets soft_extended be checked against the hardware on a
// processor without one (tests/recorded_x87_test.cc).
//
//   build/default/x87_record tests/data/x87_results.txt
//
// Built and run only where long double is x87's. The operands are those of
// tools/x87/x87_operands.h, the results the hardware's; rerun it when the
// operands change and commit the file with them. The format is given at
// the head of the file itself.
#include <cfloat>
#include <cinttypes>
#include <cstdio>
#include <string>

#include "x87/x87_operands.h"

namespace {

static_assert(LDBL_MANT_DIG == 64, "the results are recorded from x87's long double");

using x87::pair;
using x87::parts;

std::string hex(long double x) {
  const parts p = x87::parts_of(x);
  char text[24];
  std::snprintf(text, sizeof text, "%04X%016" PRIX64,
                static_cast<unsigned>(p.exponent | (p.negative ? 0x8000 : 0)), p.significand);
  return text;
}

std::string hex(double x) {
  char text[20];
  std::snprintf(text, sizeof text, "%016" PRIX64, std::bit_cast<std::uint64_t>(x));
  return text;
}

class recorder {
 public:
  explicit recorder(std::FILE* out) : out_(out) {}

  void conversion(std::int64_t n) {
    std::fprintf(out_, "i %" PRId64 " %s\n", n, hex(static_cast<long double>(n)).c_str());
  }
  void conversion(double x) {
    std::fprintf(out_, "f %s %s\n", hex(x).c_str(), hex(static_cast<long double>(x)).c_str());
  }

  void operations(const pair& a, const pair& b) {
    const volatile long double product = a.hard * b.hard;
    const volatile long double sum = a.hard + b.hard;
    const volatile long double quotient = a.hard / b.hard;
    const double running = static_cast<double>(a.hard);
    const double stored = static_cast<double>(static_cast<long double>(running) + b.hard);
    std::fprintf(out_, "p %s %s %s %s %s %s %s %s\n", hex(a.hard).c_str(), hex(b.hard).c_str(),
                 hex(product).c_str(), hex(sum).c_str(), hex(quotient).c_str(),
                 hex(running).c_str(), hex(static_cast<double>(sum)).c_str(), hex(stored).c_str());
  }

  // A record of the rule's shape: terms of one to six factors, each added
  // to the running value and stored, now and then the damage step.
  void record(x87::random_stream& r) {
    std::fputs("r", out_);
    double value = 0;
    for (int t = 0; t < 24; ++t) {
      pair factor = x87::rule_operand(r);
      long double term = factor.hard;
      std::fprintf(out_, " t %s", hex(factor.hard).c_str());
      for (std::uint64_t f = r.below(6); f > 0; --f) {
        factor = x87::rule_operand(r);
        term *= factor.hard;
        std::fprintf(out_, " %s", hex(factor.hard).c_str());
      }
      value = static_cast<double>(static_cast<long double>(value) + term);
      std::fprintf(out_, " = %s", hex(value).c_str());
      if (r.below(8) == 0) {
        const auto keep = static_cast<int>(r.below(101));
        value = static_cast<double>(static_cast<long double>(value) * keep / 100);
        std::fprintf(out_, " k %d = %s", keep, hex(value).c_str());
      }
    }
    std::fputs("\n", out_);
  }

 private:
  std::FILE* out_;
};

constexpr const char* kHead =
    "# The x87 unit's results of the rule's operations at 64-bit precision,\n"
    "# rounding to nearest, written by x87_record (tools/x87/record.cc) on an\n"
    "# x86 processor; soft_extended must give every one on every processor.\n"
    "# An x87 value is 20 hex digits, the sign and exponent field then the\n"
    "# significand; a double is the 16 hex digits of its bits.\n"
    "#   i N X                    the integer N (decimal) converted: X\n"
    "#   f D X                    the double D converted: X\n"
    "#   p A B P S Q DA DS R      A x B = P, A + B = S, A / B = Q; double(A) = DA,\n"
    "#                            double(S) = DS, double(DA + B) = R\n"
    "#   r t F... = V ... k K = V  a record: each term the product of its factors\n"
    "#                            F, added to the running value (from 0) and\n"
    "#                            stored as V; the damage step V x K / 100\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: x87_record FILE\n", stderr);
    return 2;
  }
  std::FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  std::fputs(kHead, out);
  recorder rec(out);
  x87::random_stream r(11);
  for (const std::int64_t n : x87::kEdgeCounts) rec.conversion(n);
  for (int i = 0; i < 200; ++i) {
    const std::uint64_t bits = r.next();
    rec.conversion(static_cast<std::int64_t>(bits >> r.below(64)));  // every width
  }
  for (const double w : x87::kWeights) rec.conversion(w);
  for (int i = 0; i < 1000; ++i) rec.conversion(std::bit_cast<double>(r.next()));
  for (const auto& [a, b] : x87::edge_pairs()) rec.operations(a, b);
  for (int i = 0; i < 600; ++i) {
    const x87::edge_sum e = x87::edge_sum_of(r);
    for (const pair& t : e.addends) rec.operations(x87::pair_of(e.v), t);
  }
  const struct {
    pair (*operand)(x87::random_stream&);
    int pairs;
  } streams[] = {{x87::rule_operand, 1500}, {x87::any_operand, 1200}, {x87::mixed_operand, 400}};
  for (const auto& s : streams) {
    for (int i = 0; i < s.pairs; ++i) {
      const pair a = s.operand(r);
      rec.operations(a, s.operand(r));
    }
  }
  for (int i = 0; i < 100; ++i) rec.record(r);
  if (std::fclose(out) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
