// The per-player results and their ranking.
//
// `player` holds one `score` entry per player number, index = number - 1.
// Scores and totals are 64-bit: a total is the exact sum of the four scores,
// so a large empire never wraps negative and sinks to the bottom.
#ifndef PLEXRANK_VALUATION_SCORE_H_
#define PLEXRANK_VALUATION_SCORE_H_

#include <array>
#include <cstdint>

#include "gamedata/race_names.h"
#include "gamedata/records.h"

namespace plexrank {

// A game's players: one for each race the race file names.
constexpr std::size_t kPlayers = kRaces;

struct score {
  std::int64_t total_score = 0;
  std::array<char, kRaceNameSize> name{};  // zero-terminated, at most 29 bytes
  std::int64_t ship_score = 0;
  std::int64_t planet_score = 0;
  std::int64_t starbase_score = 0;
  std::int64_t minefield_score = 0;  // never set: always 0
  std::int32_t no_starbases = 0;
  std::int32_t no_planets = 0;
  std::int32_t no_capital_ships = 0;
  std::int32_t no_freighters = 0;
};

using score_table = std::array<score, kPlayers>;

// Rank position r (0-based) holds the player index ranking[r].
using ranking = std::array<std::size_t, kPlayers>;

// Names every entry from its race and sets its total.
void name_and_total(const race_names& races, score_table* player);

// The comparison the ranking sorts by, three-way: negative when a's total
// is the higher (a ranks above b), positive when it is the lower, 0 when
// the totals are equal.
constexpr int sort_function(const score& a, const score& b) {
  return (a.total_score < b.total_score) - (a.total_score > b.total_score);
}

// The ranking's one rule, for the standings and for a history's rows alike:
// entries in sort_function's order, those of equal totals in player order
// (one of the orders a sort that need not be stable may give, and the same
// on every run). Rank position r holds the entry of index ranking[r].
ranking rank_players(const score_table& player);

}  // namespace plexrank

#endif  // PLEXRANK_VALUATION_SCORE_H_
