#include "report/standings_page.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <set>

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
.up{color:#1a7f37}.down{color:#cf222e}.same,.new{color:var(--muted)}
.total{font-weight:600}
tr.not-read td{color:var(--muted)}
.tag{display:inline-block;margin-left:.5em;padding:0 .45em;border:1px solid var(--rule);border-radius:1em;font-size:.75rem}
.key{width:14px;height:14px;margin-right:6px;vertical-align:-2px;overflow:visible}
.charts{display:grid;grid-template-columns:repeat(auto-fit,minmax(min(100%,440px),1fr));gap:28px;margin-top:28px}
figure{margin:0}
svg.chart{display:block;width:100%;height:auto}
svg.chart text{font-size:13px;fill:var(--muted)}
svg.chart .label{fill:var(--ink)}
.grid{stroke:#e4e8ec}
.axis{stroke:#8c959f}
.line{fill:none;stroke:currentColor;stroke-width:2;stroke-linejoin:round}
.marker{fill:currentColor;stroke:#fff;stroke-width:1}
.legend{list-style:none;margin:10px 0 0;padding:0;display:flex;flex-wrap:wrap;gap:4px 16px;font-size:.85rem}
footer{margin-top:28px;color:var(--muted);font-size:.8rem}
@media (max-width:600px){main{padding:12px}h1{font-size:1.3rem}table{font-size:.85rem}th,td{padding:5px 6px}td.name{white-space:normal;min-width:8.5em}}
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

// Where v falls between v0 and v1 on a scale from p0 to p1 (tenths).
std::int64_t place(std::int64_t v, std::int64_t v0, std::int64_t v1, std::int64_t p0,
                   std::int64_t p1) {
  if (v1 == v0) return (p0 + p1) / 2;
  const long double share = (static_cast<long double>(v) - static_cast<long double>(v0)) /
                            (static_cast<long double>(v1) - static_cast<long double>(v0));
  return p0 + std::llround(share * static_cast<long double>(p1 - p0));
}

std::int64_t to_int64(long double v) {
  constexpr long double kMax = static_cast<long double>(std::numeric_limits<std::int64_t>::max());
  if (v >= kMax) return std::numeric_limits<std::int64_t>::max();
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

// The previous recorded turn's rows by player: those of the highest day
// below this turn's.
std::map<int, const history_row*> previous_turn(const std::vector<history_row>& turn,
                                                const std::vector<history_row>& history) {
  const std::int16_t day = turn.empty() ? std::int16_t{0} : turn.front().game_day;
  std::int16_t previous_day = std::numeric_limits<std::int16_t>::min();
  bool has_previous = false;
  for (const history_row& r : history) {
    if (r.game_day < day && (!has_previous || r.game_day > previous_day)) {
      previous_day = r.game_day;
      has_previous = true;
    }
  }
  std::map<int, const history_row*> previous;
  for (const history_row& r : history) {
    if (has_previous && r.game_day == previous_day) previous[r.player] = &r;
  }
  return previous;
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

// One player's row; `before` is the player's row of the previous turn, or
// nullptr.
std::string table_row(const history_row& r, const history_row* before) {
  std::string move_class = "new", move_text = "new", delta;
  if (before != nullptr) {
    const int up = before->rank - r.rank;
    move_class = up > 0 ? "up" : up < 0 ? "down" : "same";
    move_text = up > 0   ? "\u25B2" + std::to_string(up)
                : up < 0 ? "\u25BC" + std::to_string(-up)
                         : "=";
    std::int64_t d = 0;
    if (!__builtin_sub_overflow(r.total_score, before->total_score, &d)) {
      delta = d > 0 ? "+" + grouped(d) : d == 0 ? "0" : grouped(d);
    }
  }
  return "<tr data-player=\"" + std::to_string(r.player) + "\"" +
         (r.read ? "" : " class=\"not-read\"") + "><td class=\"rank\">" + std::to_string(r.rank) +
         "</td><td class=\"move " + move_class + "\">" + move_text + "</td><td class=\"name\">" +
         key(r.player) + escape_html(r.name) +
         (r.read ? "" : "<span class=\"tag\">not read</span>") + "</td><td class=\"total\">" +
         grouped(r.total_score) + "</td><td class=\"delta\">" + delta + "</td><td>" +
         grouped(r.ship_score) + "</td><td>" + grouped(r.planet_score) + "</td><td>" +
         grouped(r.starbase_score) + "</td><td>" + grouped(r.minefield_score) + "</td><td>" +
         grouped(r.no_starbases) + "</td><td>" + grouped(r.no_planets) + "</td><td>" +
         grouped(r.no_capital_ships) + "</td><td>" + grouped(r.no_freighters) + "</td></tr>\n";
}

std::string table(const std::vector<history_row>& turn, const std::vector<history_row>& history) {
  const std::map<int, const history_row*> previous = previous_turn(turn, history);
  std::string out(kTableHead);
  for (const history_row& r : turn) {
    const auto it = previous.find(r.player);
    out += table_row(r, it == previous.end() ? nullptr : it->second);
  }
  out += "</tbody></table></div>\n";
  return out;
}

// The line chart's frame, in tenths of its 640 x 360 view box.
constexpr std::int64_t kLeft = 700, kRight = 6250, kTop = 150, kBottom = 3100;
constexpr std::int64_t kInset = 150;  // keeps the end markers off the axes

// The line chart's scales: the recorded days across, the totals up.
struct line_scales {
  std::vector<std::int16_t> days;     // every recorded day, rising
  std::vector<std::int64_t> y_ticks;  // round totals from 0 or below to 0 or above

  std::int64_t first_day() const { return days.empty() ? 0 : days.front(); }
  std::int64_t last_day() const { return days.empty() ? 0 : days.back(); }
  std::int64_t x_of(std::int64_t day) const {
    return place(day, first_day(), last_day(), kLeft + kInset, kRight - kInset);
  }
  std::int64_t y_of(std::int64_t total) const {
    return place(total, y_ticks.front(), y_ticks.back(), kBottom, kTop);
  }
};

line_scales scales_of(const std::vector<history_row>& recorded) {
  std::set<std::int16_t> days;
  std::int64_t low = 0, high = 0;
  for (const history_row& r : recorded) {
    days.insert(r.game_day);
    low = std::min(low, r.total_score);
    high = std::max(high, r.total_score);
  }
  return {std::vector<std::int16_t>(days.begin(), days.end()), nice_ticks(low, high)};
}

// A grid line and a label at every tick of the totals.
std::string total_axis(const line_scales& scales) {
  std::string out;
  for (const std::int64_t t : scales.y_ticks) {
    const std::string y = tenths(scales.y_of(t));
    out += "<line class=\"grid\" x1=\"" + tenths(kLeft) + "\" x2=\"" + tenths(kRight) + "\" y1=\"" +
           y + "\" y2=\"" + y + "\"/><text x=\"" + tenths(kLeft - 80) + "\" y=\"" + y +
           "\" dy=\"0.35em\" text-anchor=\"end\">" + grouped(t) + "</text>\n";
  }
  return out;
}

// The axis of the days: its line, a tick and a label at every round day
// among the recorded ones, and its title.
std::string day_axis(const line_scales& scales) {
  std::string out = "<line class=\"axis\" x1=\"" + tenths(kLeft) + "\" x2=\"" + tenths(kRight) +
                    "\" y1=\"" + tenths(kBottom) + "\" y2=\"" + tenths(kBottom) + "\"/>\n";
  if (!scales.days.empty()) {
    const std::int64_t d0 = scales.first_day(), d1 = scales.last_day();
    const std::vector<std::int64_t> x_ticks = nice_ticks(d0, d1);
    const std::int64_t step = x_ticks.size() > 1 ? x_ticks[1] - x_ticks[0] : 1;
    for (std::int64_t t = x_ticks.front(); t <= d1; t += step) {
      if (t < d0) continue;
      const std::string x = tenths(scales.x_of(t));
      out += "<line class=\"axis\" x1=\"" + x + "\" x2=\"" + x + "\" y1=\"" + tenths(kBottom) +
             "\" y2=\"" + tenths(kBottom + 50) + "\"/><text x=\"" + x + "\" y=\"" +
             tenths(kBottom + 200) + "\" text-anchor=\"middle\">" + std::to_string(t) + "</text>\n";
    }
  }
  out += "<text x=\"" + tenths((kLeft + kRight) / 2) +
         "\" y=\"354\" text-anchor=\"middle\" class=\"label\">Game day</text>\n";
  return out;
}

// The name this turn gives `player` (its last row's, escaped).
std::string name_in(const std::vector<history_row>& turn, int player) {
  std::string name;
  for (const history_row& r : turn) {
    if (r.player == player) name = escape_html(r.name);
  }
  return name;
}

// One player's line through the recorded turns, with a marker on each
// that tells its total.
std::string series(int player, const std::string& name, const std::vector<history_row>& recorded,
                   const line_scales& scales) {
  const std::size_t s = slot(player);
  std::string points, markers;
  for (const history_row& r : recorded) {
    if (r.player != player) continue;
    const std::string x = tenths(scales.x_of(r.game_day)), y = tenths(scales.y_of(r.total_score));
    if (!points.empty()) points += ' ';
    points += x + "," + y;
    markers += "<path class=\"marker\" d=\"M" + x + " " + y + std::string(kShape[s]) +
               "\"><title>" + name + ", day " + std::to_string(r.game_day) + ": " +
               grouped(r.total_score) + "</title></path>\n";
  }
  return "<g class=\"series\" data-player=\"" + std::to_string(player) + "\" color=\"" +
         std::string(kColour[s]) + "\"><polyline class=\"line\" points=\"" + points + "\"/>\n" +
         markers + "</g>\n";
}

std::string line_chart(const std::vector<history_row>& turn,
                       const std::vector<history_row>& recorded) {
  const line_scales scales = scales_of(recorded);
  std::string label = "Line chart of every empire's total score per recorded turn";
  if (!scales.days.empty()) {
    label +=
        ", days " + std::to_string(scales.first_day()) + " to " + std::to_string(scales.last_day());
  }
  std::string out =
      "<figure>\n<h2>Total score per turn</h2>\n<svg class=\"chart line-chart\" viewBox=\"0 0 640 "
      "360\" role=\"img\" aria-label=\"" +
      escape_html(label) + "\">\n" + total_axis(scales) + day_axis(scales);
  // In this turn's rank order from the last, so that the leader is drawn
  // last, on top.
  for (auto r = turn.rbegin(); r != turn.rend(); ++r) {
    out += series(r->player, name_in(turn, r->player), recorded, scales);
  }
  out += "</svg>\n<ul class=\"legend\">\n";
  for (const history_row& r : turn) {
    out += "<li>" + key(r.player) + escape_html(r.name) + "</li>\n";
  }
  out += "</ul>\n</figure>\n";
  return out;
}

// The bar chart: a row of 44 units per player, the name above its bar.
constexpr std::int64_t kRow = 440, kBarLeft = 100, kBarRight = 5400;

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
                    tenths(top + 150) + "\">" + std::to_string(r.rank) + ". " + name + "</text>\n";
  long double sum = 0;
  const struct {
    std::int64_t value;
    std::string_view colour, what;
  } parts[] = {{part(r.ship_score), kShipColour, "Ship score"},
               {part(r.planet_score), kPlanetColour, "Planet score"},
               {part(r.starbase_score), kStarbaseColour, "Starbase score"}};
  for (const auto& p : parts) {
    const std::int64_t x0 = place(to_int64(sum), 0, high, kBarLeft, kBarRight);
    sum += static_cast<long double>(p.value);
    const std::int64_t x1 = place(to_int64(sum), 0, high, kBarLeft, kBarRight);
    out += "<rect x=\"" + tenths(x0) + "\" y=\"" + tenths(top + 220) + "\" width=\"" +
           tenths(x1 - x0) + "\" height=\"14.0\" fill=\"" + std::string(p.colour) + "\"><title>" +
           name + ": " + std::string(p.what) + " " + grouped(p.value) + "</title></rect>\n";
  }
  out += "<text x=\"" + tenths(place(to_int64(sum), 0, high, kBarLeft, kBarRight) + 60) +
         "\" y=\"" + tenths(top + 330) + "\">" + grouped(to_int64(sum)) + "</text></g>\n";
  return out;
}

std::string bar_chart(const std::vector<history_row>& turn) {
  std::int64_t high = 0;
  for (const history_row& r : turn) {
    high = std::max(high, to_int64(static_cast<long double>(part(r.ship_score)) +
                                   static_cast<long double>(part(r.planet_score)) +
                                   static_cast<long double>(part(r.starbase_score))));
  }
  const std::int64_t height = 100 + static_cast<std::int64_t>(turn.size()) * kRow;
  std::string out = "<figure>\n<h2>Scores this turn</h2>\n";
  out += "<svg class=\"chart bar-chart\" viewBox=\"0 0 640 " + tenths(height) +
         "\" role=\"img\" aria-label=\"Stacked bar chart of this turn's ship, planet and "
         "starbase scores per empire, in rank order\">\n";
  std::int64_t top = 100;
  for (const history_row& r : turn) {
    out += bar(r, top, high);
    top += kRow;
  }
  out += "</svg>\n<ul class=\"legend\">\n<li>" + swatch(kShipColour) + "Ships</li>\n<li>" +
         swatch(kPlanetColour) + "Planets</li>\n<li>" + swatch(kStarbaseColour) +
         "Starbases</li>\n</ul>\n</figure>\n";
  return out;
}

}  // namespace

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

std::vector<std::int64_t> nice_ticks(std::int64_t low, std::int64_t high) {
  const long double lo = static_cast<long double>(low);
  long double hi = static_cast<long double>(high);
  if (hi <= lo) hi = lo + 1;
  long double step = 1;
  long double first = 0, last = 0;
  for (int k = 0;; ++k) {
    static constexpr int kMantissa[] = {1, 2, 5};
    step = kMantissa[k % 3] * std::pow(10.0L, k / 3);
    first = std::floor(lo / step);
    last = std::ceil(hi / step);
    if (last - first <= 8) break;
  }
  std::vector<std::int64_t> ticks;
  for (long double n = first; n <= last; ++n) ticks.push_back(to_int64(n * step));
  return ticks;
}

std::string format_standings_page(const std::vector<history_row>& turn,
                                  const std::vector<history_row>& history) {
  const std::int16_t day = turn.empty() ? std::int16_t{0} : turn.front().game_day;
  const std::string date = turn.empty() ? std::string() : escape_html(turn.front().event_date);
  const std::vector<history_row> recorded = any_read(turn) ? merge_history(history, turn) : history;

  std::string out =
      "<!doctype html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>Standings, day " +
      std::to_string(day) + "</title>\n<style>" + std::string(kStyle) +
      "</style>\n</head>\n<body>\n<main>\n<h1>Standings, day " + std::to_string(day) +
      "</h1>\n<p class=\"when\">" + date + "</p>\n";
  out += table(turn, history);
  out += "<div class=\"charts\">\n" + line_chart(turn, recorded) + bar_chart(turn) + "</div>\n";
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
