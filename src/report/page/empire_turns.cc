/*
 * Builds one HTML section for each row of the view, in the view's order. empire_turns picks the
 * window of days once for all players, then walks it backwards for each and skips a day on which
 * that player has no row. turn_row formats the days left, with rank and total from the history and
 * their changes from turn_changes.
 */
#include "report/page/empire_turns.h"

#include <algorithm>

#include "report/page/line_chart.h"
#include "report/page/marks.h"
#include "report/page/page_text.h"

namespace plexrank::page {

namespace {

constexpr std::string_view kHead =
    "<div class=\"turn-list\"><table>\n<thead><tr><th scope=\"col\">Day</th>"
    "<th scope=\"col\">Rank</th><th scope=\"col\" class=\"move\">Change</th>"
    "<th scope=\"col\">Total</th><th scope=\"col\">Change</th></tr></thead>\n<tbody>\n";

// The player must have a row on `day`: the pointer is dereferenced unchecked, so the caller tests
// it first.
std::string turn_row(std::int16_t day, int player, const page_history& history,
                     const turn_changes& changes) {
  const page_history::point& p = *changes.row(day, player);
  std::string out = "<tr><td>" + std::to_string(day) + "</td>";
  // One cell spans the four columns after Day, so an unread turn shows no rank or total.
  if (!p.read) return out + "<td colspan=\"4\" class=\"none\">not read</td></tr>\n";
  const change move = changes.rank_change(day, player), delta = changes.total_change(day, player);
  return out + "<td class=\"rank\">" + std::to_string(p.rank) + "</td><td class=\"move " +
         std::string(move.what) + "\">" + move.text + "</td><td class=\"total\">" +
         grouped(history.values_of(p).of<&history_row::total_score>()) + "</td><td class=\"delta " +
         std::string(delta.what) + "\">" + delta.text + "</td></tr>\n";
}

}  // namespace

std::string empire_turns(const page_view& view, const turn_changes& changes) {
  const std::vector<std::int16_t> days = changes.days();
  const std::size_t listed = std::min(days.size(), kRecentTurns);
  // Counts the history's days, not one player's, so the same note serves every section.
  std::string note;
  if (listed < days.size()) {
    note = "<p class=\"chart-note\">The last " + grouped(static_cast<std::int64_t>(listed)) +
           " of the " + grouped(static_cast<std::int64_t>(days.size())) +
           " turns the history holds.</p>\n";
  }
  std::string out;
  for (const history_row& r : view.rows) {
    out += "<section class=\"empire-turns\" data-player=\"" + std::to_string(r.player) +
           "\">\n<h2>" + key(r.player) + escape_html(r.name) + ", turn by turn</h2>\n" +
           std::string(kHead);
    // The test sees k before the decrement: with 350 days and 300 listed, k runs from 349 down to
    // 50.
    for (std::size_t k = days.size(); k-- > days.size() - listed;) {
      if (changes.row(days[k], r.player) != nullptr) {
        out += turn_row(days[k], r.player, view.history, changes);
      }
    }
    out += "</tbody></table></div>\n" + note + "</section>\n";
  }
  return out;
}

}  // namespace plexrank::page
