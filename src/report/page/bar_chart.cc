/*
 * Builds the chart in two passes over the rows: the first finds the largest stacked sum, the
 * second draws each row's bar against that one scale, so that lengths compare between players.
 * Positions stay integers in tenths of a view box unit until they are written out as text. Sums
 * are added up in the wide type and clamped to int64 only when placed or printed.
 */
#include "report/page/bar_chart.h"

#include <algorithm>

#include "report/page/geometry.h"
#include "report/page/marks.h"
#include "report/page/page_text.h"

namespace plexrank::page {

namespace {

// The bar chart: a row of 46 units per player, the name above its bar.
constexpr std::int64_t kRow = 460, kBarLeft = 100, kBarRight = 3900;

// A score as its bar stacks it: a negative one takes no room.
std::int64_t part(std::int64_t score) {
  // Without this floor the running sum in bar() could fall, and a rectangle would get a negative
  // width.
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
    // Both edges are placed from the running sum instead of adding up rounded widths, so
    // neighbouring parts share an edge exactly. With scores 100, 50 and 150 and a high of 300, the
    // edges are 100, 1367, 2000 and 3900.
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

}  // namespace

std::string bar_chart(const page_view& view) {
  std::int64_t high = 0;
  for (const history_row& r : view.rows) {
    // This has to be the same clamped sum that bar() stacks, or the longest bar would not end at
    // kBarRight. Widening the first operand makes both additions wide.
    high = std::max(
        high, to_int64(wide{part(r.ship_score)} + part(r.planet_score) + part(r.starbase_score)));
  }
  // Ten units of margin above the first row; three players give 100 + 3 * 460 = 1480 tenths.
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

}  // namespace plexrank::page
