// soft_extended against the x87 unit's results recorded in
// tests/data/x87_results.txt (written by x87_record, tools/x87/record.cc):
// conversions, the products, sums, quotients and stored sums of operand
// pairs at the rule's edges and at random, in and outside its domain, and
// whole records. The check needs no x87 unit, so it runs on every
// processor; where long double is x87's the hardware must give the file's
// results as well, which keeps the file true.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <type_traits>

#include "valuation/soft_extended.h"
#include "x87/x87_pair.h"

namespace plexrank {
namespace {

using parts = soft_extended::x87_parts;

parts parse_x87(const std::string& text) {
  const std::uint64_t top = std::stoull(text.substr(0, 4), nullptr, 16);
  return {(top & 0x8000) != 0, static_cast<std::uint16_t>(top & 0x7FFF),
          std::stoull(text.substr(4), nullptr, 16)};
}

std::uint64_t parse_bits(const std::string& text) {
  return std::stoull(text, nullptr, 16);
}

// The operations in T, soft_extended or the hardware's long double.
template <typename T>
struct arithmetic {
  static T of(const parts& p) {
    if constexpr (std::is_same_v<T, soft_extended>) {
      return soft_extended::from_x87(p);
    } else {
      return x87::long_double_of(p);
    }
  }
  static parts parts_of(T x) {
    if constexpr (std::is_same_v<T, soft_extended>) {
      return x.to_x87();
    } else {
      return x87::parts_of(x);
    }
  }
  static std::uint64_t stored(T x) { return std::bit_cast<std::uint64_t>(static_cast<double>(x)); }
  static double sum_stored(double v, T t) {
    if constexpr (std::is_same_v<T, soft_extended>) {
      return rounded_sum(v, t);
    } else {
      return static_cast<double>(static_cast<long double>(v) + t);
    }
  }
};

struct tally {
  int lines = 0, checks = 0, wrong = 0;
};

// Checks one line of the file; every wrong result is a failure naming the
// line and what was wrong.
template <typename T>
void check_line(const std::string& line, int number, tally* t) {
  using a = arithmetic<T>;
  std::istringstream in(line);
  std::string kind;
  in >> kind;
  auto expect = [&](bool same, const char* what) {
    ++t->checks;
    if (same) return;
    if (++t->wrong <= 10) ADD_FAILURE() << "line " << number << ": " << what << ":\n" << line;
  };
  if (kind == "i" || kind == "f") {
    std::string source, x;
    in >> source >> x;
    const T value = kind == "i" ? T(static_cast<std::int64_t>(std::stoll(source)))
                                : T(std::bit_cast<double>(parse_bits(source)));
    expect(a::parts_of(value) == parse_x87(x), "conversion");
  } else if (kind == "p") {
    std::string f[8];
    for (auto& field : f) in >> field;
    const T x = a::of(parse_x87(f[0])), y = a::of(parse_x87(f[1]));
    expect(a::parts_of(x * y) == parse_x87(f[2]), "product");
    expect(a::parts_of(x + y) == parse_x87(f[3]), "sum");
    expect(a::parts_of(x / y) == parse_x87(f[4]), "quotient");
    expect(a::stored(x) == parse_bits(f[5]), "double of the first operand");
    expect(a::stored(x + y) == parse_bits(f[6]), "stored sum");
    const double running = std::bit_cast<double>(parse_bits(f[5]));
    expect(std::bit_cast<std::uint64_t>(a::sum_stored(running, y)) == parse_bits(f[7]),
           "sum stored in one step");
  } else if (kind == "r") {
    double value = 0;
    std::string token;
    in >> token;
    while (in) {
      if (token == "t") {
        in >> token;
        T term = a::of(parse_x87(token));
        while (in >> token && token != "=") term = term * a::of(parse_x87(token));
        value = a::sum_stored(value, term);
      } else {  // k
        int keep = 0;
        in >> keep >> token;
        value = static_cast<double>(T(value) * T(keep) / T(100));
      }
      in >> token;
      expect(std::bit_cast<std::uint64_t>(value) == parse_bits(token), "record's stored value");
      if (std::bit_cast<std::uint64_t>(value) != parse_bits(token)) return;
      in >> token;
    }
  } else {
    ADD_FAILURE() << "line " << number << ": unknown kind of line:\n" << line;
    return;
  }
  ++t->lines;
}

template <typename T>
tally check_file() {
  std::ifstream file(PLEXRANK_X87_RESULTS);
  EXPECT_TRUE(file) << "cannot read " << PLEXRANK_X87_RESULTS;
  tally t;
  std::string line;
  for (int number = 1; std::getline(file, line); ++number) {
    if (!line.empty() && line[0] != '#') check_line<T>(line, number, &t);
  }
  return t;
}

TEST(RecordedX87Test, SoftExtendedGivesTheRecordedResults) {
  const tally t = check_file<soft_extended>();
  EXPECT_EQ(t.wrong, 0) << "of " << t.checks << " results";
  EXPECT_GT(t.lines, 8000) << "the file is not all there";
}

TEST(RecordedX87Test, TheHardwareGivesTheRecordedResults) {
  if (LDBL_MANT_DIG != 64) GTEST_SKIP() << "long double is not x87 here";
  const tally t = check_file<long double>();
  EXPECT_EQ(t.wrong, 0) << "of " << t.checks << " results";
}

}  // namespace
}  // namespace plexrank
