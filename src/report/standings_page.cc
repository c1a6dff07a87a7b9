/*
 * Assembles the standings page as one string. The run's rows and the history become a page_view,
 * turn_changes indexes the history inside that view, and the drawing functions read from both. The
 * heading opens the document and its main element, the tables and charts fill it, and the footer
 * closes it, so the pieces must be joined in that order. The page's opening bytes are also what
 * is_standings_page later recognises it by.
 */
#include "report/standings_page.h"

#include <utility>

#include "report/page/bar_chart.h"
#include "report/page/empire_turns.h"
#include "report/page/line_chart.h"
#include "report/page/marks.h"
#include "report/page/page_text.h"
#include "report/page/page_view.h"
#include "report/page/pick.h"
#include "report/page/standings_table.h"
#include "report/page/style.h"
#include "report/page/turn_changes.h"
#include "report/text.h"

namespace plexrank {

namespace {

using page::page_view;

// The document's head and the page's heading: the title given, the day
// shown and its date, a note when the turn shown is not the run's, or that
// no turn has been read.
std::string heading(const page_view& view, std::string_view title) {
  // Stays empty when nothing is recorded, so title and heading then read just "Standings".
  const std::string day = view.recorded ? ", day " + view.day() : "";
  // Bytes that are not UTF-8 are replaced before the escaping, and the one result serves both the
  // title and the heading.
  const std::string name = escape_html(valid_utf8(title));
  const std::string standings = "Standings" + day;
  // kPageStart must come first and already ends in "Standings", so the day and name follow it
  // directly. With day 46 and the name Alpha, the title reads "Standings, day 46 – Alpha" and the
  // heading "Alpha – Standings, day 46".
  std::string out =
      std::string(kPageStart) + day + (name.empty() ? "" : " \u2013 " + name) +
      "</title>\n<style>" + page::style() + page::pick_style() +
      "</style>\n</head>\n<body>\n<main>\n" + page::marker_shapes() + page::pick_inputs(view.rows) +
      "<h1>" + (name.empty() ? "" : name + " \u2013 ") + standings + "</h1>\n<p class=\"when\">";
  // The first row's date is read only when a turn is recorded; otherwise a sentence takes its
  // place.
  out += view.recorded ? escape_html(view.rows.front().event_date)
                       : std::string(
                             "No turn has been read yet: this run read no player's "
                             "result file.");
  out += "</p>\n";
  if (!view.note.empty()) out += "<p class=\"note\">" + view.note + "</p>\n";
  return out;
}

using values = page_history::values;

// Entries are drawn in the order they stand here. Only rank sets the last member; the others leave
// it at its default.
constexpr page::line_measure kOverTime[] = {
    {"total", "Total score per turn", "total score",
     [](const values& p) { return p.of<&history_row::total_score>(); }},
    {"rank", "Rank per turn", "rank", [](const values& p) { return p.rank; }, true},
};
// charts() loops over the whole array, so an entry added here becomes another chart ahead of the
// stacked bars.
constexpr page::line_measure kScores[] = {
    {"ship", "Ship score per turn", "ship score",
     [](const values& p) { return p.of<&history_row::ship_score>(); }},
    {"planet", "Planet score per turn", "planet score",
     [](const values& p) { return p.of<&history_row::planet_score>(); }},
    {"starbase", "Starbase score per turn", "starbase score",
     [](const values& p) { return p.of<&history_row::starbase_score>(); }},
};
constexpr page::line_measure kCounts[] = {
    {"planets", "Planets per turn", "planet count",
     [](const values& p) { return p.of<&history_row::no_planets>(); }},
    {"capital", "Capital ships per turn", "capital ship count",
     [](const values& p) { return p.of<&history_row::no_capital_ships>(); }},
    {"freighters", "Freighters per turn", "freighter count",
     [](const values& p) { return p.of<&history_row::no_freighters>(); }},
    {"starbases", "Starbases per turn", "starbase count",
     [](const values& p) { return p.of<&history_row::no_starbases>(); }},
};

// The charts, in three groups each followed by the legend of the empires:
// total and rank; the three scores and the turn's stacked bars; the counts.
// A history of one turn has no line to draw: the bars alone, and a note.
std::string charts(const page_view& view) {
  const page::chart_days drawn = page::days_to_draw(view.history.points());
  // Built once, since the same text is repeated after each group.
  const std::string legend = page::legend(view.rows);
  if (drawn.recorded < 2) {
    return "<p class=\"chart-note\">The charts of the turns begin with the second turn "
           "recorded.</p>\n<div class=\"charts\">\n" +
           page::bar_chart(view) + legend + "</div>\n";
  }
  // Generic because the three arrays differ in length and so in type.
  const auto lines = [&](const auto& measures) {
    std::string out;
    for (const page::line_measure& m : measures) out += page::line_chart(view, drawn, m);
    return out;
  };
  return "<div class=\"charts\">\n" + lines(kOverTime) + legend + lines(kScores) +
         page::bar_chart(view) + legend + lines(kCounts) + legend + "</div>\n";
}

}  // namespace

std::string format_standings_page(const std::vector<history_row>& turn, page_history history,
                                  std::string_view title) {
  // The history is moved into the view, so from here on only view.history may be used, not the
  // parameter.
  const page_view view = page::view_of(turn, std::move(history));
  // Refers into view.history, so it must be made after the view and must not outlive it.
  const page::turn_changes changes(view.history);
  std::string out = heading(view, title) + page::standings_table(view, changes);
  // The standings table is written even when no turn is recorded; the empires' tables and the
  // charts need one.
  if (view.recorded) out += page::empire_turns(view, changes) + charts(view);
  out += "<footer>Written by Plexrank.</footer>\n</main>\n</body>\n</html>\n";
  return out;
}

// Compares only the opening bytes; a text shorter than kPageStart gives false. Changing kPageStart
// would make pages already written unrecognised, and so no longer replaceable as the program's
// own.
bool is_standings_page(std::string_view text) {
  return text.starts_with(kPageStart);
}

}  // namespace plexrank
