#include "report/standings_page.h"

#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <optional>

#include "valuation/int128.h"

namespace plexrank {

namespace {

// Okabe and Ito's colours less their yellow, too faint on white, and three
// of Tol's muted ones; by player number. Each player also has its own
// marker shape.
constexpr std::array<std::string_view, 11> kColour = {"#0072B2", "#E69F00", "#009E73", "#CC79A7",
                                                      "#56B4E9", "#D55E00", "#000000", "#882255",
                                                      "#999933", "#332288", "#888888"};

// Marker outlines around the point, as relative path commands: circle,
// square, triangles up and down, diamond, plus, cross, triangles right and
// left, hexagon, pentagon.
constexpr std::array<std::string_view, 11> kShape = {
    "m-4.5 0a4.5 4.5 0 1 0 9 0a4.5 4.5 0 1 0-9 0z",
    "m-4 -4h8v8h-8z",
    "m0 -5.5l5.2 9h-10.4z",
    "m0 5.5l5.2-9h-10.4z",
    "m0 -5.5l5.5 5.5-5.5 5.5-5.5-5.5z",
    "m-1.6 -5.5h3.2v3.9h3.9v3.2h-3.9v3.9h-3.2v-3.9h-3.9v-3.2h3.9z",
    "m0 -2.1l3.4-3.4 2.1 2.1-3.4 3.4 3.4 3.4-2.1 2.1-3.4-3.4-3.4 3.4-2.1-2.1 3.4-3.4-3.4-3.4 "
    "2.1-2.1z",
    "m5.5 0l-9 5.2v-10.4z",
    "m-5.5 0l9-5.2v10.4z",
    "m-5 0l2.5-4.5h5l2.5 4.5-2.5 4.5h-5z",
    "m0 -5.5l5.2 3.8-2 6.2h-6.4l-2-6.2z",
};

// The colours of the stacked scores.
constexpr std::string_view kShipColour = "#0072B2";
constexpr std::string_view kPlanetColour = "#E69F00";
constexpr std::string_view kStarbaseColour = "#009E73";

constexpr std::string_view kStyle = R"(
:root{color-scheme:light;--ink:#1f2328;--muted:#59636e;--rule:#d1d9e0;--head:#f6f8fa}
*{box-sizing:border-box}
body{margin:0;background:#fff;color:var(--ink);font:16px/1.45 system-ui,-apple-system,"Segoe UI",Roboto,"Helvetica Neue",Arial,sans-serif}
main{max-width:1280px;margin:0 auto;padding:20px 24px 32px}
h1{font-size:1.6rem;margin:0 0 .1em}
h2{font-size:1.1rem;margin:0 0 .5em}
.when{color:var(--muted);margin:0 0 1.2em}
.note{margin:-.6em 0 1.2em;padding:.4em .75em;border-left:3px solid #bf8700;background:#fff8c5}
.chart-note{color:var(--muted);font-size:.85rem;margin:8px 0 0}
.table-scroll{overflow-x:auto;border:1px solid var(--rule);border-radius:6px}
table{border-collapse:collapse;width:100%;font-size:.95rem;white-space:nowrap;font-variant-numeric:tabular-nums}
th,td{padding:6px 8px;text-align:right;border-bottom:1px solid var(--rule)}
thead th{background:var(--head);white-space:normal;font-size:.8rem;font-weight:600;color:var(--muted)}
thead tr:first-child th{border-bottom:0;padding-bottom:0}
th.group{text-align:center;text-transform:uppercase;letter-spacing:.04em;font-size:.7rem}
tbody tr:last-child td{border-bottom:0}
tbody tr:nth-child(even){background:#fafbfc}
.name{text-align:left}
.move{text-align:center}
.up{color:#1a7f37}.down{color:#cf222e}.same,.new,.none{color:var(--muted)}
.total{font-weight:600}
tr.not-read td{color:var(--muted)}
.tag{display:inline-block;margin-left:.5em;padding:0 .45em;border:1px solid var(--rule);border-radius:1em;font-size:.75rem}
.key{width:14px;height:14px;margin-right:6px;vertical-align:-2px;overflow:visible}
.charts{display:grid;grid-template-columns:repeat(auto-fit,minmax(min(100%,520px),1fr));gap:28px;margin-top:28px}
figure{margin:0}
svg.chart{display:block;width:100%;height:auto}
svg.chart text{font-size:11px;fill:var(--muted)}
svg.chart .label{fill:var(--ink)}
.grid{stroke:#e4e8ec}
.axis{stroke:#8c959f}
.line{fill:none;stroke:currentColor;stroke-width:2;stroke-linejoin:round;stroke-linecap:round}
.gap{stroke-width:1.5;stroke-dasharray:1 4}
.split{stroke-dasharray:4 4}
.marker{fill:currentColor;stroke:#fff;stroke-width:1}
.legend{list-style:none;margin:10px 0 0;padding:0;display:flex;flex-wrap:wrap;gap:4px 16px;font-size:.85rem}
footer{margin-top:28px;color:var(--muted);font-size:.8rem}
@media screen and (max-width:700px){main{padding:12px}h1{font-size:1.3rem}svg.chart text{font-size:16px}
.table-scroll{overflow:visible;border:0}table,tbody{display:block}
thead{position:absolute;width:1px;height:1px;overflow:hidden;clip-path:inset(50%)}
tbody tr{display:flex;flex-wrap:wrap;align-items:baseline;margin-bottom:8px;padding:4px 0;border:1px solid var(--rule);border-radius:6px}
tbody tr::before{content:"";order:1;flex-basis:100%}
td{padding:3px 6px;border:0}td.rank{min-width:2.2em}td.move{min-width:2.6em}
td.name{flex:1 1 0;min-width:0;white-space:normal;overflow-wrap:anywhere}
td:nth-child(n+6){order:2;flex:0 0 25%;text-align:left;font-size:.85rem}
td:nth-child(n+6)::before{display:block;white-space:normal;color:var(--muted);font-size:.7rem}
td:nth-child(6)::before{content:"Ship score"}td:nth-child(7)::before{content:"Planet score"}
td:nth-child(8)::before{content:"Starbase score"}td:nth-child(9)::before{content:"Minefield score"}
td:nth-child(10)::before{content:"Starbases"}td:nth-child(11)::before{content:"Planets"}
td:nth-child(12)::before{content:"Capital ships"}td:nth-child(13)::before{content:"Freighters"}}
@media print{body{font-size:10pt}main{max-width:none;padding:0}.table-scroll{overflow:visible;border:0}
table{white-space:normal}.charts{display:block}figure{break-inside:avoid;margin-top:14pt}
*{-webkit-print-color-adjust:exact;print-color-adjust:exact}}
)";

// Tenths of a unit, printed with one decimal.
std::string tenths(std::int64_t v) {
  std::string out = v < 0 ? "-" : "";
  const std::uint64_t u = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
  out += std::to_string(u / 10) + "." + std::to_string(u % 10);
  return out;
}

// A whole number with its thousands grouped: 1,234,567.
std::string grouped(std::int64_t v) {
  const std::uint64_t u = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
  const std::string digits = std::to_string(u);
  std::string out = v < 0 ? "\u2212" : "";
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

// The unit an axis of totals is labelled in, from its largest tick: one
// below 10,000, thousands below ten million, else millions, so that every
// label fits beside the axis at the size a phone shows it.
std::uint64_t axis_unit(const std::vector<std::int64_t>& ticks) {
  std::uint64_t most = 0;
  for (const std::int64_t t : ticks) {
    most =
        std::max(most, t < 0 ? 0 - static_cast<std::uint64_t>(t) : static_cast<std::uint64_t>(t));
  }
  return most < 10000 ? 1 : most < 10000000 ? 1000 : 1000000;
}

// A total in the axis's unit: "7,000", "12.5k", "1.25M", exact.
std::string axis_total(std::int64_t v, std::uint64_t unit) {
  if (unit == 1) return grouped(v);
  const std::uint64_t u = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
  std::string fraction = std::to_string(unit + u % unit).substr(1);
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  return (v < 0 ? "\u2212" : "") + grouped(static_cast<std::int64_t>(u / unit)) +
         (fraction.empty() ? "" : "." + fraction) + (unit == 1000 ? "k" : "M");
}

// Positions are worked out in integers, exactly, so that a page is the same
// to the byte on every processor (long double differs from one to another).
using wide = int128;

// Where v falls between v0 and v1 on a scale from p0 to p1 (tenths),
// rounded to the nearest tenth, halves away from zero.
std::int64_t place(std::int64_t v, std::int64_t v0, std::int64_t v1, std::int64_t p0,
                   std::int64_t p1) {
  if (v1 == v0) return (p0 + p1) / 2;
  wide num = (wide{v} - v0) * (wide{p1} - p0);
  wide den = wide{v1} - v0;
  if (den < 0) {
    num = -num;
    den = -den;
  }
  const wide half_away = num < 0 ? -((-num * 2 + den) / (2 * den)) : (num * 2 + den) / (2 * den);
  return p0 + static_cast<std::int64_t>(half_away);
}

std::int64_t to_int64(wide v) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  if (v >= kMax) return kMax;
  if (v <= -kMax) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(v);
}

std::size_t slot(int player) {
  return static_cast<std::size_t>(std::clamp(player, 1, 11) - 1);
}

std::string key(int player) {
  const std::size_t s = slot(player);
  return "<svg class=\"key\" viewBox=\"-6 -6 12 12\" aria-hidden=\"true\"><path fill=\"" +
         std::string(kColour[s]) + "\" d=\"M0 0" + std::string(kShape[s]) + "\"/></svg>";
}

std::string swatch(std::string_view colour) {
  return "<svg class=\"key\" viewBox=\"0 0 12 12\" aria-hidden=\"true\"><rect width=\"12\" "
         "height=\"12\" rx=\"2\" fill=\"" +
         std::string(colour) + "\"/></svg>";
}

bool any_read(const std::vector<history_row>& rows) {
  return std::any_of(rows.begin(), rows.end(), [](const history_row& r) { return r.read; });
}

using point = page_history::point;

// What the page shows: a turn's rows in rank order, whether that turn is a
// recorded one (not so only when no file was read into no history), every
// recorded row, and a note when the turn shown is not the one the run read.
struct page_view {
  page_history history;
  std::vector<history_row> rows;
  bool recorded = false;
  std::string note;

  std::string day() const { return std::to_string(rows.empty() ? 0 : rows.front().game_day); }
};

page_view view_of(const std::vector<history_row>& turn, page_history history) {
  const bool run_read = any_read(turn);
  if (run_read) history.merge(turn);
  page_view view{std::move(history), {}, false, {}};
  view.rows = view.history.latest();
  view.recorded = !view.rows.empty();
  if (!view.recorded) {
    view.rows = turn;
    return view;
  }
  const std::string latest =
      ", the page shows day " + view.day() + ", the latest turn the history holds.";
  if (!run_read) {
    view.note = "This run read no result file" + latest;
  } else if (turn.front().game_day != view.rows.front().game_day) {
    view.note = "This run read day " + std::to_string(turn.front().game_day) + latest;
  }
  return view;
}

// Each player's last row that was read before `day`, by player number.
std::array<std::optional<point>, 256> last_read_before(std::int16_t day,
                                                       const std::vector<point>& points) {
  std::array<std::optional<point>, 256> last;
  for (const point& p : points) {
    std::optional<point>& seen = last[p.player];
    if (p.read && p.day < day && (!seen || p.day >= seen->day)) seen = p;
  }
  return last;
}

// A change column's text and the class that colours it.
struct change {
  std::string_view what;  // up, down, same, new or none
  std::string text;
};

// A rank's change since the player's last turn that was read (`before`).
change rank_change(const history_row& r, const point* before) {
  if (!r.read) return {"none", "-"};
  if (before == nullptr) return {"new", "new"};
  const int up = before->rank - r.rank;
  if (up > 0) return {"up", "\u25B2" + std::to_string(up)};
  if (up < 0) return {"down", "\u25BC" + std::to_string(-up)};
  return {"same", "="};
}

change total_change(const history_row& r, const point* before) {
  if (!r.read) return {"none", "-"};
  std::int64_t d = 0;
  if (before == nullptr || __builtin_sub_overflow(r.total_score, before->total, &d)) {
    return {"new", ""};
  }
  if (d > 0) return {"up", "+" + grouped(d)};
  if (d < 0) return {"down", grouped(d)};
  return {"same", "="};
}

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
std::string table_row(const history_row& r, const point* before) {
  const change move = rank_change(r, before), delta = total_change(r, before);
  return "<tr data-player=\"" + std::to_string(r.player) + "\"" +
         (r.read ? "" : " class=\"not-read\"") + "><td class=\"rank\">" + std::to_string(r.rank) +
         "</td><td class=\"move " + std::string(move.what) + "\">" + move.text +
         "</td><td class=\"name\">" + key(r.player) + escape_html(r.name) +
         (r.read ? "" : "<span class=\"tag\">not read</span>") + "</td><td class=\"total\">" +
         grouped(r.total_score) + "</td><td class=\"delta " + std::string(delta.what) + "\">" +
         delta.text + "</td><td>" + grouped(r.ship_score) + "</td><td>" + grouped(r.planet_score) +
         "</td><td>" + grouped(r.starbase_score) + "</td><td>" + grouped(r.minefield_score) +
         "</td><td>" + grouped(r.no_starbases) + "</td><td>" + grouped(r.no_planets) + "</td><td>" +
         grouped(r.no_capital_ships) + "</td><td>" + grouped(r.no_freighters) + "</td></tr>\n";
}

std::string table(const page_view& view) {
  const std::int16_t day = view.rows.empty() ? std::int16_t{0} : view.rows.front().game_day;
  const std::array<std::optional<point>, 256> previous =
      last_read_before(day, view.history.points());
  std::string out(kTableHead);
  for (const history_row& r : view.rows) {
    const std::optional<point>& before =
        previous[static_cast<std::size_t>(std::clamp(r.player, 0, 255))];
    out += table_row(r, before ? &*before : nullptr);
  }
  out += "</tbody></table></div>\n";
  return out;
}

// The days the line chart draws: every recorded one, or for a long
// history the last kRecentTurns and one in every `step` before them.
struct chart_days {
  std::vector<std::int16_t> days;  // rising
  std::size_t recorded = 0;        // the days the history holds
  std::size_t step = 1;
  std::size_t thinned = 0;  // how many of `days` are older turns, one in `step`
};

chart_days days_to_draw(const std::vector<point>& points) {
  std::vector<bool> seen(65536);
  for (const point& p : points) seen[static_cast<std::size_t>(p.day + 32768)] = true;
  std::vector<std::int16_t> all;
  for (std::size_t d = 0; d < seen.size(); ++d) {
    if (seen[d]) all.push_back(static_cast<std::int16_t>(static_cast<int>(d) - 32768));
  }
  chart_days out{{}, all.size(), 1, 0};
  if (all.size() <= kRecentTurns + kOlderTurns) {
    out.days = std::move(all);
    return out;
  }
  const std::size_t older = all.size() - kRecentTurns;
  out.step = (older + kOlderTurns - 1) / kOlderTurns;
  for (std::size_t k = 0; k < older; k += out.step) out.days.push_back(all[k]);
  out.thinned = out.days.size();
  out.days.insert(out.days.end(), all.end() - kRecentTurns, all.end());
  return out;
}

// Each drawn day's total of one player, where the player was read.
using series_totals = std::vector<std::optional<std::int64_t>>;

// The totals of the players this turn shows, by player number.
std::map<int, series_totals> totals_by_player(const page_view& view, const chart_days& drawn) {
  std::vector<int> column(65536, -1);
  for (std::size_t k = 0; k < drawn.days.size(); ++k) {
    column[static_cast<std::size_t>(drawn.days[k] + 32768)] = static_cast<int>(k);
  }
  std::map<int, series_totals> totals;
  for (const history_row& r : view.rows) totals[r.player].resize(drawn.days.size());
  for (const point& p : view.history.points()) {
    const int k = column[static_cast<std::size_t>(p.day + 32768)];
    const auto it = totals.find(p.player);
    if (p.read && k >= 0 && it != totals.end()) it->second[static_cast<std::size_t>(k)] = p.total;
  }
  return totals;
}

// The line chart's frame, in tenths of its 480 x 300 view box.
constexpr std::int64_t kLeft = 640, kRight = 4650, kTop = 120, kBottom = 2450;
constexpr std::int64_t kInset = 120;      // keeps the end markers off the axes
constexpr std::int64_t kMarkerGap = 160;  // the least distance between markers

// The line chart's scales: the drawn days across, the totals up. When
// older turns are thinned, the axis of the days is linear in two parts,
// every drawn day given the same room: the thinned turns, then from
// `split` on every turn.
struct line_scales {
  std::vector<std::int16_t> days;     // the drawn days, rising
  std::vector<std::int64_t> y_ticks;  // round totals from 0 or below to 0 or above
  std::size_t thinned = 0;            // how many of the days are older turns thinned
  std::int64_t split = 0, room = 0;   // where the whole turns start, and each one's room

  std::int64_t first_day() const { return days.empty() ? 0 : days.front(); }
  std::int64_t last_day() const { return days.empty() ? 0 : days.back(); }
  std::int64_t last_thinned() const { return days[thinned - 1]; }
  std::int64_t whole_from() const { return days[thinned]; }
  std::int64_t x_of(std::int64_t day) const {
    constexpr std::int64_t left = kLeft + kInset, right = kRight - kInset;
    if (thinned == 0) return place(day, first_day(), last_day(), left, right);
    if (day <= last_thinned()) return place(day, first_day(), last_thinned(), left, split - room);
    if (day < whole_from()) return place(day, last_thinned(), whole_from(), split - room, split);
    return place(day, whole_from(), last_day(), split, right);
  }
  std::int64_t y_of(std::int64_t total) const {
    return place(total, y_ticks.front(), y_ticks.back(), kBottom, kTop);
  }
};

line_scales scales_of(const chart_days& drawn, const std::map<int, series_totals>& totals) {
  std::int64_t low = 0, high = 0;
  for (const auto& [player, series] : totals) {
    for (const std::optional<std::int64_t>& t : series) {
      if (t) low = std::min(low, *t), high = std::max(high, *t);
    }
  }
  line_scales scales{drawn.days, nice_ticks(low, high), drawn.thinned, 0, 0};
  if (drawn.thinned > 0) {
    const auto n = static_cast<std::int64_t>(drawn.days.size());
    const auto k = static_cast<std::int64_t>(drawn.thinned);
    scales.split = place(k, 0, n - 1, kLeft + kInset, kRight - kInset);
    scales.room = scales.split - place(k - 1, 0, n - 1, kLeft + kInset, kRight - kInset);
  }
  return scales;
}

// A grid line and a label at every tick of the totals.
std::string total_axis(const line_scales& scales) {
  const std::uint64_t unit = axis_unit(scales.y_ticks);
  std::string out;
  for (const std::int64_t t : scales.y_ticks) {
    const std::string y = tenths(scales.y_of(t));
    out += "<line class=\"grid\" x1=\"" + tenths(kLeft) + "\" x2=\"" + tenths(kRight) + "\" y1=\"" +
           y + "\" y2=\"" + y + "\"/><text x=\"" + tenths(kLeft - 60) + "\" y=\"" + y +
           "\" dy=\"0.35em\" text-anchor=\"end\">" + axis_total(t, unit) + "</text>\n";
  }
  return out;
}

// How many steps of the days' labels a width (tenths) holds: a five-digit
// day takes some 55 units at a phone's text size.
int steps_in(std::int64_t width) {
  return static_cast<int>(width / 600 + 1);
}

// A tick and a label at every round day from d0 to d1, at most `most`
// steps apart, that stands left of x_limit.
std::string day_ticks(const line_scales& scales, std::int64_t d0, std::int64_t d1, int most,
                      std::int64_t x_limit) {
  const std::vector<std::int64_t> ticks = nice_ticks(d0, d1, most);
  const std::int64_t step = ticks.size() > 1 ? ticks[1] - ticks[0] : 1;
  std::string out;
  for (std::int64_t t = ticks.front(); t <= d1; t += step) {
    const std::int64_t at = scales.x_of(t);
    if (t < d0 || at > x_limit) continue;
    const std::string x = tenths(at);
    out += "<line class=\"axis\" x1=\"" + x + "\" x2=\"" + x + "\" y1=\"" + tenths(kBottom) +
           "\" y2=\"" + tenths(kBottom + 50) + "\"/><text x=\"" + x + "\" y=\"" +
           tenths(kBottom + 210) + "\" text-anchor=\"middle\">" + std::to_string(t) + "</text>\n";
  }
  return out;
}

// The axis of the days: its line, its ticks and labels (for each part, and
// a dashed line where the parts meet, when older turns are thinned), and
// its title.
std::string day_axis(const line_scales& scales) {
  std::string out = "<line class=\"axis\" x1=\"" + tenths(kLeft) + "\" x2=\"" + tenths(kRight) +
                    "\" y1=\"" + tenths(kBottom) + "\" y2=\"" + tenths(kBottom) + "\"/>\n";
  constexpr std::int64_t kAnywhere = std::numeric_limits<std::int64_t>::max();
  if (scales.thinned > 0) {
    const std::string x = tenths(scales.split - scales.room / 2);
    out += "<line class=\"axis split\" x1=\"" + x + "\" x2=\"" + x + "\" y1=\"" + tenths(kTop) +
           "\" y2=\"" + tenths(kBottom) + "\"/>\n";
    out += day_ticks(scales, scales.first_day(), scales.last_thinned(),
                     steps_in(scales.split - kLeft), scales.split - 350);
    out += day_ticks(scales, scales.whole_from(), scales.last_day(),
                     steps_in(kRight - scales.split), kAnywhere);
  } else if (!scales.days.empty()) {
    out += day_ticks(scales, scales.first_day(), scales.last_day(), steps_in(kRight - kLeft),
                     kAnywhere);
  }
  out += "<text x=\"" + tenths((kLeft + kRight) / 2) +
         "\" y=\"294\" text-anchor=\"middle\" class=\"label\">Game day</text>\n";
  return out;
}

// The drawn days that carry a marker: from the latest back, each one at
// least kMarkerGap left of the last marked, where the player was read.
std::vector<bool> marked_days(const series_totals& totals, const line_scales& scales) {
  std::vector<bool> marked(totals.size());
  std::int64_t room = std::numeric_limits<std::int64_t>::max();
  for (std::size_t k = totals.size(); k-- > 0;) {
    const std::int64_t x = scales.x_of(scales.days[k]);
    if (!totals[k] || x > room) continue;
    marked[k] = true;
    room = x - kMarkerGap;
  }
  return marked;
}

// One player's line through the drawn days: solid from one day it was read
// to the next, dashed across days it was not; a lone point is a dot.
struct series_paths {
  std::string solid, dashed;
};

series_paths paths_of(const series_totals& totals, const line_scales& scales) {
  series_paths out;
  std::string last;  // the last point drawn, "x y"
  bool broken = false, alone = false;
  for (std::size_t k = 0; k < totals.size(); ++k) {
    if (!totals[k]) {
      broken = broken || !last.empty();
      continue;
    }
    const std::string xy =
        tenths(scales.x_of(scales.days[k])) + " " + tenths(scales.y_of(*totals[k]));
    if (last.empty() || broken) {
      if (alone) out.solid += "h0";
      if (broken) out.dashed += "M" + last + "L" + xy;
      out.solid += "M" + xy;
      alone = true;
    } else {
      out.solid += "L" + xy;
      alone = false;
    }
    last = xy;
    broken = false;
  }
  if (alone) out.solid += "h0";
  return out;
}

std::string series(const history_row& r, const series_totals& totals, const line_scales& scales) {
  const std::size_t s = slot(r.player);
  const std::string name = escape_html(r.name);
  const series_paths paths = paths_of(totals, scales);
  std::string out = "<g class=\"series\" data-player=\"" + std::to_string(r.player) +
                    "\" color=\"" + std::string(kColour[s]) + "\"><path class=\"line\" d=\"" +
                    paths.solid + "\"/>";
  if (!paths.dashed.empty()) out += "<path class=\"line gap\" d=\"" + paths.dashed + "\"/>";
  out += "\n";
  const std::vector<bool> marked = marked_days(totals, scales);
  for (std::size_t k = 0; k < totals.size(); ++k) {
    if (!marked[k]) continue;
    const std::int16_t day = scales.days[k];
    out += "<path class=\"marker\" d=\"M" + tenths(scales.x_of(day)) + " " +
           tenths(scales.y_of(*totals[k])) + std::string(kShape[s]) + "\"><title>" + name +
           ", day " + std::to_string(day) + ": " + grouped(*totals[k]) + "</title></path>\n";
  }
  return out + "</g>\n";
}

// What the chart leaves out of a long history, said under it.
std::string thinning_note(const chart_days& drawn) {
  if (drawn.thinned == 0) return "";
  const std::int16_t whole_from = drawn.days[drawn.thinned];
  return "<p class=\"chart-note\">Left of the dashed line, one turn in " +
         std::to_string(drawn.step) + " up to day " + std::to_string(whole_from - 1) +
         "; right of it, every turn from day " + std::to_string(whole_from) + ": " +
         grouped(static_cast<std::int64_t>(drawn.days.size())) + " of the " +
         grouped(static_cast<std::int64_t>(drawn.recorded)) + " turns the history holds.</p>\n";
}

std::string line_chart(const page_view& view) {
  const chart_days drawn = days_to_draw(view.history.points());
  const std::map<int, series_totals> totals = totals_by_player(view, drawn);
  const line_scales scales = scales_of(drawn, totals);
  const std::string label = "Line chart of every empire's total score per recorded turn, days " +
                            std::to_string(scales.first_day()) + " to " +
                            std::to_string(scales.last_day());
  std::string out =
      "<figure>\n<h2>Total score per turn</h2>\n<svg class=\"chart line-chart\" viewBox=\"0 0 480 "
      "300\" role=\"img\" aria-label=\"" +
      escape_html(label) + "\">\n" + total_axis(scales) + day_axis(scales);
  // In rank order from the last, so that the leader is drawn last, on top.
  for (auto r = view.rows.rbegin(); r != view.rows.rend(); ++r) {
    out += series(*r, totals.at(r->player), scales);
  }
  out += "</svg>\n" + thinning_note(drawn) + "<ul class=\"legend\">\n";
  for (const history_row& r : view.rows) {
    out += "<li>" + key(r.player) + escape_html(r.name) + "</li>\n";
  }
  out += "</ul>\n</figure>\n";
  return out;
}

// The bar chart: a row of 46 units per player, the name above its bar.
constexpr std::int64_t kRow = 460, kBarLeft = 100, kBarRight = 3900;

// A score as its bar stacks it: a negative one takes no room.
std::int64_t part(std::int64_t score) {
  return std::max<std::int64_t>(score, 0);
}

// One player's bar, `top` tenths down the chart, on a scale to `high`: the
// name above, the three scores stacked, their sum after them.
std::string bar(const history_row& r, std::int64_t top, std::int64_t high) {
  const std::string name = escape_html(r.name);
  std::string out = "<g class=\"bar\" data-player=\"" + std::to_string(r.player) +
                    "\"><text class=\"label\" x=\"" + tenths(kBarLeft) + "\" y=\"" +
                    tenths(top + 160) + "\">" + std::to_string(r.rank) + ". " + name + "</text>\n";
  wide sum = 0;
  const struct {
    std::int64_t value;
    std::string_view colour, what;
  } parts[] = {{part(r.ship_score), kShipColour, "Ship score"},
               {part(r.planet_score), kPlanetColour, "Planet score"},
               {part(r.starbase_score), kStarbaseColour, "Starbase score"}};
  for (const auto& p : parts) {
    const std::int64_t x0 = place(to_int64(sum), 0, high, kBarLeft, kBarRight);
    sum += p.value;
    const std::int64_t x1 = place(to_int64(sum), 0, high, kBarLeft, kBarRight);
    out += "<rect x=\"" + tenths(x0) + "\" y=\"" + tenths(top + 220) + "\" width=\"" +
           tenths(x1 - x0) + "\" height=\"14.0\" fill=\"" + std::string(p.colour) + "\"><title>" +
           name + ": " + std::string(p.what) + " " + grouped(p.value) + "</title></rect>\n";
  }
  out += "<text x=\"" + tenths(place(to_int64(sum), 0, high, kBarLeft, kBarRight) + 60) +
         "\" y=\"" + tenths(top + 345) + "\">" + grouped(to_int64(sum)) + "</text></g>\n";
  return out;
}

std::string bar_chart(const page_view& view) {
  std::int64_t high = 0;
  for (const history_row& r : view.rows) {
    high = std::max(
        high, to_int64(wide{part(r.ship_score)} + part(r.planet_score) + part(r.starbase_score)));
  }
  const std::int64_t height = 100 + static_cast<std::int64_t>(view.rows.size()) * kRow;
  std::string out = "<figure>\n<h2>Scores on day " + view.day() + "</h2>\n";
  out += "<svg class=\"chart bar-chart\" viewBox=\"0 0 480 " + tenths(height) +
         "\" role=\"img\" aria-label=\"Stacked bar chart of the ship, planet and starbase scores "
         "per empire on day " +
         view.day() + ", in rank order\">\n";
  std::int64_t top = 100;
  for (const history_row& r : view.rows) {
    out += bar(r, top, high);
    top += kRow;
  }
  out += "</svg>\n<ul class=\"legend\">\n<li>" + swatch(kShipColour) + "Ships</li>\n<li>" +
         swatch(kPlanetColour) + "Planets</li>\n<li>" + swatch(kStarbaseColour) +
         "Starbases</li>\n</ul>\n</figure>\n";
  return out;
}

// The document's head and the page's heading: the day shown and its date,
// a note when the turn shown is not the run's, or that no turn has been read.
std::string heading(const page_view& view) {
  const std::string title = view.recorded ? "Standings, day " + view.day() : "Standings";
  std::string out =
      "<!doctype html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
      title + "</title>\n<style>" + std::string(kStyle) +
      "</style>\n</head>\n<body>\n<main>\n<h1>" + title + "</h1>\n<p class=\"when\">";
  out += view.recorded ? escape_html(view.rows.front().event_date)
                       : std::string(
                             "No turn has been read yet: this run read no player's "
                             "result file.");
  out += "</p>\n";
  if (!view.note.empty()) out += "<p class=\"note\">" + view.note + "</p>\n";
  return out;
}

}  // namespace

page_history::page_history(const std::vector<history_row>& rows) {
  for (const history_row& r : rows) add(r);
}

void page_history::add(const history_row& r) {
  const auto small = [](int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); };
  points_.push_back({r.total_score, r.game_day, small(r.player), small(r.rank), r.read});
  if (!latest_.empty() && r.game_day < latest_.front().game_day) return;
  if (!latest_.empty() && r.game_day > latest_.front().game_day) latest_.clear();
  latest_.push_back(r);
}

void page_history::merge(const std::vector<history_row>& turn) {
  if (turn.empty()) return;
  const std::int16_t day = turn.front().game_day;
  std::erase_if(points_, [day](const point& p) { return p.day == day; });
  if (!latest_.empty() && latest_.front().game_day == day) latest_.clear();
  for (const history_row& r : turn) add(r);
}

std::vector<history_row> page_history::latest() const {
  std::vector<history_row> rows = latest_;
  std::stable_sort(rows.begin(), rows.end(),
                   [](const history_row& a, const history_row& b) { return a.rank < b.rank; });
  return rows;
}

std::string escape_html(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default:
        // Control characters are not allowed in an HTML text.
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') ||
            c == '\x7F') {
          out += "\uFFFD";
        } else {
          out.push_back(c);
        }
    }
  }
  return out;
}

std::vector<std::int64_t> nice_ticks(std::int64_t low, std::int64_t high, int most) {
  const wide lo = low;
  const wide hi = high > low ? wide{high} : lo + 1;
  auto floor_div = [](wide a, wide b) { return a / b - (a % b != 0 && a < 0 ? 1 : 0); };
  auto ceil_div = [](wide a, wide b) { return a / b + (a % b != 0 && a > 0 ? 1 : 0); };
  wide step = 1, first = 0, last = 0;
  wide power = 1;
  for (int k = 0;; ++k) {
    static constexpr int kMantissa[] = {1, 2, 5};
    if (k > 0 && k % 3 == 0) power *= 10;
    step = kMantissa[k % 3] * power;
    first = floor_div(lo, step);
    last = ceil_div(hi, step);
    if (last - first <= most) break;
  }
  std::vector<std::int64_t> ticks;
  for (wide n = first; n <= last; ++n) ticks.push_back(to_int64(n * step));
  return ticks;
}

std::string format_standings_page(const std::vector<history_row>& turn, page_history history) {
  const page_view view = view_of(turn, std::move(history));
  std::string out = heading(view) + table(view);
  if (view.recorded)
    out += "<div class=\"charts\">\n" + line_chart(view) + bar_chart(view) + "</div>\n";
  out += "<footer>Written by Plexrank.</footer>\n</main>\n</body>\n</html>\n";
  return out;
}

bool is_standings_page(std::string_view text) {
  constexpr std::string_view kStart = "<!doctype html";
  if (text.size() < kStart.size()) return false;
  for (std::size_t i = 0; i < kStart.size(); ++i) {
    const char c =
        text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
    if (c != kStart[i]) return false;
  }
  return true;
}

}  // namespace plexrank
