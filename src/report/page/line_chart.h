// The line charts: one value of every player per recorded turn (its total,
// its rank, one of its scores or counts), one line per player, solid
// between turns it was read in, dashed across the turns it was not (no
// point there); markers on the turns as far apart as they can be told
// apart, always on the latest, in the player's colour and shape (marks.h),
// each with a title naming the empire, the day and the value. Ranks run
// down from 1 at the top, a grid line at every rank; other values up from 0
// or below, on round ticks.
//
// Every chart draws the same days: a long history is drawn as every one of
// its last kRecentTurns turns and one in every few before them (at most
// kOlderTurns), each drawn turn given the same room, the two parts of the
// axis parted by a dashed line, and a note under every chart says so: the
// page stays small and the recent turns readable however long the game
// runs.
//
// A player's line is the group `MEASURE-PLAYER` (data-player="PLAYER");
// after every line the chart holds a copy of each (a <use> of class
// "front"), which the style sheet shows only for the empire picked out
// (pick.h), so that its line stands in front of the others.
#ifndef PLEXRANK_REPORT_PAGE_LINE_CHART_H_
#define PLEXRANK_REPORT_PAGE_LINE_CHART_H_

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "report/page/page_history.h"
#include "report/page/page_view.h"

namespace plexrank::page {

constexpr std::size_t kRecentTurns = 300;
constexpr std::size_t kOlderTurns = 200;

// The days every line chart draws: every recorded one, or for a long
// history the last kRecentTurns and one in every `step` before them.
struct chart_days {
  std::vector<std::int16_t> days;  // rising
  std::size_t recorded = 0;        // the days the history holds
  std::size_t step = 1;
  std::size_t thinned = 0;  // how many of `days` are older turns, one in `step`
};

chart_days days_to_draw(const std::deque<page_history::point>& points);

// What a chart leaves out of a long history, as the note under it; empty
// when it draws every turn.
std::string thinning_note(const chart_days& drawn);

// The value a line chart draws.
struct line_measure {
  std::string_view id;     // names the chart's lines: "total" gives total-3
  std::string_view title;  // the chart's heading
  std::string_view what;   // the value, as the chart's description names it
  std::int64_t (*value)(const page_history::values&);
  bool ranks = false;  // ranks: 1 at the top, every one on the axis
};

// The chart as a <figure> with its heading; `view` is recorded.
std::string line_chart(const page_view& view, const chart_days& drawn, const line_measure& measure);

}  // namespace plexrank::page

#endif  // PLEXRANK_REPORT_PAGE_LINE_CHART_H_
