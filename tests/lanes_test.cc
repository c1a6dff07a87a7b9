#include "valuation/lanes.h"

#include <gtest/gtest.h>

#include <bit>
#include <vector>

#include "gamegen/game_generator.h"
#include "test_util.h"
#include "valuation/planet.h"
#include "valuation/ship.h"
#include "valuation/starbase.h"
#include "valuation/weights.h"

namespace plexrank {
namespace {

struct pair_record {
  double a, b;
};

// value = (0 + a * 3) + b * 0.1, in the rule's arithmetic.
template <std::size_t K>
void value_pairs(lane_values<pair_record, K>& v) {
  v.add([](const pair_record& r) { return term(r.a, 3.0); });
  v.add([](const pair_record& r) { return term(r.b, 0.1); });
}

TEST(LanesTest, TotalIsBitForBitTheOneAtATimeTotalForEveryTail) {
  // Magnitudes far apart make every sum round, so a record valued in the
  // wrong lane, added out of order, twice or not at all changes the bits.
  std::vector<pair_record> records;
  for (int i = 0; i < 23; ++i) records.push_back({i % 3 == 0 ? 1e15 + i : 0.37 * i, 7.0 / (i + 1)});
  for (std::size_t n = 0; n <= records.size(); ++n) {
    double want = 0.5;
    for (std::size_t i = 0; i < n; ++i) {
      const double value =
          add_term(add_term(0.0, term(records[i].a, 3.0)), term(records[i].b, 0.1));
      want = add_term(value, want);
    }
    auto value = [](auto& v) { value_pairs(v); };
    double total = 0.5;
    auto sum = [&total](double v) { total = add_term(v, total); };
    lane_feed<pair_record, decltype(value), decltype(sum)> feed(value, sum);
    for (std::size_t i = 0; i < n; ++i) feed.add(records[i]);
    feed.finish();
    EXPECT_EQ(std::bit_cast<std::uint64_t>(total), std::bit_cast<std::uint64_t>(want))
        << n << " records";
  }
}

// Whole sections of a large generated player (every term of every kind in
// use, counts that are no multiple of the lane count) score what valuing
// their records one at a time gives.
TEST(LanesTest, SectionScoresMatchOneAtATimeValuation) {
  const auto refs = gamegen::generate_reference_files(3);
  const component_tables tables = gamegen::as_tables(refs);
  auto g = gamegen::generate_player(3, 2, gamegen::game_size::large, refs);
  g.ships.resize(4001);
  g.planets.resize(3998);
  g.starbases.resize(2003);
  const testing::file_read r =
      testing::read_player_file(testing::result_file_of(g.ships, g.planets, g.starbases), tables);
  EXPECT_EQ(r.of<ship_section>().status, section_status::ok);
  EXPECT_EQ(r.of<planet_section>().status, section_status::ok);
  EXPECT_EQ(r.of<starbase_section>().status, section_status::ok);
  const score& got = r.entry;

  double ships = 0.0, planets = 0.0;
  for (const ship& s : g.ships) ships = add_term(ship_value(s, tables), ships);
  for (const planet& p : g.planets) planets = add_term(planet_value(p), planets);
  double bases = static_cast<double>(term(2003, starbase_weight));
  for (const starbase& b : g.starbases) bases = add_term(starbase_value(b, tables), bases);
  EXPECT_EQ(got.ship_score, truncate_score(ships));
  EXPECT_EQ(got.planet_score, truncate_score(planets));
  EXPECT_EQ(got.starbase_score, truncate_score(bases));
  EXPECT_EQ(got.no_capital_ships + got.no_freighters, 4001);
  EXPECT_EQ(got.no_planets, 3998);
  EXPECT_EQ(got.no_starbases, 2003);
}

}  // namespace
}  // namespace plexrank
