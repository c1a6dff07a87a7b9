#include "valuation/ship.h"

#include <gtest/gtest.h>

#include "test_util.h"
#include "valuation/weights.h"

namespace plexrank {
namespace {

using testing::example_ship;
using testing::example_tables;

score read_section(const std::vector<ship>& ships, const component_tables& t,
                   section_status* status = nullptr) {
  const testing::file_read r = testing::read_player_file(testing::result_file_of(ships, {}, {}), t);
  if (status != nullptr) *status = r.of<ship_section>().status;
  return r.entry;
}

TEST(ShipTest, WorkedExample) {
  const component_tables t = example_tables();
  // 3.558452025, as the worked example gives it, to the bit.
  EXPECT_EQ(ship_value(example_ship(), t), 0x1.c77b5b1fe146dp+1);
  EXPECT_TRUE(is_capital_ship(example_ship()));
  section_status status;
  const score s = read_section({example_ship()}, t, &status);
  EXPECT_EQ(status, section_status::ok);
  EXPECT_EQ(s.ship_score, 3);
  EXPECT_EQ(s.no_capital_ships, 1);
  EXPECT_EQ(s.no_freighters, 0);
}

TEST(ShipTest, ShipClasses) {
  struct {
    std::int16_t no_beams, fighter_bays, torp_launchers;
    bool capital;
  } cases[] = {
      {0, 0, 0, false}, {1, 0, 0, true},  {0, 1, 0, true},
      {0, 0, 1, true},  {-1, 0, 0, true}, {0, 0, -2, true},
  };
  for (const auto& c : cases) {
    ship s{};
    s.no_beams = c.no_beams;
    s.fighter_bays = c.fighter_bays;
    s.torp_launchers = c.torp_launchers;
    s.molyibnium = 500;  // cargo never makes a warship
    EXPECT_EQ(is_capital_ship(s), c.capital);
  }
}

TEST(ShipTest, AmmunitionIsTorpedoesOnlyWithLaunchers) {
  const component_tables t = example_tables();
  ship s{};
  s.ship_type = 1;
  s.engine_type = 1;
  const double bare = ship_value(s, t);
  s.fighters_torps = 10;
  // No launchers: fighters, even without fighter bays.
  EXPECT_DOUBLE_EQ(ship_value(s, t) - bare, 10 * fighter_weight);
  // A torpedo type without launchers still carries fighters.
  s.torp_type = 1;
  EXPECT_DOUBLE_EQ(ship_value(s, t) - bare, 10 * fighter_weight);
  // With launchers the same number are torpedoes at their torpedo cost.
  s.torp_launchers = 1;
  const double launcher = 8 * 0.005 + 4 * 0.01 + 2 * 0.005 + 1 * tritium_weight;
  EXPECT_NEAR(ship_value(s, t) - bare - launcher, 10 * torpedo_factor * 5 * mc_weight, 1e-12);
  EXPECT_EQ(ship_value(s, t), 0x1.c1c867422e78bp+0);  // 1.7570558, to the bit
}

TEST(ShipTest, ComponentsOutsideTheTablesAddNothingAndAreReported) {
  const component_tables t = example_tables();
  ship freighter{};
  freighter.ship_type = 1;
  freighter.engine_type = 1;
  const double hull_and_engines = ship_value(freighter, t);
  struct {
    const char* what;
    void (*damage)(ship*);
    double value;
  } cases[] = {
      {"hull 0 takes the engines with it", [](ship* s) { s->ship_type = 0; }, 0.0},
      {"hull 201", [](ship* s) { s->ship_type = 201; }, 0.0},
      {"engine 11", [](ship* s) { s->engine_type = 11; }, 0x1.057c5692b3cc4p+0},  // 1.0214285
      {"beam 0 with beams fitted", [](ship* s) { s->no_beams = 2; }, hull_and_engines},
      {"torpedo 13",
       [](ship* s) {
         s->torp_type = 13;
         s->torp_launchers = 1;
       },
       hull_and_engines},
      {"torpedo 13 without launchers", [](ship* s) { s->torp_type = 13; }, hull_and_engines},
      {"launchers without a torpedo type",
       [](ship* s) {
         s->torp_launchers = 4;
         s->fighters_torps = 9;
       },
       hull_and_engines},
  };
  for (const auto& c : cases) {
    ship s = freighter;
    c.damage(&s);
    EXPECT_FALSE(ship_components_valid(s)) << c.what;
    EXPECT_EQ(ship_value(s, t), c.value) << c.what;
    section_status status;
    read_section({s}, t, &status);
    EXPECT_EQ(status, section_status::bad_component) << c.what;
  }
  // Numbers that are not consulted need not be valid.
  ship unarmed = freighter;
  unarmed.beam_type = 99;
  unarmed.torp_type = 0;
  EXPECT_TRUE(ship_components_valid(unarmed));
}

TEST(ShipTest, DamageScalesWhatTheShipIsBuiltOfNotWhatItCarries) {
  const component_tables t = example_tables();
  ship s = example_ship();
  // Whole, 3.558452025; built of (steps 1 to 16 of the worked example)
  // 2.16999985, so half of that at 50 % damage, 2.4734521; only what it
  // carries at 100 % and beyond, 1.3884522. Each to the bit.
  const double whole = 0x1.c77b5b1fe146dp+1;
  const double half_built = 0x1.3c9a1412dc7b9p+1;
  const double carried = 0x1.63719a0baf60ap+0;
  struct {
    std::int16_t damage;
    double value;
  } cases[] = {
      {0, whole}, {-30, whole}, {50, half_built}, {100, carried}, {150, carried},
  };
  for (const auto& c : cases) {
    s.damage = c.damage;
    EXPECT_EQ(ship_value(s, t), c.value) << c.damage;
  }
}

TEST(ShipTest, ValuesAreSummedBeforeTheTruncation) {
  // Three freighters of about 0.6 each: 1.8, so 1, and never 3 x 0.
  component_tables t;
  ship s{};
  s.ship_type = 1;
  s.engine_type = 1;
  s.credits = 400;  // 400 x 0.005 x 0.3 = 0.6
  const score sc = read_section({s, s, s}, t);
  EXPECT_EQ(sc.ship_score, 1);
  EXPECT_EQ(sc.no_freighters, 3);
  EXPECT_EQ(sc.no_capital_ships, 0);
}

TEST(ShipTest, NegativeTotalsTruncateTowardZero) {
  component_tables t;
  ship s{};
  s.ship_type = 1;
  s.engine_type = 1;
  s.credits = -500;  // -0.75
  EXPECT_EQ(read_section({s}, t).ship_score, 0);
  s.credits = -1000;  // -1.5
  EXPECT_EQ(read_section({s, s}, t).ship_score, -3);
}

TEST(ShipTest, ExtendedPrecisionDecidesTheScore) {
  // Both ships are worth a whole number in decimal. The rule's extended
  // products give 15 and 10.999999999999998; products in double would give
  // 14.999999999999998 and 11, so the scores would be 14 and 11.
  struct {
    std::int16_t hull_cost, hull_moly, hull_dura, engines, eng_cost, eng_moly, eng_dura;
    std::int16_t moly, dura, neut, credits;
    std::int64_t score;
  } cases[] = {
      {769, 121, 202, 4, 184, 5, 18, 210, 373, 106, 1720, 15},
      {801, 146, 135, 2, 116, 6, 17, 295, 173, 470, 610, 10},
  };
  for (const auto& c : cases) {
    component_tables t;
    t.my_hull[0].cost = c.hull_cost;
    t.my_hull[0].molyibnium = c.hull_moly;
    t.my_hull[0].duranium = c.hull_dura;
    t.my_hull[0].engines = c.engines;
    t.my_engine[0].cost = c.eng_cost;
    t.my_engine[0].molyibnium = c.eng_moly;
    t.my_engine[0].duranium = c.eng_dura;
    ship s{};
    s.ship_type = 1;
    s.engine_type = 1;
    s.molyibnium = c.moly;
    s.duranium = c.dura;
    s.neutronium = c.neut;
    s.credits = c.credits;
    EXPECT_EQ(read_section({s}, t).ship_score, c.score) << c.hull_cost;
  }
}

TEST(ShipTest, LargeSectionsKeepTheirWholeScore) {
  // 32767 ships of 3.558452025 each: far beyond 16 bits, and positive.
  const std::vector<ship> ships(32767, example_ship());
  const score s = read_section(ships, example_tables());
  EXPECT_EQ(s.ship_score, 116599);  // 32767 x 3.558452025 = 116599.797...
  EXPECT_EQ(s.no_capital_ships, 32767);
}

}  // namespace
}  // namespace plexrank
