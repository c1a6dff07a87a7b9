/*
 * Completes the score entries and orders them; name_and_total has to run before rank_players,
 * which compares the totals it sets.
 */
#include "valuation/score.h"

#include <algorithm>
#include <cstddef>
#include <numeric>

namespace plexrank {

void name_and_total(const race_names& races, score_table* player) {
  for (std::size_t i = 0; i < kPlayers; ++i) {
    score& s = (*player)[i];
    s.name = player_name(races.my_race[i]);
    s.total_score = s.ship_score + s.planet_score + s.starbase_score + s.minefield_score;
  }
}

ranking rank_players(const score_table& player) {
  ranking order;
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const int order_of_totals = sort_function(player[a], player[b]);
    // The index breaks ties, since std::sort may otherwise leave equal totals in either order:
    // players 2 and 5 level rank as 2, 5.
    return order_of_totals != 0 ? order_of_totals < 0 : a < b;
  });
  return order;
}

}  // namespace plexrank
