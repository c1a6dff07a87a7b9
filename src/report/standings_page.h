// The standings page: plexrank.html, one self-contained HTML5 document that
// works offline, mailed or served as a static file. It holds no script and
// refers to nothing outside itself (CSS and SVG are inline, fonts are the
// reader's), so nothing can be fetched, tracked or blocked.
//
//   heading      the day and date of the turn shown: the latest the history
//                holds, this run's turn among them whichever turn the run
//                read; a note says so when the run read an older turn (or
//                none), and a run that read no file with no history to show
//                says that no turn has been read
//   table        that turn in rank order: rank, its change since the player's
//                last turn that was read before it: "▲2", "▼1", "=", or "new";
//                the empire; the total and its change ("+123", "−45", "=");
//                the four scores and the four counts. A player whose file was
//                not read is marked "not read", both changes "-"
//   line chart   every player's total per recorded turn, one line per player,
//                solid between turns it was read in, dashed across the turns
//                it was not (no point there); markers on the turns as far
//                apart as they can be told apart, always on the latest;
//                colours distinct for colour-blind readers, and a marker shape
//                per player so that colour is never the only cue. A long
//                history is drawn as every one of its last kRecentTurns turns
//                and one in every few before them (at most kOlderTurns), each
//                drawn turn given the same room, the two parts of the axis
//                parted by a dashed line, and the page says so: the page
//                stays small and the recent turns readable however long the
//                game runs
//   bar chart    that turn's ship, planet and starbase scores stacked, one bar
//                per player in rank order
//
// On a phone the table's rows become cards (nothing scrolls sideways) and
// the charts' text grows to stay readable.
//
// Every text from the files goes through one escaping function, since race
// names are chosen by players: a name such as <script> shows as text. SVG
// coordinates are computed in tenths and printed from integers, so the page
// is byte-identical for the same inputs.
#ifndef PLEXRANK_REPORT_STANDINGS_PAGE_H_
#define PLEXRANK_REPORT_STANDINGS_PAGE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "report/history.h"

namespace plexrank {

// Text made safe for HTML element content and quoted attribute values.
std::string escape_html(std::string_view text);

// Axis ticks from at most `low` to at least `high` (low <= high), a step of
// 1, 2 or 5 times a power of ten apart, at most `most` (at least 1)
// intervals.
std::vector<std::int64_t> nice_ticks(std::int64_t low, std::int64_t high, int most = 8);

constexpr std::size_t kRecentTurns = 300;
constexpr std::size_t kOlderTurns = 200;

// What the page needs of a score history, a few bytes a row however long
// the history is: every row's day, player, rank and total and whether it
// was read, and the whole rows of the latest day. Rows come in any order.
class page_history {
 public:
  struct point {
    std::int64_t total = 0;
    std::int16_t day = 0;
    std::uint8_t player = 0, rank = 0;  // 1 to 11, as the history holds them
    bool read = false;
  };

  page_history() = default;
  explicit page_history(const std::vector<history_row>& rows);

  void add(const history_row& row);
  // Replaces the rows of `turn`'s day with `turn`'s, as merge_history does.
  void merge(const std::vector<history_row>& turn);

  const std::vector<point>& points() const { return points_; }
  // The rows of the highest day, in rank order; empty when there are none.
  std::vector<history_row> latest() const;

 private:
  std::vector<point> points_;
  std::vector<history_row> latest_;  // the rows of the highest day, as added
};

// `turn` is this run's rows in rank order; `history` the recorded turns
// (this one among them or not: the page shows it either way, unless no
// player's file was read this turn).
std::string format_standings_page(const std::vector<history_row>& turn, page_history history);

// Whether `text` is an HTML page (it opens with kPageStart, in any case):
// what the page may replace. Only the first kPageStart.size() bytes count,
// so only they need to be read.
constexpr std::string_view kPageStart = "<!doctype html";
bool is_standings_page(std::string_view text);

}  // namespace plexrank

#endif  // PLEXRANK_REPORT_STANDINGS_PAGE_H_
