// The standings as JSON, for programs: plexrank.json beside the bulletin.
//
//   {"game_day": 46, "event_date": "08-23-2027", "players": [
//     {"rank": 1, "player": 9, "name": "...", "total_score": 4338,
//      "ship_score": ..., "planet_score": ..., "starbase_score": ...,
//      "minefield_score": 0, "no_starbases": ..., "no_planets": ...,
//      "no_capital_ships": ..., "no_freighters": ..., "read": true}, ...]}
//
// Players stand in rank order, each with the fields of a history row
// (kRowFields in history.h) but the turn's; `player` is the player number
// and `read` tells whether the player's result file was read. The name and
// the date are the texts the bulletin shows, decoded from code page 437
// into UTF-8 (see text.h), so the file is always valid UTF-8. A run that read no result
// file has no date: its event_date is null, and its game_day the bulletin's 0.
#ifndef PLEXRANK_REPORT_STANDINGS_JSON_H_
#define PLEXRANK_REPORT_STANDINGS_JSON_H_

#include <array>
#include <cstdint>
#include <string>

#include "gamedata/result_file.h"
#include "valuation/score.h"

namespace plexrank {

std::string format_standings_json(const score_table& player, const ranking& order,
                                  const std::array<bool, kPlayers>& read, std::int16_t game_day,
                                  const date_text& event_date);

}  // namespace plexrank

#endif  // PLEXRANK_REPORT_STANDINGS_JSON_H_
