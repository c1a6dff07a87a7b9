// Scores that must be the same on every processor and in either
// arithmetic (x87's long double or soft_extended): the bulletins of
// generated games and the value of every record of a large generated
// player, pinned from the x87 build as digests of their bytes. The soft
// and aarch64 builds run the same tests, so they give the hardware's
// results on whole games, not only on single operations.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "driver/run.h"
#include "gamegen/game_generator.h"
#include "gamegen/memory_game.h"
#include "test_util.h"
#include "valuation/planet.h"
#include "valuation/ship.h"
#include "valuation/starbase.h"

namespace plexrank {
namespace {

class digest {
 public:
  void add(std::uint64_t bits) {
    for (int i = 0; i < 8; ++i) add_byte(static_cast<unsigned char>(bits >> (8 * i)));
  }
  void add(const std::string& text) {
    for (const char c : text) add_byte(static_cast<unsigned char>(c));
  }
  std::uint64_t value() const { return value_; }

 private:
  void add_byte(unsigned char b) { value_ = (value_ ^ b) * 0x100000001B3; }
  std::uint64_t value_ = 0xCBF29CE484222325;  // FNV-1a
};

std::string bulletin_of(gamegen::memory_game& game, std::vector<const char*> argv) {
  std::FILE* null = std::fopen(plexrank::testing::kNullDevice, "w");
  const int status = run(static_cast<int>(argv.size()), argv.data(), null, null, game);
  std::fclose(null);
  EXPECT_EQ(status, 0);
  const std::string* bulletin = game.written("/game/g/plexrank.blt");
  return bulletin != nullptr ? *bulletin : std::string();
}

TEST(PinnedScoresTest, GeneratedGamesGiveThePinnedBulletins) {
  struct {
    std::uint64_t seed;
    gamegen::game_size size;
    std::uint64_t plain, breakdown;
  } cases[] = {
      {2, gamegen::game_size::demo, 0x479EB6CD9F8B72C9, 0xCF6A37C302F1DC11},
      {3, gamegen::game_size::demo, 0x3FAE97A60737C179, 0x7FB9AFA5723C7C78},
      {4, gamegen::game_size::demo, 0xD5F1EFFCE935CDA9, 0x0145A43D6C1F0D29},
      {11, gamegen::game_size::demo, 0xD66B3DE0A9A439EF, 0xF4EBD86E0045292B},
  };
  for (const auto& c : cases) {
    gamegen::memory_game game;
    game.add_game(c.seed, c.size, "/game/g/");
    digest plain, breakdown;
    const std::string plain_bulletin = bulletin_of(game, {"plexrank", "g"});
    const std::string breakdown_bulletin = bulletin_of(game, {"plexrank", "--breakdown", "g"});
    plain.add(plain_bulletin);
    breakdown.add(breakdown_bulletin);
    EXPECT_EQ(plain.value(), c.plain) << "seed " << c.seed << ":\n" << plain_bulletin;
    EXPECT_EQ(breakdown.value(), c.breakdown) << "seed " << c.seed << ":\n" << breakdown_bulletin;
  }
}

// Generated precision games, whose ships and planets are valued at the
// rounding edges: a store that did not round, a product or sum rounded
// once or at another precision, moves a total across a whole number and
// changes a score. Their bulletins, both layouts, and JSON standings, as
// digests of their bytes over kPrecisionGames games; tools/precision-games
// compares the programs of several builds on the same games.
constexpr std::uint64_t kPrecisionGames = 100;

TEST(PinnedScoresTest, GeneratedPrecisionGamesGiveThePinnedOutputs) {
  digest plain, json, breakdown;
  for (std::uint64_t seed = 1; seed <= kPrecisionGames; ++seed) {
    gamegen::memory_game game;
    game.add_game(seed, gamegen::game_size::precision, "/game/g/");
    plain.add(bulletin_of(game, {"plexrank", "--json", "g"}));
    const std::string* standings = game.written("/game/g/plexrank.json");
    ASSERT_NE(standings, nullptr);
    json.add(*standings);
    breakdown.add(bulletin_of(game, {"plexrank", "--breakdown", "g"}));
  }
  EXPECT_EQ(plain.value(), 0xC5007B776E49A353u);
  EXPECT_EQ(json.value(), 0x0BE3B22C32A3BB6Eu);
  EXPECT_EQ(breakdown.value(), 0x0DDF5746F21EC37Eu);
}

// Every ship, planet and starbase of a large player: every term of every
// kind, fields up to their limits, damage, cargo and full storage.
TEST(PinnedScoresTest, EveryRecordOfALargePlayerHasItsPinnedValue) {
  const gamegen::reference_files refs = gamegen::generate_reference_files(3);
  const component_tables tables = gamegen::as_tables(refs);
  const gamegen::player_game g = gamegen::generate_player(3, 2, gamegen::game_size::large, refs);
  digest ships, planets, starbases;
  for (const ship& s : g.ships) ships.add(std::bit_cast<std::uint64_t>(ship_value(s, tables)));
  for (const planet& p : g.planets) planets.add(std::bit_cast<std::uint64_t>(planet_value(p)));
  for (const starbase& b : g.starbases) {
    starbases.add(std::bit_cast<std::uint64_t>(starbase_value(b, tables)));
  }
  EXPECT_EQ(ships.value(), 0x4FC1CA113BFA4042u);
  EXPECT_EQ(planets.value(), 0x7F87F9FDBA3FE455u);
  EXPECT_EQ(starbases.value(), 0x3981DB2842E896EEu);
}

}  // namespace
}  // namespace plexrank
