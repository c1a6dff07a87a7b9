#include "valuation/planet.h"

#include <gtest/gtest.h>

#include "test_util.h"

namespace plexrank {
namespace {

using testing::example_planet;

score read_section(const std::vector<planet>& planets, section_status* status = nullptr) {
  const testing::file_read r =
      testing::read_player_file(testing::result_file_of({}, planets, {}), component_tables{});
  if (status != nullptr) *status = r.of<planet_section>().status;
  return r.entry;
}

TEST(PlanetTest, WorkedExample) {
  const planet p = example_planet();
  EXPECT_EQ(mines_needed(p.mines, 8, 5, 60, 9, 40, 10, 75, 12), 90);
  EXPECT_NEAR(planet_value(p), 13.0993156, 5e-8);

  // With an unowned record beside it: skipped, not counted.
  planet unowned = example_planet();
  unowned.empire = 0;
  const score s = read_section({p, unowned});
  EXPECT_EQ(s.no_planets, 1);
  EXPECT_EQ(s.planet_score, 13);
}

TEST(PlanetTest, DensityChoosesTheMineRate) {
  struct {
    std::int16_t density;
    std::int16_t result;
  } cases[] = {{12, 70}, {13, 21}, {70, 21}, {71, 7}, {0, 70}, {-4, 70}, {32767, 7}, {-32768, 70}};
  for (const auto& c : cases) EXPECT_EQ(mines_required(1000, 7, c.density), c.result) << c.density;
}

TEST(PlanetTest, MineAllowance) {
  struct {
    const char* what;
    std::int16_t mines;
    std::int32_t neut, trit, dura, moly;
    std::int16_t neut_den, trit_den, dura_den, moly_den;
    std::int16_t allowance;
  } cases[] = {
      {"nothing in the ground", 500, 0, 0, 0, 0, 50, 50, 50, 50, 0},
      {"no mines", 0, 100, 100, 100, 100, 50, 50, 50, 50, 0},
      {"negative mines", -20, 100, 100, 100, 100, 50, 50, 50, 50, 0},
      {"mines equal the deposit's number", 300, 100, 0, 0, 0, 50, 50, 50, 50, 300},
      {"all mines count", 100, 0, 0, 200, 0, 50, 50, 80, 50, 100},
      {"largest deposit caps", 500, 10, 20, 30, 5, 90, 90, 90, 12, 50},
      {"huge deposit, no mines", 0, 60000, 0, 0, 0, 10, 50, 50, 50, 0},
      {"huge deposit, some mines", 100, 40000, 0, 0, 0, 50, 50, 50, 50, 100},
      {"full 32-bit amount", 32767, 2147483647, 0, 0, 0, 5, 50, 50, 50, 32767},
      {"negative amounts never count", 100, -2147483647 - 1, -5, -5, -5, 5, 5, 5, 5, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(mines_needed(c.mines, c.neut, c.trit, c.dura, c.moly, c.neut_den, c.trit_den,
                           c.dura_den, c.moly_den),
              c.allowance)
        << c.what;
  }
}

TEST(PlanetTest, DepositNumberBelowInt16RangeClampsInsteadOfWrapping) {
  // -5000 at density 10 calls for -50000 mines, which would wrap to 15536.
  EXPECT_EQ(mines_required(100, -5000, 10), -32768);
  EXPECT_EQ(mines_required(100, -5, 10), -50);
}

TEST(PlanetTest, UnownedPlanetsAreNeitherValuedNorCounted) {
  planet p = example_planet();
  p.empire = 0;
  const score s = read_section({p, p, p});
  EXPECT_EQ(s.no_planets, 0);
  EXPECT_EQ(s.planet_score, 0);
  // Any other owner, whoever it names, is valued for this player.
  p.empire = -7;
  EXPECT_EQ(read_section({p}).no_planets, 1);
}

TEST(PlanetTest, ExtendedPrecisionDecidesTheScore) {
  // The weights' decimal values put this planet at exactly 60; the rule's
  // extended products land on 60 too, while double products would give
  // 59.999999999999993 and a score of 59.
  planet p{};
  p.empire = 1;
  p.neutronium_mined = 250;
  p.duranium_mined = 3276;
  p.molyibnium_mined = 1691;
  p.neutronium_ground = 2433;
  p.duranium_ground = 4302;
  p.molyibnium_ground = 960;
  p.credits = 8553;
  EXPECT_EQ(read_section({p}).planet_score, 60);
}

TEST(PlanetTest, SectionCutShortValuesTheWholeRecordsItHolds) {
  const planet p = example_planet();
  testing::bytes b = testing::result_file_of({}, {p, p, p}, {});
  // The planets section is followed by the starbases section; point that
  // past the end and cut the file inside the third planet.
  const std::size_t planets_at = 32 + 2 + 2;  // no ships, no sightings
  b.resize(planets_at + 2 + 2 * kPlanetSize + 40);
  const testing::file_read r = testing::read_player_file(b, component_tables{});
  EXPECT_EQ(r.of<planet_section>().status, section_status::cut_short);
  EXPECT_EQ(r.entry.no_planets, 2);
  EXPECT_EQ(r.entry.planet_score, 26);  // 2 x 13.0993156
}

}  // namespace
}  // namespace plexrank
