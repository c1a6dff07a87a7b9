// A generated result file cut at every length from 0 to its full size: each
// cut must value exactly the whole records it still holds, and a whole run
// over it must still write its bulletin.
#include <gtest/gtest.h>

#include <algorithm>
#include <span>

#include "driver/player_file.h"
#include "driver/run.h"
#include "gamegen/game_generator.h"
#include "gamegen/memory_game.h"
#include "test_util.h"
#include "valuation/arithmetic.h"
#include "valuation/planet.h"
#include "valuation/ship.h"
#include "valuation/starbase.h"
#include "valuation/weights.h"

namespace plexrank {
namespace {

// What a cut of `length` bytes must give, worked out from the records the
// generator wrote and where it put them.
struct expected_values {
  score entry;
  // True when the cut holds the whole field, so that reading it gives the file's own day or date
  // instead of none.
  bool day_replaced = false, date_replaced = false;
};

// The bytes are never parsed here: the records come from `g` and their positions from `layout`.
// The values come from the program's own value functions, so the test checks which records are
// counted, not what one record is worth.
expected_values expected_for(const gamegen::player_game& g, const gamegen::result_layout& layout,
                             const component_tables& tables, std::size_t length) {
  // Records of section k that the cut holds in full.
  auto whole = [&](std::size_t k, std::size_t record, std::size_t n) -> std::size_t {
    if (length < 4 * k + 4) return 0;  // its table entry is cut: position -1
    const std::size_t at = layout.offset[k];
    // Besides a cut count field, this rules out a `length` below `at + kCountSize`, for which the
    // unsigned subtraction below would wrap round and give all `n` records.
    if (length < at + kCountSize) return 0;
    // The division drops a record cut part way: 250 bytes left for records of 100 give 2. The cap
    // at `n` is needed because a longer cut also holds whatever follows the section.
    return std::min(n, (length - at - kCountSize) / record);
  };
  expected_values e;
  double ships = 0.0;
  for (std::size_t i = 0; i < whole(kShipsSection, kShipSize, g.ships.size()); ++i) {
    // The sum stays in double and is truncated once, after the loop. Scores are compared exactly,
    // so truncating each term could change the result.
    ships = add_term(ship_value(g.ships[i], tables), ships);
    ++(is_capital_ship(g.ships[i]) ? e.entry.no_capital_ships : e.entry.no_freighters);
  }
  e.entry.ship_score = truncate_score(ships);
  double planets = 0.0;
  for (std::size_t i = 0; i < whole(kPlanetsSection, kPlanetSize, g.planets.size()); ++i) {
    // A planet of empire 0 takes up a record, so it counts towards the whole ones, but adds
    // neither score nor planet.
    if (g.planets[i].empire == 0) continue;
    planets = add_term(planet_value(g.planets[i]), planets);
    ++e.entry.no_planets;
  }
  e.entry.planet_score = truncate_score(planets);
  const std::size_t bases = whole(kStarbasesSection, kStarbaseSize, g.starbases.size());
  // The sum starts from a term for the number of bases, to which each base then adds its own
  // value.
  double starbases = static_cast<double>(term(static_cast<std::int32_t>(bases), starbase_weight));
  for (std::size_t i = 0; i < bases; ++i)
    starbases = add_term(starbase_value(g.starbases[i], tables), starbases);
  e.entry.starbase_score = truncate_score(starbases);
  e.entry.no_starbases = static_cast<std::int32_t>(bases);
  // The two fields end at different bytes, so one cut can hold one of them and not the other.
  if (length >= 4 * kScoreSection + 4) {
    e.date_replaced = length >= layout.offset[kScoreSection] + kEventDateSize;
    e.day_replaced = length >= layout.offset[kScoreSection] + kScoreDayOffset + 2;
  }
  return e;
}

TEST(TruncationSweepTest, EveryCutValuesExactlyTheWholeRecordsItHolds) {
  const gamegen::reference_files refs = gamegen::generate_reference_files(5);
  const component_tables tables = gamegen::as_tables(refs);
  const gamegen::player_game g = gamegen::generate_player(5, 4, gamegen::game_size::demo, refs);
  const std::vector<std::uint8_t> full = gamegen::encode_result_file(g);
  const gamegen::result_layout layout = gamegen::layout_of(g);
  // The expected values rest on these offsets, so the layout must describe the same bytes.
  ASSERT_EQ(full.size(), layout.size);

  const date_text before{'b', 'e', 'f', 'o', 'r', 'e', 0, 0, 0, 0};
  std::size_t failures = 0;
  for (std::size_t length = 0; length <= full.size() && failures < 5; ++length) {
    // A copy of exactly `length` bytes, not a view of the full file, so that a read past the cut
    // cannot quietly find the real bytes.
    const std::vector<std::uint8_t> cut(full.begin(),
                                        full.begin() + static_cast<std::ptrdiff_t>(length));
    const memory_file f{std::span<const std::uint8_t>(cut)};
    const testing::file_read r = testing::read_player_file(f, tables);
    const score& entry = r.entry;
    const score_fields& fields = r.fields;
    const std::int16_t day = fields.game_day.value_or(std::int16_t{-1});
    const date_text date = fields.event_date.value_or(before);

    const expected_values e = expected_for(g, layout, tables, length);
    const bool same =
        entry.ship_score == e.entry.ship_score &&
        entry.no_capital_ships == e.entry.no_capital_ships &&
        entry.no_freighters == e.entry.no_freighters &&
        entry.planet_score == e.entry.planet_score && entry.no_planets == e.entry.no_planets &&
        entry.starbase_score == e.entry.starbase_score &&
        entry.no_starbases == e.entry.no_starbases && (day == g.game_day) == e.day_replaced &&
        (date == g.date) == e.date_replaced && (day == -1) != e.day_replaced &&
        (date == before) != e.date_replaced;
    if (!same) {
      ++failures;
      ADD_FAILURE() << "cut at " << length << ": ships " << entry.ship_score << "/"
                    << e.entry.ship_score << " planets " << entry.planet_score << "/"
                    << e.entry.planet_score << " bases " << entry.starbase_score << "/"
                    << e.entry.starbase_score;
    }
  }
}

// Only player 11's file is cut, and scores are not compared, just the exit status and the
// bulletin's line count.
TEST(TruncationSweepTest, AWholeRunOverEveryCutWritesItsBulletin) {
  gamegen::memory_game game;
  game.add_game(5, gamegen::game_size::demo, "/game/g/");
  const gamegen::reference_files refs = gamegen::generate_reference_files(5);
  const std::vector<std::uint8_t> full =
      gamegen::encode_result_file(gamegen::generate_player(5, 11, gamegen::game_size::demo, refs));
  std::FILE* null = std::fopen(plexrank::testing::kNullDevice, "w");
  const std::vector<std::string> args = plexrank::testing::with_test_jobs({"g"});
  std::vector<const char*> argv{"plexrank"};
  // The pointers refer to the strings in `args`, which must stay unchanged while the runs use
  // them.
  for (const std::string& a : args) argv.push_back(a.c_str());
  std::size_t failures = 0;
  for (std::size_t length = 0; length <= full.size() && failures < 5; ++length) {
    game.add("/game/g/player11.rst",
             std::vector<std::uint8_t>(full.begin(),
                                       full.begin() + static_cast<std::ptrdiff_t>(length)));
    const int status = run(static_cast<int>(argv.size()), argv.data(), null, null, game);
    const std::string* bulletin = game.written("/game/g/plexrank.blt");
    // The null test comes before the count, which reads through the pointer. A bulletin has 20
    // line ends whatever the cut.
    if (status != 0 || bulletin == nullptr ||
        std::count(bulletin->begin(), bulletin->end(), '\n') != 20) {
      ++failures;
      ADD_FAILURE() << "cut at " << length << ": exit " << status;
    }
  }
  std::fclose(null);
}

}  // namespace
}  // namespace plexrank
