/*
 * These tests fix what a starbase is worth and how a starbase section of a result file turns into
 * a count and a score. Some call the valuation directly and compare the exact double; the others
 * encode starbases into a file image and read it back, which adds a fixed part of about 11.3714257
 * for each starbase and truncates the sum to a whole number. Two tests damage the encoded bytes
 * first, to pin down what a short or nonsensical section yields.
 */
#include "valuation/starbase.h"

#include <gtest/gtest.h>

#include "test_util.h"
#include "valuation/weights.h"

namespace plexrank {
namespace {

score read_section(const std::vector<starbase>& bases, const component_tables& t,
                   section_status* status = nullptr) {
  const testing::file_read r = testing::read_player_file(testing::result_file_of({}, {}, bases), t);
  if (status != nullptr) *status = r.of<starbase_section>().status;
  return r.entry;
}

// The sum is 100 x (1 + 2 + ... + (tech - 1)), or 50 x tech x (tech - 1): tech 5 gives 50 x 5 x 4
// = 1000. Levels of 1 and below cost nothing, and the last case needs more than 32 bits.
TEST(StarbaseTest, TechUpgradeSums) {
  struct {
    std::int16_t tech;
    std::int64_t sum;
  } cases[] = {{-5, 0},
               {0, 0},
               {1, 0},
               {2, 100},
               {3, 300},
               {4, 600},
               {5, 1000},
               {10, 4500},
               {26, 32500},
               {27, 35100},
               {32767, 53682176100}};
  for (const auto& c : cases) EXPECT_EQ(tech_upgrade(c.tech), c.sum) << c.tech;
}

// The tables stay empty because this starbase stores no parts. Its engine tech 5 and weapon tech 3
// cost 1000 + 300, which at 0.005 each make 6.5 of the value; defense and fighters make the rest.
TEST(StarbaseTest, WorkedExampleOne) {
  const starbase b = testing::example_starbase();
  const component_tables t;
  EXPECT_NEAR(starbase_value(b, t), 22.828571, 5e-7);
  const score s = read_section({b}, t);
  EXPECT_EQ(s.no_starbases, 1);
  EXPECT_EQ(s.starbase_score, 34);  // 11.3714257 + 22.828571 = 34.1999967
}

TEST(StarbaseTest, WorkedExampleTwo) {
  component_tables t;
  t.my_engine[0].cost = 10;
  t.my_engine[0].tritium = 5;
  t.my_engine[0].duranium = 3;
  t.my_engine[0].molyibnium = 2;
  t.my_torp[0].torp_cost = 5;
  starbase b{};
  b.engine[0] = 2;
  b.torps[0] = 10;
  EXPECT_NEAR(starbase_value(b, t), 0.12348210625, 5e-12);
  EXPECT_EQ(read_section({b}, t).starbase_score, 11);  // 11.49490780625
}

TEST(StarbaseTest, EmptyStarbasesAreWorthTheFixedPartEach) {
  const component_tables t;
  struct {
    std::size_t bases;
    std::int64_t score;
  } cases[] = {{0, 0}, {1, 11}, {3, 34}};  // 3 x 11.3714257 = 34.1142771
  for (const auto& c : cases) {
    const score s = read_section(std::vector<starbase>(c.bases), t);
    EXPECT_EQ(s.no_starbases, static_cast<std::int32_t>(c.bases));
    EXPECT_EQ(s.starbase_score, c.score);
  }
}

TEST(StarbaseTest, StorageIsPricedByItsOwnTableEntry) {
  component_tables t;
  // Launcher and torpedo prices differ a thousandfold and change with the index, so a price taken
  // from the wrong field or the wrong entry changes the result.
  for (std::size_t i = 0; i < kTorps; ++i) {
    t.my_torp[i].cost = static_cast<std::int16_t>(1000 * (i + 1));  // a launcher
    t.my_torp[i].torp_cost = static_cast<std::int16_t>(i + 1);      // a torpedo
  }
  starbase b{};
  b.torp_launcher[2] = 1;  // torpedo 3: launcher cost 3000 x 0.005 x 0.5
  EXPECT_NEAR(starbase_value(b, t), 7.5, 1e-12);
  b = starbase{};
  b.torps[2] = 1;  // torpedo 3: one torpedo at torp_cost 3
  EXPECT_NEAR(starbase_value(b, t), torpedo_factor * 3 * mc_weight * 0.5, 1e-15);
}

TEST(StarbaseTest, NegativeStorageAndStoredHullsAddNothing) {
  component_tables t;
  t.my_engine[0].cost = 100;
  t.my_beam[0].cost = 100;
  starbase b{};
  // Engine 1 and beam 1 have a price, so a negative count that was multiplied through would pull
  // the value below zero.
  b.engine.fill(-3);
  b.beam.fill(-1);
  b.torps.fill(-32768);
  b.hull.fill(500);
  b.damage = 99;
  b.build_hull = 5;
  EXPECT_EQ(starbase_value(b, t), 0.0);
  EXPECT_EQ(read_section({b}, t).starbase_score, 11);  // the fixed part alone, read from a file
}

TEST(StarbaseTest, ValuesAreSummedBeforeTheTruncation) {
  starbase b{};
  b.engine_tech = 2;                                                       // 0.5 each
  EXPECT_EQ(read_section({b, b}, component_tables{}).starbase_score, 23);  // 23.7428514
}

TEST(StarbaseTest, ExtendedPrecisionDecidesTheScore) {
  // The decimal weights put this base at exactly 533; the rule gives 533,
  // products in double would give a total just below 533 and 532.
  component_tables t;
  // The tritium adds up to 97696, more than one 16-bit field can hold, so it is spread over four
  // engines with one of each in storage.
  t.my_engine[0].cost = 243;
  t.my_engine[0].tritium = 30000;
  t.my_engine[1].tritium = 30000;
  t.my_engine[2].tritium = 30000;
  t.my_engine[3].tritium = 7696;
  starbase b{};
  b.fighters = 250;
  b.defense = 250;
  b.engine_tech = 2;
  b.torpedo_tech = 10;
  b.hull_tech = b.weapon_tech = 1;
  b.engine[0] = b.engine[1] = b.engine[2] = b.engine[3] = 1;
  EXPECT_EQ(read_section({b}, t).starbase_score, 533);
}

TEST(StarbaseTest, CutShortSectionCountsAndPricesOnlyWholeRecords) {
  starbase b{};
  b.engine_tech = 2;
  testing::bytes file = testing::result_file_of({}, {}, {b, b, b});
  const std::size_t bases_at = 32 + 2 + 2 + 2;  // no ships, sightings, planets
  // What is left is the count, which still says 3, one whole record and 100 bytes of the second.
  file.resize(bases_at + 2 + kStarbaseSize + 100);
  const testing::file_read r = testing::read_player_file(file, component_tables{});
  EXPECT_EQ(r.of<starbase_section>().status, section_status::cut_short);
  EXPECT_EQ(r.entry.no_starbases, 1);
  EXPECT_EQ(r.entry.starbase_score, 11);  // 11.3714257 + 0.5
}

TEST(StarbaseTest, NegativeCountHoldsNoStarbases) {
  testing::bytes file = testing::result_file_of({}, {}, {});
  const std::size_t bases_at = 32 + 2 + 2 + 2;
  testing::put16(&file, bases_at, -1);
  const testing::file_read r = testing::read_player_file(file, component_tables{});
  EXPECT_EQ(r.of<starbase_section>().status, section_status::negative_count);
  EXPECT_EQ(r.entry.no_starbases, 0);
  EXPECT_EQ(r.entry.starbase_score, 0);
}

}  // namespace
}  // namespace plexrank
