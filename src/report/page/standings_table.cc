/*
 * Builds the standings table as one string: the head, a row for each player in the view's order,
 * then the closing tags. The constants and row_start write the three leading columns by hand; the
 * columns after them follow kRowFields in both head and rows, which keeps them aligned.
 */
#include "report/page/standings_table.h"

#include "report/page/marks.h"
#include "report/page/pick.h"

namespace plexrank::page {

// The empty cell spans rank, change and empire, so its 3 must agree with kLeadingColumns.
const std::string_view kHeadStart =
    "<div class=\"table-scroll\"><table>\n<thead><tr><th colspan=\"3\"></th>";
const std::string_view kHeadingsStart =
    "</tr>\n<tr><th scope=\"col\">Rank</th><th scope=\"col\" class=\"move\">Change</th>"
    "<th scope=\"col\" class=\"name\">Empire</th>";
const std::string_view kHeadEnd = "</tr></thead>\n<tbody>\n";

std::string row_start(const history_row& r, const change& move) {
  // The word in move.what becomes a class, which the style sheet colours, as it does up and down.
  return "<tr data-player=\"" + std::to_string(r.player) + "\"" +
         (r.read ? "" : " class=\"not-read\"") + "><td class=\"rank\">" + std::to_string(r.rank) +
         "</td><td class=\"move " + std::string(move.what) + "\">" + move.text +
         "</td><td class=\"name\">" + pick_label(r.player, key(r.player) + escape_html(r.name)) +
         (r.read ? "" : "<span class=\"tag\">not read</span>") + "</td>";
}

std::string standings_table(const page_view& view, const turn_changes& changes) {
  std::string out = table_head(kRowFields);
  for (const history_row& r : view.rows) {
    out += table_row(r, changes.rank_change(r.game_day, r.player),
                     changes.total_change(r.game_day, r.player), kRowFields);
  }
  out += "</tbody></table></div>\n";
  return out;
}

}  // namespace plexrank::page
