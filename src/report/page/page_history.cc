#include "report/page/page_history.h"

#include <algorithm>

namespace plexrank {

page_history::page_history(const std::vector<history_row>& rows) {
  for (const history_row& r : rows) add(r);
}

void page_history::add(const history_row& r) {
  const auto small = [](int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); };
  points_.push_back({r.total_score, r.ship_score, r.planet_score, r.starbase_score, r.no_starbases,
                     r.no_planets, r.no_capital_ships, r.no_freighters, r.game_day, small(r.player),
                     small(r.rank), r.read});
  if (!latest_.empty() && r.game_day < latest_.front().game_day) return;
  if (!latest_.empty() && r.game_day > latest_.front().game_day) latest_.clear();
  latest_.push_back(r);
}

void page_history::merge(const std::vector<history_row>& turn) {
  if (turn.empty()) return;
  const std::int16_t day = turn.front().game_day;
  std::erase_if(points_, [day](const point& p) { return p.day == day; });
  if (!latest_.empty() && latest_.front().game_day == day) latest_.clear();
  for (const history_row& r : turn) add(r);
}

std::vector<history_row> page_history::latest() const {
  std::vector<history_row> rows = latest_;
  std::stable_sort(rows.begin(), rows.end(),
                   [](const history_row& a, const history_row& b) { return a.rank < b.rank; });
  return rows;
}

}  // namespace plexrank
