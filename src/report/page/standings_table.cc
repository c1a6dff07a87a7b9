#include "report/page/standings_table.h"

#include "report/page/marks.h"
#include "report/page/page_text.h"
#include "report/page/pick.h"

namespace plexrank::page {

namespace {

constexpr std::string_view kTableHead =
    "<div class=\"table-scroll\"><table>\n<thead><tr><th colspan=\"3\"></th>"
    "<th class=\"group\" colspan=\"6\">Score</th><th class=\"group\" colspan=\"4\">Count</th>"
    "</tr>\n<tr><th scope=\"col\">Rank</th><th scope=\"col\" class=\"move\">Change</th>"
    "<th scope=\"col\" class=\"name\">Empire</th><th scope=\"col\">Total</th>"
    "<th scope=\"col\">Change</th><th scope=\"col\">Ships</th><th scope=\"col\">Planets</th>"
    "<th scope=\"col\">Starbases</th><th scope=\"col\">Minefields</th>"
    "<th scope=\"col\">Starbases</th><th scope=\"col\">Planets</th>"
    "<th scope=\"col\">Capital ships</th><th scope=\"col\">Freighters</th></tr></thead>\n"
    "<tbody>\n";

std::string table_row(const history_row& r, const turn_changes& changes) {
  const change move = changes.rank_change(r.game_day, r.player),
               delta = changes.total_change(r.game_day, r.player);
  return "<tr data-player=\"" + std::to_string(r.player) + "\"" +
         (r.read ? "" : " class=\"not-read\"") + "><td class=\"rank\">" + std::to_string(r.rank) +
         "</td><td class=\"move " + std::string(move.what) + "\">" + move.text +
         "</td><td class=\"name\">" + pick_label(r.player, key(r.player) + escape_html(r.name)) +
         (r.read ? "" : "<span class=\"tag\">not read</span>") + "</td><td class=\"total\">" +
         grouped(r.total_score) + "</td><td class=\"delta " + std::string(delta.what) + "\">" +
         delta.text + "</td><td>" + grouped(r.ship_score) + "</td><td>" + grouped(r.planet_score) +
         "</td><td>" + grouped(r.starbase_score) + "</td><td>" + grouped(r.minefield_score) +
         "</td><td>" + grouped(r.no_starbases) + "</td><td>" + grouped(r.no_planets) + "</td><td>" +
         grouped(r.no_capital_ships) + "</td><td>" + grouped(r.no_freighters) + "</td></tr>\n";
}

}  // namespace

std::string standings_table(const page_view& view, const turn_changes& changes) {
  std::string out(kTableHead);
  for (const history_row& r : view.rows) out += table_row(r, changes);
  out += "</tbody></table></div>\n";
  return out;
}

}  // namespace plexrank::page
