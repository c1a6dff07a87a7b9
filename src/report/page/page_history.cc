/*
 * Packs history rows into small points as they arrive and gives their numbers back on request.
 * Every row goes through add, which appends a point, moves the numbers to whole_ when one is too
 * wide, and keeps latest_ to the rows of a single day, the highest so far. merge takes a day out
 * and sends its new rows through add again, and values_of undoes the packing.
 */
#include "report/page/page_history.h"

#include <algorithm>
#include <limits>

namespace plexrank {

page_history::page_history(const std::vector<history_row>& rows) {
  for (const history_row& r : rows) add(r);
}

void page_history::add(const history_row& r) {
  // A plain cast would wrap 256 to 0; the clamp makes it 255.
  const auto small = [](int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); };
  const values v{r.rank,         r.total_score,      r.ship_score,
                 r.planet_score, r.starbase_score,   r.no_starbases,
                 r.no_planets,   r.no_capital_ships, r.no_freighters};
  // `narrow` is passed only for its type, whose limits x must lie within.
  const auto fits = [](std::int64_t x, auto narrow) {
    return x >= std::numeric_limits<decltype(narrow)>::min() &&
           x <= std::numeric_limits<decltype(narrow)>::max();
  };
  point p;
  p.day = r.game_day;
  p.player = small(r.player);
  p.rank = small(r.rank);
  p.read = r.read;
  if (fits(v.total, p.total) && fits(v.ship, p.ship) && fits(v.planet, p.planet) &&
      fits(v.starbase, p.starbase) && fits(v.starbases, p.starbases) &&
      fits(v.planets, p.planets) && fits(v.capital_ships, p.capital_ships) &&
      fits(v.freighters, p.freighters)) {
    p.total = static_cast<std::int32_t>(v.total);
    p.ship = static_cast<std::int32_t>(v.ship);
    p.planet = static_cast<std::int32_t>(v.planet);
    p.starbase = static_cast<std::int32_t>(v.starbase);
    p.starbases = static_cast<std::int16_t>(v.starbases);
    p.planets = static_cast<std::int16_t>(v.planets);
    p.capital_ships = static_cast<std::int16_t>(v.capital_ships);
    p.freighters = static_cast<std::int16_t>(v.freighters);
  } else {
    // One number too wide sends the whole set to whole_, and total becomes its index, read before
    // the push_back: with two sets held, the new one is 2.
    p.whole = true;
    p.total = static_cast<std::int32_t>(whole_.size());
    whole_.push_back(v);
  }
  points_.push_back(p);
  // The point is already stored, so a row of an older day is left out of latest_ only.
  if (!latest_.empty() && r.game_day < latest_.front().game_day) return;
  if (!latest_.empty() && r.game_day > latest_.front().game_day) latest_.clear();
  latest_.push_back(r);
}

void page_history::merge(const std::vector<history_row>& turn) {
  if (turn.empty()) return;
  const std::int16_t day = turn.front().game_day;
  // whole_ is not shrunk here, since the remaining points hold indexes into it.
  std::erase_if(points_, [day](const point& p) { return p.day == day; });
  if (!latest_.empty() && latest_.front().game_day == day) latest_.clear();
  for (const history_row& r : turn) add(r);
}

page_history::values page_history::values_of(const point& p) const {
  // The index means something only in the history that made the point.
  if (p.whole) return whole_[static_cast<std::size_t>(p.total)];
  return {p.rank,      p.total,   p.ship,          p.planet,    p.starbase,
          p.starbases, p.planets, p.capital_ships, p.freighters};
}

std::vector<history_row> page_history::latest() const {
  std::vector<history_row> rows = latest_;
  // Rows of equal rank keep the order they were added in.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const history_row& a, const history_row& b) { return a.rank < b.rank; });
  return rows;
}

}  // namespace plexrank
