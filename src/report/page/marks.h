// How the page tells the empires apart: a colour and a marker shape per
// player number, the same on every chart and in every legend, so that
// colour is never the only cue; and the colours of the three scores the
// bars stack.
#ifndef PLEXRANK_REPORT_PAGE_MARKS_H_
#define PLEXRANK_REPORT_PAGE_MARKS_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "report/history.h"

namespace plexrank::page {

// Okabe and Ito's colours less their yellow, too faint on white, and three
// of Tol's muted ones; by player number.
constexpr auto kColour = std::to_array<std::string_view>(
    {"#0072B2", "#E69F00", "#009E73", "#CC79A7", "#56B4E9", "#D55E00", "#000000", "#882255",
     "#999933", "#332288", "#888888"});

// Marker outlines around the point, as relative path commands: circle,
// square, triangles up and down, diamond, plus, cross, triangles right and
// left, hexagon, pentagon.
constexpr auto kShape = std::to_array<std::string_view>({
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
});
static_assert(kColour.size() == kPlayers && kShape.size() == kPlayers,
              "a colour and a shape for each player number, no fewer and no more");

// The colours of the stacked scores.
constexpr std::string_view kShipColour = "#0072B2";
constexpr std::string_view kPlanetColour = "#E69F00";
constexpr std::string_view kStarbaseColour = "#009E73";

// The index of a player number's colour and shape; a number outside 1 to
// kPlayers takes the nearest.
std::size_t slot(int player);

// The markers' shapes, as an SVG of no size holding a path `m1`,
// `m2`, ... per player, so that a chart's markers name their shape and give only
// their place: the page's first element.
std::string marker_shapes();

// A player's marker in a chart at (x, y), in tenths: a <use> of its shape,
// left open for a title.
std::string marker_at(int player, std::int64_t x, std::int64_t y);

// A player's marker in its colour, as a small inline SVG beside a name.
std::string key(int player);

// The legend of the empires: each one's marker and name, in the order of
// `rows`, as labels that pick it out (pick.h), and one for every empire
// alike.
std::string legend(const std::vector<history_row>& rows);

// A square of `colour`, as a small inline SVG beside a score's name.
std::string swatch(std::string_view colour);

}  // namespace plexrank::page

#endif  // PLEXRANK_REPORT_PAGE_MARKS_H_
