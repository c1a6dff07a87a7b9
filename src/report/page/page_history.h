// What the standings page needs of a score history, a few bytes a row
// however long the history is: every row's day, player, rank, scores and
// counts and whether it was read (not its name or date), and the whole
// rows of the latest day. The driver fills it while it reads the history,
// a row at a time, so that a long history is never held as rows; the
// points are held in blocks, so that growing them never holds them twice.
#ifndef PLEXRANK_REPORT_PAGE_PAGE_HISTORY_H_
#define PLEXRANK_REPORT_PAGE_PAGE_HISTORY_H_

#include <cstdint>
#include <deque>
#include <vector>

#include "report/history.h"

namespace plexrank {

// Rows come in any order.
class page_history {
 public:
  // A row's numbers, as the table and the charts read them.
  struct values {
    std::int64_t rank = 0, total = 0, ship = 0, planet = 0, starbase = 0;
    std::int64_t starbases = 0, planets = 0, capital_ships = 0, freighters = 0;
  };

  // A row as held: 32 bytes, its numbers narrow where they fit (as in any
  // real game) and otherwise kept whole beside the points.
  struct point {
    std::int32_t total = 0, ship = 0, planet = 0, starbase = 0;  // or total: the index of
    std::int16_t starbases = 0, planets = 0, capital_ships = 0, freighters = 0;  // the whole ones
    std::int16_t day = 0;
    std::uint8_t player = 0, rank = 0;  // 1 to kPlayers, as the history holds them
    bool read = false;
    bool whole = false;  // the numbers are whole_[total]
  };

  page_history() = default;
  explicit page_history(const std::vector<history_row>& rows);

  void add(const history_row& row);
  // Replaces the rows of `turn`'s day with `turn`'s, as merge_history does.
  void merge(const std::vector<history_row>& turn);

  const std::deque<point>& points() const { return points_; }
  values values_of(const point& p) const;
  // The rows of the highest day, in rank order; empty when there are none.
  std::vector<history_row> latest() const;

 private:
  std::deque<point> points_;
  std::vector<values> whole_;        // the numbers of the points that do not fit narrow
  std::vector<history_row> latest_;  // the rows of the highest day, as added
};

}  // namespace plexrank

#endif  // PLEXRANK_REPORT_PAGE_PAGE_HISTORY_H_
