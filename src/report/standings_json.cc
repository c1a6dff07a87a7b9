#include "report/standings_json.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "report/text.h"

namespace plexrank {

std::string format_standings_json(const score_table& player, const ranking& order,
                                  const std::array<bool, kPlayers>& read, std::int16_t game_day,
                                  const date_text& event_date) {
  nlohmann::ordered_json players = nlohmann::ordered_json::array();
  for (std::size_t rank = 1; rank <= kPlayers; ++rank) {
    const std::size_t i = order[rank - 1];
    const score& s = player[i];
    players.push_back({{"rank", rank},
                       {"player", i + 1},
                       {"name", utf8_of(s.name)},
                       {"total_score", s.total_score},
                       {"ship_score", s.ship_score},
                       {"planet_score", s.planet_score},
                       {"starbase_score", s.starbase_score},
                       {"minefield_score", s.minefield_score},
                       {"no_starbases", s.no_starbases},
                       {"no_planets", s.no_planets},
                       {"no_capital_ships", s.no_capital_ships},
                       {"no_freighters", s.no_freighters},
                       {"read", read[i]}});
  }
  // A run that read no file has no date: the bulletin's "(null)" is no text to pass on.
  const bool any_read = std::find(read.begin(), read.end(), true) != read.end();
  const nlohmann::ordered_json date =
      any_read ? nlohmann::ordered_json(utf8_of(event_date)) : nlohmann::ordered_json(nullptr);
  const nlohmann::ordered_json doc = {
      {"game_day", game_day}, {"event_date", date}, {"players", std::move(players)}};
  return doc.dump(2) + "\n";
}

}  // namespace plexrank
