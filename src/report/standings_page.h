// The standings page: plexrank.html, one self-contained HTML5 document that
// works offline, mailed or served as a static file. It holds no script and
// refers to nothing outside itself (CSS and SVG are inline, fonts are the
// reader's), so nothing can be fetched, tracked or blocked.
//
//   heading      the game day and the date
//   table        this turn in rank order: rank, its change since the previous
//                recorded turn (the highest day below this one): "▲2", "▼1",
//                "=", or "new"; the empire; the total and its change ("+123",
//                "−45"); the four scores and the four counts; a player whose
//                file was not read is marked "not read"
//   line chart   every player's total per recorded turn, one line per player
//                with a marker on each turn; colours distinct for colour-blind
//                readers, and a marker shape per player so that colour is
//                never the only cue
//   bar chart    this turn's ship, planet and starbase scores stacked, one bar
//                per player in rank order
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
// 1, 2 or 5 times a power of ten apart, at most eight intervals.
std::vector<std::int64_t> nice_ticks(std::int64_t low, std::int64_t high);

// `turn` is this turn's rows in rank order; `history` the recorded turns
// (this one among them or not: the chart shows it either way, unless no
// player's file was read this turn).
std::string format_standings_page(const std::vector<history_row>& turn,
                                  const std::vector<history_row>& history);

// Whether `text` is an HTML page (it opens with "<!doctype html", in any
// case): what the page may replace.
bool is_standings_page(std::string_view text);

}  // namespace plexrank

#endif  // PLEXRANK_REPORT_STANDINGS_PAGE_H_
