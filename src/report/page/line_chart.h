// The line chart of the totals: every player's total per recorded turn,
// one line per player, solid between turns it was read in, dashed across
// the turns it was not (no point there); markers on the turns as far apart
// as they can be told apart, always on the latest, in the player's colour
// and shape. A long history is drawn as every one of its last kRecentTurns
// turns and one in every few before them (at most kOlderTurns), each drawn
// turn given the same room, the two parts of the axis parted by a dashed
// line, and a note under the chart says so: the page stays small and the
// recent turns readable however long the game runs.
#ifndef PLEXRANK_REPORT_PAGE_LINE_CHART_H_
#define PLEXRANK_REPORT_PAGE_LINE_CHART_H_

#include <cstddef>
#include <string>

#include "report/page/page_view.h"

namespace plexrank::page {

constexpr std::size_t kRecentTurns = 300;
constexpr std::size_t kOlderTurns = 200;

// The chart as a <figure> with its heading and legend; `view` is recorded.
std::string line_chart(const page_view& view);

}  // namespace plexrank::page

#endif  // PLEXRANK_REPORT_PAGE_LINE_CHART_H_
