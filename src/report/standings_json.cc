#include "report/standings_json.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <tuple>
#include <utility>

#include "report/history.h"
#include "report/text.h"

namespace plexrank {

namespace {

// A player's field of `row` into `out`; the turn's fields stand atop the file.
template <typename Field>
void put_field(const Field& f, const history_row& row, nlohmann::ordered_json* out) {
  if constexpr (Field::kind != field_kind::turn) (*out)[std::string(f.name)] = row.*Field::member;
}

}  // namespace

std::string format_standings_json(const score_table& player, const ranking& order,
                                  const std::array<bool, kPlayers>& read, std::int16_t game_day,
                                  const date_text& event_date) {
  nlohmann::ordered_json players = nlohmann::ordered_json::array();
  for (const history_row& row : turn_rows(player, order, read, game_day, event_date)) {
    nlohmann::ordered_json p = nlohmann::ordered_json::object();
    for_each_row_field([&](const auto& f) { put_field(f, row, &p); });
    players.push_back(std::move(p));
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
