// The standings page: plexrank.html, one self-contained HTML5 document that
// works offline, mailed or served as a static file. It holds no script and
// refers to nothing outside itself (CSS and SVG are inline, fonts are the
// reader's; its only references are to its own elements), so nothing can
// be fetched, tracked or blocked.
//
//   heading      the title given (the league's or the game's name, in the
//                <title> too), the day and date of the turn shown: the latest the history
//                holds, this run's turn among them whichever turn the run
//                read; a note says so when the run read an older turn (or
//                none), and a run that read no file with no history to show
//                says that no turn has been read
//   table        that turn in rank order (page/standings_table.h), each
//                change counted among the empires read on both turns
//                (page/turn_changes.h)
//   turns        each empire's table of its turns, shown when it is picked
//                out (page/empire_turns.h)
//   line charts  from two recorded turns on, every player's total and rank per recorded turn, then
//   its
//                ship, planet and starbase score, then its planets, capital
//                ships, freighters and starbases, every chart over the same
//                days, a long history thinned (page/line_chart.h); each
//                group followed by the legend of the empires (page/marks.h)
//   bar chart    that turn's scores stacked, among the scores' charts
//                (page/bar_chart.h)
//
// Choosing an empire in the table or a legend picks it out on every chart,
// by CSS alone (page/pick.h): a browser that cannot shows every line alike.
// On a phone the table's rows become cards (nothing scrolls sideways) and
// the charts' text grows to stay readable (page/style.h).
//
// Every text from the files goes through one escaping function,
// escape_html (page/page_text.h), since race names are chosen by players:
// a name such as <script> shows as text. SVG coordinates are computed in
// tenths and printed from integers (page/geometry.h), so the page is
// byte-identical for the same inputs.
#ifndef PLEXRANK_REPORT_STANDINGS_PAGE_H_
#define PLEXRANK_REPORT_STANDINGS_PAGE_H_

#include <string>
#include <string_view>
#include <vector>

#include "report/history.h"
#include "report/page/page_history.h"

namespace plexrank {

// `turn` is this run's rows in rank order; `history` the recorded turns
// (this one among them or not: the page shows it either way, unless no
// player's file was read this turn); `title` names the league or the game
// (UTF-8, any byte that is not made U+FFFD), or is empty.
std::string format_standings_page(const std::vector<history_row>& turn, page_history history,
                                  std::string_view title = "");

// How every version of the page has begun, up to its title ("Standings",
// then the day shown and the title given): what marks a page as this
// program's own.
constexpr std::string_view kPageStart =
    "<!doctype html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
    "<title>Standings";

// Whether `text` is a page this program wrote, so that the page may replace
// it: it begins with kPageStart. Someone else's HTML file does not. Only
// the first kPageStart.size() bytes count, so only they need to be read.
bool is_standings_page(std::string_view text);

}  // namespace plexrank

#endif  // PLEXRANK_REPORT_STANDINGS_PAGE_H_
