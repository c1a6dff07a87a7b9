/*
 * Writes the table from a finished page view. It first finds, for each player number, the numbers
 * of the last read turn before the one shown, then writes the rows in the order the view holds
 * them. Each row is compared with its player's earlier numbers to give the two change columns,
 * whose class names the style sheet colours.
 */
#include "report/page/standings_table.h"

#include <algorithm>
#include <array>
#include <optional>

#include "report/page/marks.h"
#include "report/page/page_text.h"
#include "report/page/pick.h"

namespace plexrank::page {

namespace {

using point = page_history::point;
using values = page_history::values;

// Each player's last row that was read before `day`, by player number.
std::array<std::optional<values>, 256> last_read_before(std::int16_t day,
                                                        const page_history& history) {
  // A point's player is a std::uint8_t, so 256 slots take every value.
  std::array<std::optional<point>, 256> last;
  for (const point& p : history.points()) {
    std::optional<point>& seen = last[p.player];
    // Points come in any order, so days are compared; on the same day the one added later wins.
    // The shown day itself is left out, or a turn would be compared with itself. A player read on
    // days 40 and 43 but not on 44 is compared on day 45 with day 43.
    if (p.read && p.day < day && (!seen || p.day >= seen->day)) seen = p;
  }
  std::array<std::optional<values>, 256> out;
  for (std::size_t k = 0; k < last.size(); ++k) {
    // Only the points that were chosen are unpacked.
    if (last[k]) out[k] = history.values_of(*last[k]);
  }
  return out;
}

// A change column's text and the class that colours it.
struct change {
  std::string_view what;  // up, down, same, new or none
  std::string text;
};

// A rank's change since the player's last turn that was read (`before`).
change rank_change(const history_row& r, const values* before) {
  if (!r.read) return {"none", "-"};
  if (before == nullptr) return {"new", "new"};
  // A smaller rank is better, so going from 4 to 2 gives 2, a rise.
  const std::int64_t up = before->rank - r.rank;
  if (up > 0) return {"up", std::string("\u25B2").append(std::to_string(up))};
  if (up < 0) return {"down", std::string("\u25BC").append(std::to_string(-up))};
  return {"same", "="};
}

change total_change(const history_row& r, const values* before) {
  if (!r.read) return {"none", "-"};
  std::int64_t d = 0;
  // A difference too large for 64 bits is treated like a missing earlier turn: the cell stays
  // empty.
  if (before == nullptr || __builtin_sub_overflow(r.total_score, before->total, &d)) {
    return {"new", ""};
  }
  // Built by append: g++ 12 at -O3 warns falsely on "literal" + string.
  if (d > 0) return {"up", std::string("+").append(grouped(d))};
  // grouped writes the minus itself, while the plus above has to be added.
  if (d < 0) return {"down", grouped(d)};
  return {"same", "="};
}

// The groups span 3 + 6 + 4 = 13 columns. table_row must write its cells in this order, and the
// style sheet names cells 6 to 13 by position on narrow screens. The body opened here is closed by
// standings_table.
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

// One player's row; `before` is the player's last row that was read before
// this turn, or nullptr.
std::string table_row(const history_row& r, const values* before) {
  const change move = rank_change(r, before), delta = total_change(r, before);
  // The name is escaped here because pick_label takes markup. data-player is what pick_style's
  // rules match to highlight the row.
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

std::string standings_table(const page_view& view) {
  const std::int16_t day = view.rows.empty() ? std::int16_t{0} : view.rows.front().game_day;
  const std::array<std::optional<values>, 256> previous = last_read_before(day, view.history);
  std::string out(kTableHead);
  for (const history_row& r : view.rows) {
    // The player number is clamped just as page_history::add clamps it, so that both reach the
    // same slot.
    const std::optional<values>& before =
        previous[static_cast<std::size_t>(std::clamp(r.player, 0, 255))];
    out += table_row(r, before ? &*before : nullptr);
  }
  out += "</tbody></table></div>\n";
  return out;
}

}  // namespace plexrank::page
