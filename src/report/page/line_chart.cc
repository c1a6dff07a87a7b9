#include "report/page/line_chart.h"

#include <algorithm>
#include <limits>
#include <map>
#include <optional>

#include "report/page/geometry.h"
#include "report/page/marks.h"
#include "report/page/page_text.h"

namespace plexrank::page {

using point = page_history::point;

chart_days days_to_draw(const std::deque<point>& points) {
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

namespace {

// Each drawn day's value of one player, where the player was read.
using series_values = std::vector<std::optional<std::int64_t>>;

// The values of the players this turn shows, by player number.
std::map<int, series_values> values_by_player(const page_view& view, const chart_days& drawn,
                                              const line_measure& measure) {
  std::vector<int> column(65536, -1);
  for (std::size_t k = 0; k < drawn.days.size(); ++k) {
    column[static_cast<std::size_t>(drawn.days[k] + 32768)] = static_cast<int>(k);
  }
  std::map<int, series_values> values;
  for (const history_row& r : view.rows) values[r.player].resize(drawn.days.size());
  for (const point& p : view.history.points()) {
    const int k = column[static_cast<std::size_t>(p.day + 32768)];
    const auto it = values.find(p.player);
    if (p.read && k >= 0 && it != values.end()) {
      it->second[static_cast<std::size_t>(k)] = measure.value(view.history.values_of(p));
    }
  }
  return values;
}

// The line chart's frame, in tenths of its 480 x 300 view box.
constexpr std::int64_t kLeft = 640, kRight = 4650, kTop = 120, kBottom = 2450;
constexpr std::int64_t kInset = 120;      // keeps the end markers off the axes
constexpr std::int64_t kMarkerGap = 160;  // the least distance between markers

// A line chart's scales: the drawn days across, the values up (ranks
// down, the first at the top). When older turns are thinned, the axis of
// the days is linear in two parts, every drawn day given the same room:
// the thinned turns, then from `split` on every turn.
struct line_scales {
  std::vector<std::int16_t> days;     // the drawn days, rising
  std::vector<std::int64_t> y_ticks;  // round values from 0 or below to 0 or above, or every rank
  std::int64_t y_bottom = 0, y_top = 0;  // the values at the bottom and the top of the frame
  std::size_t thinned = 0;               // how many of the days are older turns thinned
  std::int64_t split = 0, room = 0;      // where the whole turns start, and each one's room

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
    return place(total, y_bottom, y_top, kBottom, kTop);
  }
};

line_scales scales_of(const chart_days& drawn, const std::map<int, series_values>& totals,
                      bool ranks) {
  std::int64_t low = 0, high = 0;
  for (const auto& [player, series] : totals) {
    for (const std::optional<std::int64_t>& t : series) {
      if (t) low = std::min(low, *t), high = std::max(high, *t);
    }
  }
  line_scales scales{drawn.days, {}, 0, 0, drawn.thinned, 0, 0};
  if (ranks) {
    for (std::int64_t r = 1; r <= std::max<std::int64_t>(high, 2); ++r) scales.y_ticks.push_back(r);
    scales.y_bottom = scales.y_ticks.back();
    scales.y_top = 1;
  } else {
    scales.y_ticks = nice_ticks(low, high);
    scales.y_bottom = scales.y_ticks.front();
    scales.y_top = scales.y_ticks.back();
  }
  if (drawn.thinned > 0) {
    const auto n = static_cast<std::int64_t>(drawn.days.size());
    const auto k = static_cast<std::int64_t>(drawn.thinned);
    scales.split = place(k, 0, n - 1, kLeft + kInset, kRight - kInset);
    scales.room = scales.split - place(k - 1, 0, n - 1, kLeft + kInset, kRight - kInset);
  }
  return scales;
}

// A grid line and a label at every tick of the values.
std::string value_axis(const line_scales& scales) {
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
std::vector<bool> marked_days(const series_values& totals, const line_scales& scales) {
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

series_paths paths_of(const series_values& totals, const line_scales& scales) {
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

// A value as a marker's title says it.
std::string value_text(std::int64_t v, const line_measure& measure) {
  return measure.ranks ? "rank " + std::to_string(v) : grouped(v);
}

std::string series(const history_row& r, const series_values& totals, const line_scales& scales,
                   const line_measure& measure) {
  const std::size_t s = slot(r.player);
  const std::string name = escape_html(r.name);
  const series_paths paths = paths_of(totals, scales);
  std::string out = "<g class=\"series\" id=\"" + std::string(measure.id) + "-" +
                    std::to_string(r.player) + "\" data-player=\"" + std::to_string(r.player) +
                    "\" color=\"" + std::string(kColour[s]) + "\"><path class=\"line\" d=\"" +
                    paths.solid + "\"/>";
  if (!paths.dashed.empty()) out += "<path class=\"line gap\" d=\"" + paths.dashed + "\"/>";
  out += "\n";
  const std::vector<bool> marked = marked_days(totals, scales);
  for (std::size_t k = 0; k < totals.size(); ++k) {
    if (!marked[k]) continue;
    const std::int16_t day = scales.days[k];
    out += marker_at(r.player, scales.x_of(day), scales.y_of(*totals[k])) + "<title>" + name +
           ", day " + std::to_string(day) + ": " + value_text(*totals[k], measure) +
           "</title></use>\n";
  }
  return out + "</g>\n";
}

}  // namespace

std::string thinning_note(const chart_days& drawn) {
  if (drawn.thinned == 0) return "";
  const std::int16_t whole_from = drawn.days[drawn.thinned];
  return "<p class=\"chart-note\">Left of the dashed line, one turn in " +
         std::to_string(drawn.step) + " up to day " + std::to_string(whole_from - 1) +
         "; right of it, every turn from day " + std::to_string(whole_from) + ": " +
         grouped(static_cast<std::int64_t>(drawn.days.size())) + " of the " +
         grouped(static_cast<std::int64_t>(drawn.recorded)) + " turns the history holds.</p>\n";
}

std::string line_chart(const page_view& view, const chart_days& drawn,
                       const line_measure& measure) {
  const std::map<int, series_values> values = values_by_player(view, drawn, measure);
  const line_scales scales = scales_of(drawn, values, measure.ranks);
  const std::string label = "Line chart of every empire's " + std::string(measure.what) +
                            " per recorded turn, days " + std::to_string(scales.first_day()) +
                            " to " + std::to_string(scales.last_day());
  std::string out = "<figure>\n<h2>" + std::string(measure.title) +
                    "</h2>\n<svg class=\"chart line-chart\" viewBox=\"0 0 480 300\" "
                    "role=\"img\" aria-label=\"" +
                    escape_html(label) + "\">\n" + value_axis(scales) + day_axis(scales);
  // In rank order from the last, so that the leader is drawn last, on top;
  // then a copy of each line, shown only when its empire is picked out, on
  // top of them all.
  for (auto r = view.rows.rbegin(); r != view.rows.rend(); ++r) {
    out += series(*r, values.at(r->player), scales, measure);
  }
  for (const history_row& r : view.rows) {
    out += "<use class=\"front\" href=\"#" + std::string(measure.id) + "-" +
           std::to_string(r.player) + "\" data-player=\"" + std::to_string(r.player) + "\"/>\n";
  }
  return out + "</svg>\n" + thinning_note(drawn) + "</figure>\n";
}

}  // namespace plexrank::page
