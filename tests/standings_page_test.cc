#include "report/standings_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <regex>

#include "report/page/geometry.h"
#include "report/page/page_text.h"
#include "report/text.h"

namespace plexrank {
namespace {

history_row row(std::int16_t day, int rank, int player, std::int64_t total) {
  history_row r;
  r.game_day = day;
  r.event_date = "03-04-2027";
  r.rank = rank;
  r.player = player;
  r.name = "Empire " + std::to_string(player);
  r.total_score = total;
  r.ship_score = total / 2;
  r.planet_score = total - total / 2;
  r.read = true;
  return r;
}

// Eleven players, player p ranked p-th with 1000 * (12 - p).
std::vector<history_row> turn_of(std::int16_t day) {
  std::vector<history_row> rows;
  for (int p = 1; p <= 11; ++p) rows.push_back(row(day, p, p, 1000 * (12 - p)));
  return rows;
}

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
    ++n;
  }
  return n;
}

// The text of the table row of `player`.
std::string table_row(const std::string& page, int player) {
  const std::string open = "<tr data-player=\"" + std::to_string(player) + "\"";
  const std::size_t at = page.find(open);
  return at == std::string::npos ? "" : page.substr(at, page.find("</tr>", at) - at);
}

// The rows of an empire's table of turns, newest first: each row's cells,
// joined by spaces.
std::vector<std::string> turns_of(const std::string& page, int player) {
  const std::size_t at =
      page.find("<section class=\"empire-turns\" data-player=\"" + std::to_string(player) + "\"");
  if (at == std::string::npos) return {};
  const std::string section = page.substr(at, page.find("</section>", at) - at);
  static const std::regex row("<tr>(<td[^>]*>[^<]*</td>)+</tr>");
  static const std::regex cell("<td[^>]*>([^<]*)</td>");
  std::vector<std::string> out;
  for (auto r = std::sregex_iterator(section.begin(), section.end(), row);
       r != std::sregex_iterator(); ++r) {
    const std::string text = (*r)[0];
    std::string cells;
    for (auto c = std::sregex_iterator(text.begin(), text.end(), cell); c != std::sregex_iterator();
         ++c) {
      cells += (cells.empty() ? "" : " ") + std::string((*c)[1]);
    }
    out.push_back(cells);
  }
  return out;
}

// The page keeps each number of a row as added, whether it fits the
// narrow form a row is held in or not.
TEST(PageHistoryTest, GivesBackEachShownNumberNarrowOrWhole) {
  history_row r = row(4, 2, 7, 1001);
  r.ship_score = 1002;
  r.planet_score = 1003;
  r.starbase_score = 1004;
  r.minefield_score = 1005;
  r.no_starbases = 11;
  r.no_planets = 12;
  r.no_capital_ships = 13;
  r.no_freighters = 14;
  struct wider {
    const char* what;
    void (*widen)(history_row*);
  } const cases[] = {
      {"every number narrow", [](history_row*) {}},
      {"a score beyond 32 bits", [](history_row* w) { w->planet_score = std::int64_t{1} << 40; }},
      {"the least total", [](history_row* w) { w->total_score = INT64_MIN; }},
      {"a count beyond 16 bits", [](history_row* w) { w->no_capital_ships = 40000; }},
  };
  for (const wider& c : cases) {
    history_row w = r;
    c.widen(&w);
    const page_history h({row(3, 1, 7, 5), w});
    const page_history::values v = h.values_of(h.points().back());
    EXPECT_EQ(v.rank, 2) << c.what;
    EXPECT_EQ(v.of<&history_row::total_score>(), w.total_score) << c.what;
    EXPECT_EQ(v.of<&history_row::ship_score>(), w.ship_score) << c.what;
    EXPECT_EQ(v.of<&history_row::planet_score>(), w.planet_score) << c.what;
    EXPECT_EQ(v.of<&history_row::starbase_score>(), w.starbase_score) << c.what;
    EXPECT_EQ(v.of<&history_row::minefield_score>(), w.minefield_score) << c.what;
    EXPECT_EQ(v.of<&history_row::no_starbases>(), w.no_starbases) << c.what;
    EXPECT_EQ(v.of<&history_row::no_planets>(), w.no_planets) << c.what;
    EXPECT_EQ(v.of<&history_row::no_capital_ships>(), w.no_capital_ships) << c.what;
    EXPECT_EQ(v.of<&history_row::no_freighters>(), w.no_freighters) << c.what;
    EXPECT_EQ(h.values_of(h.points().front()).of<&history_row::total_score>(), 5) << c.what;
  }
}

TEST(StandingsPageTest, EscapesEveryMarkupCharacter) {
  EXPECT_EQ(escape_html("<script>alert(1)</script>"), "&lt;script&gt;alert(1)&lt;/script&gt;");
  EXPECT_EQ(escape_html("Tom & \"Jerry\" 'n'"), "Tom &amp; &quot;Jerry&quot; &#39;n&#39;");
  // A name's control bytes are the game's symbols: HTML text may hold none.
  EXPECT_EQ(escape_html("K\xC3\xA4hri\x01\x1E\t\x7F"), "K\u00E4hri\u263A\u25B2\u25CB\u2302");
}

TEST(StandingsPageTest, AxesReadInOneUnitAndZeroIsZero) {
  struct {
    std::int64_t high;
    std::int64_t low;
    const char* labels;
  } cases[] = {
      {7000, 0, "0 1,000 2,000 3,000 4,000 5,000 6,000 7,000"},
      {13517, 0, "0 2k 4k 6k 8k 10k 12k 14k"},
      {95000, -30000, "\u221240k \u221220k 0 20k 40k 60k 80k 100k"},
      {1'500'000, 0, "0 0.2M 0.4M 0.6M 0.8M 1M 1.2M 1.4M 1.6M"},
      {25'000'000, 0, "0 5M 10M 15M 20M 25M"},
      {5'000'000'000, 0, "0 1B 2B 3B 4B 5B"},
  };
  for (const auto& c : cases) {
    const std::vector<std::int64_t> ticks = nice_ticks(c.low, c.high);
    std::string labels;
    for (const std::int64_t t : ticks) {
      labels += (labels.empty() ? "" : " ") + page::axis_total(t, page::axis_unit(ticks));
    }
    EXPECT_EQ(labels, c.labels) << c.high;
  }
}

TEST(StandingsPageTest, TicksStepByOneTwoOrFiveTimesAPowerOfTen) {
  struct {
    std::int64_t low, high;
    std::vector<std::int64_t> ticks;
  } cases[] = {
      {0, 0, {0, 1}},
      {0, 7, {0, 1, 2, 3, 4, 5, 6, 7}},
      {0, 13517, {0, 2000, 4000, 6000, 8000, 10000, 12000, 14000}},
      {0, 40001, {0, 10000, 20000, 30000, 40000, 50000}},
      {46, 57, {46, 48, 50, 52, 54, 56, 58}},
      {-30, 95, {-40, -20, 0, 20, 40, 60, 80, 100}},
  };
  for (const auto& c : cases) EXPECT_EQ(nice_ticks(c.low, c.high), c.ticks) << c.high;
}

// A turn of `day` with the players in `order` from first to last, each
// read with `totals` given in that order.
std::vector<history_row> ranked(std::int16_t day, const std::vector<int>& order,
                                const std::vector<std::int64_t>& totals) {
  std::vector<history_row> rows;
  for (std::size_t k = 0; k < order.size(); ++k) {
    rows.push_back(row(day, static_cast<int>(k) + 1, order[k], totals[k]));
  }
  return rows;
}

// The player's row marked as not read, with the zeros such a row holds.
void not_read(std::vector<history_row>* turn, int player) {
  for (history_row& r : *turn) {
    if (r.player != player) continue;
    r.read = false;
    r.total_score = r.ship_score = r.planet_score = 0;
  }
}

// A player's line in the chart of `measure` (total, rank, ship, planet,
// starbase, planets, capital, freighters, starbases).
std::string series_of(const std::string& page, int player, const std::string& measure = "total") {
  const std::size_t at =
      page.find("<g class=\"series\" id=\"" + measure + "-" + std::to_string(player) +
                "\" data-player=\"" + std::to_string(player) + "\"");
  return at == std::string::npos ? "" : page.substr(at, page.find("</g>", at) - at);
}

struct marker {
  double x, y;
  int day;
};

// The markers of a series, as drawn: their point and the day their title names.
std::vector<marker> markers_of(const std::string& series) {
  static const std::regex pattern(
      "<use class=\"marker\" href=\"#m\\d+\" x=\"(-?[0-9.]+)\" y=\"(-?[0-9.]+)\"><title>[^<]*, day "
      "(-?\\d+):");
  std::vector<marker> out;
  for (auto it = std::sregex_iterator(series.begin(), series.end(), pattern);
       it != std::sregex_iterator(); ++it) {
    out.push_back({std::stod((*it)[1]), std::stod((*it)[2]), std::stoi((*it)[3])});
  }
  return out;
}

// The points a path's d attribute moves or draws to, and how many of its
// subpaths there are.
struct path_points {
  std::vector<std::pair<double, double>> points;
  std::size_t subpaths = 0;
};

path_points points_of(const std::string& series, const std::string& cls) {
  path_points out;
  const std::size_t at = series.find("<path class=\"" + cls + "\" d=\"");
  if (at == std::string::npos) return out;
  const std::size_t from = series.find("d=\"", at) + 3;
  const std::string d = series.substr(from, series.find('"', from) - from);
  static const std::regex pattern("([ML])(-?[0-9.]+) (-?[0-9.]+)");
  for (auto it = std::sregex_iterator(d.begin(), d.end(), pattern); it != std::sregex_iterator();
       ++it) {
    if ((*it)[1] == "M") ++out.subpaths;
    out.points.emplace_back(std::stod((*it)[2]), std::stod((*it)[3]));
  }
  return out;
}

// Days 40 and 44 recorded; 45 is the turn. On day 44 player 5 was not read
// and player 10 is read for the first time on day 45.
struct missed_turn_game {
  std::vector<history_row> history, turn;

  missed_turn_game() {
    history = ranked(40, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
                     {11000, 10000, 9000, 8000, 7000, 6000, 5000, 4000, 3000, 0, 1000});
    not_read(&history, 10);
    std::vector<history_row> day44 =
        ranked(44, {1, 2, 3, 4, 6, 7, 8, 9, 11, 10, 5},
               {11000, 10000, 9000, 8000, 6000, 5000, 4000, 3000, 1000, 0, 0});
    not_read(&day44, 10);
    not_read(&day44, 5);
    history.insert(history.end(), day44.begin(), day44.end());
    turn = ranked(45, {3, 2, 1, 4, 5, 6, 7, 8, 9, 10, 11},
                  {12000, 10000, 9500, 8000, 7100, 6000, 5000, 4000, 3000, 2000, 0});
    not_read(&turn, 11);
  }
};

TEST(StandingsPageTest, ChangesAreAgainstEachPlayersLastTurnThatWasRead) {
  const missed_turn_game game;
  const std::string page = format_standings_page(game.turn, page_history(game.history));
  struct {
    int player;
    const char* move;
    const char* delta;
  } cases[] = {
      {3, "<td class=\"move up\">\u25B22</td>", "<td class=\"delta up\">+3,000</td>"},
      {1, "<td class=\"move down\">\u25BC2</td>", "<td class=\"delta down\">\u22121,500</td>"},
      {2, "<td class=\"move same\">=</td>", "<td class=\"delta same\">=</td>"},
      // Not read on day 44: against day 40, rank 5 and 7,000, not day 44's
      // last place and zeros.
      {5, "<td class=\"move same\">=</td>", "<td class=\"delta up\">+100</td>"},
      // Player 5, ranked above it again, has overtaken no one.
      {6, "<td class=\"move same\">=</td>", "<td class=\"delta same\">=</td>"},
      {10, "<td class=\"move new\">new</td>", "<td class=\"delta new\"></td>"},
      {11, "<td class=\"move none\">-</td>", "<td class=\"delta none\">-</td>"},
  };
  for (const auto& c : cases) {
    EXPECT_NE(table_row(page, c.player).find(c.move), std::string::npos)
        << table_row(page, c.player);
    EXPECT_NE(table_row(page, c.player).find(c.delta), std::string::npos)
        << table_row(page, c.player);
  }
  EXPECT_NE(table_row(page, 11).find("not read"), std::string::npos);
  EXPECT_EQ(table_row(page, 5).find("not read"), std::string::npos);
  // Rows in rank order, as the bulletin ranks them.
  EXPECT_LT(page.find("<tr data-player=\"3\""), page.find("<tr data-player=\"2\""));
  EXPECT_LT(page.find("<tr data-player=\"10\""), page.find("<tr data-player=\"11\""));
}

TEST(StandingsPageTest, AMissedTurnIsAGapInThePlayersLine) {
  const missed_turn_game game;
  const std::string page = format_standings_page(game.turn, page_history(game.history));
  const std::string five = series_of(page, 5);
  const std::vector<marker> marks = markers_of(five);
  ASSERT_EQ(marks.size(), 2u) << five;
  EXPECT_EQ(marks[0].day, 40);
  EXPECT_EQ(marks[1].day, 45);
  // Solid on neither side of the gap, dashed across it, nowhere near 0.
  const path_points solid = points_of(five, "line"), dashed = points_of(five, "line gap");
  EXPECT_EQ(solid.subpaths, 2u);
  ASSERT_EQ(dashed.points.size(), 2u);
  EXPECT_EQ(dashed.points[0], std::pair(marks[0].x, marks[0].y));
  EXPECT_EQ(dashed.points[1], std::pair(marks[1].x, marks[1].y));
  EXPECT_NE(five.find(", day 45: 7,100</title>"), std::string::npos);
  const std::string one = series_of(page, 1);
  EXPECT_EQ(markers_of(one).size(), 3u);
  EXPECT_EQ(points_of(one, "line").subpaths, 1u);
  EXPECT_EQ(one.find("line gap"), std::string::npos);
  // Not read this turn: no point on day 45.
  const std::vector<marker> eleven = markers_of(series_of(page, 11));
  ASSERT_FALSE(eleven.empty());
  EXPECT_EQ(eleven.back().day, 44);
}

TEST(StandingsPageTest, ChartsShowTheNumbers) {
  const missed_turn_game game;
  const std::string page = format_standings_page(game.turn, page_history(game.history));
  // On the latest day each marker stands above the next player's, the
  // leader's highest; days run left to right.
  double above = -1;
  for (const history_row& r : game.turn) {
    if (!r.read) continue;
    const std::vector<marker> marks = markers_of(series_of(page, r.player));
    ASSERT_FALSE(marks.empty()) << r.player;
    EXPECT_EQ(marks.back().day, 45);
    EXPECT_GT(marks.back().y, above) << r.player;
    above = marks.back().y;
    for (std::size_t k = 1; k < marks.size(); ++k) EXPECT_GT(marks[k].x, marks[k - 1].x);
  }
  // Each bar's parts stand end to end from the left, as long as their
  // scores, a negative one with no width; the longest bar is the leader's.
  std::vector<history_row> turn = game.turn;
  turn[2].planet_score = -4000;  // player 1: ships, no room for planets, then starbases
  turn[2].starbase_score = 1000;
  const std::string bars = format_standings_page(turn, page_history(game.history));
  static const std::regex rect("<rect x=\"([0-9.]+)\" y=\"[0-9.]+\" width=\"(-?[0-9.]+)\"");
  const double longest = 12000;  // the leader's 6,000 and 6,000
  for (const history_row& r : turn) {
    const std::string open = "<g class=\"bar\" data-player=\"" + std::to_string(r.player) + "\"";
    const std::size_t at = bars.find(open);
    ASSERT_NE(at, std::string::npos);
    const std::string bar = bars.substr(at, bars.find("</g>", at) - at);
    std::vector<double> x, width;
    for (auto it = std::sregex_iterator(bar.begin(), bar.end(), rect); it != std::sregex_iterator();
         ++it) {
      x.push_back(std::stod((*it)[1]));
      width.push_back(std::stod((*it)[2]));
    }
    ASSERT_EQ(x.size(), 3u);
    EXPECT_EQ(x[0], 10.0);
    const std::int64_t parts[] = {r.ship_score, std::max<std::int64_t>(r.planet_score, 0),
                                  r.starbase_score};
    for (std::size_t k = 0; k < 3; ++k) {
      EXPECT_GE(width[k], 0.0) << r.player;
      if (k > 0) {
        EXPECT_NEAR(x[k], x[k - 1] + width[k - 1], 0.05) << r.player;
      }
      EXPECT_NEAR(width[k], 380.0 * static_cast<double>(parts[k]) / longest, 0.11) << r.player;
    }
  }
}

TEST(StandingsPageTest, ShowsTheLatestTurnTheHistoryHolds) {
  std::vector<history_row> history;
  for (const int day : {40, 41, 42}) {
    const auto t = turn_of(static_cast<std::int16_t>(day));
    history.insert(history.end(), t.begin(), t.end());
  }
  std::vector<history_row> turn = turn_of(41);  // an older turn, run again
  turn[0].total_score = 12345;
  const std::string page = format_standings_page(turn, page_history(history));
  EXPECT_NE(page.find("<h1>Standings, day 42</h1>"), std::string::npos);
  EXPECT_NE(page.find("<p class=\"note\">This run read day 41, the page shows day 42, the "
                      "latest turn the history holds.</p>"),
            std::string::npos);
  // The table is day 42's against day 41's, the run's values among them.
  EXPECT_NE(table_row(page, 1).find("<td class=\"delta down\">\u22121,345</td>"), std::string::npos)
      << table_row(page, 1);
  EXPECT_NE(series_of(page, 1).find(", day 41: 12,345</title>"), std::string::npos);
  EXPECT_NE(page.find("<h2>Scores on day 42</h2>"), std::string::npos);

  // The latest turn is the run's: no note.
  const std::string latest = format_standings_page(turn_of(43), page_history(history));
  EXPECT_NE(latest.find("<h1>Standings, day 43</h1>"), std::string::npos);
  EXPECT_EQ(latest.find("class=\"note\""), std::string::npos);
}

TEST(StandingsPageTest, ARunThatReadNothingShowsNoDayZeroNorNullDate) {
  std::vector<history_row> nothing = turn_of(0);
  for (history_row& r : nothing) {
    r.event_date = "(null)";
    r.read = false;
    r.total_score = r.ship_score = r.planet_score = 0;
  }
  const std::string page = format_standings_page(nothing, page_history());
  EXPECT_NE(page.find("<title>Standings</title>"), std::string::npos);
  EXPECT_NE(page.find("<p class=\"when\">No turn has been read yet"), std::string::npos);
  for (const char* absent : {"day 0", "(null)", "<svg class=\"chart"}) {
    EXPECT_EQ(page.find(absent), std::string::npos) << absent;
  }
  // With a history, its latest turn, and why.
  const std::string shown = format_standings_page(nothing, page_history(turn_of(44)));
  EXPECT_NE(shown.find("<h1>Standings, day 44</h1>"), std::string::npos);
  EXPECT_NE(shown.find("This run read no result file, the page shows day 44"), std::string::npos);
  EXPECT_EQ(shown.find("(null)"), std::string::npos);
}

TEST(StandingsPageTest, ALongHistoryIsThinnedAndSaysSo) {
  page_history history;
  std::size_t bytes = 0;
  for (int day = 1; day <= 32767; ++day) {
    for (history_row& r : turn_of(static_cast<std::int16_t>(day))) {
      r.total_score += day;
      bytes += r.name.size() + r.event_date.size() + 60;
      history.add(r);
    }
  }
  const auto start = std::chrono::steady_clock::now();
  const std::string page = format_standings_page(turn_of(32767), std::move(history));
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  // The page's size bounds the work of making it; the time is only shown,
  // since a busy or small machine sets it.
  EXPECT_LT(page.size(), 2u << 20) << "a history of about " << bytes << " bytes";
  std::printf("a page of %zu bytes in %.3f s\n", page.size(), took.count());
  // Under every line chart.
  // Each empire's table of turns lists the latest 300.
  EXPECT_EQ(count(page, "The last 300 of the 32,767 turns the history holds."), 11u);
  EXPECT_EQ(turns_of(page, 1).size(), 300u);
  // The run's turn (11,000) against the history's day before (11,000 + 32,766).
  EXPECT_EQ(turns_of(page, 1).front(), "32767 1 = 11,000 \u221232,766");
  EXPECT_EQ(count(page,
                  "<p class=\"chart-note\">Left of the dashed line, one turn in 163 up to "
                  "day 32467; right of it, every turn from day 32468: 500 of the 32,767 "
                  "turns the history holds.</p>"),
            9u);
  const path_points line = points_of(series_of(page, 1), "line");
  ASSERT_EQ(line.points.size(), 500u);
  // Every drawn turn has the same room, the last 300 as the thinned ones.
  const double room = (line.points[499].first - line.points[0].first) / 499;
  EXPECT_GT(room, 0.7);
  for (const std::size_t k : {1u, 200u, 201u, 499u}) {
    EXPECT_NEAR(line.points[k].first - line.points[k - 1].first, room, 0.11) << k;
  }
  // The dashed line parts the thinned turns from the whole ones.
  std::smatch split;
  ASSERT_TRUE(
      std::regex_search(page, split, std::regex("<line class=\"axis split\" x1=\"([0-9.]+)\"")));
  EXPECT_GT(std::stod(split[1]), line.points[199].first);
  EXPECT_LT(std::stod(split[1]), line.points[200].first);
}

TEST(StandingsPageTest, ChartsOverTheTurnsBeginWithTheSecondRecordedTurn) {
  const std::string one = format_standings_page(turn_of(12), {});
  EXPECT_EQ(count(one, "<svg class=\"chart line-chart\""), 0u);
  EXPECT_NE(one.find("<p class=\"chart-note\">The charts of the turns begin with the second "
                     "turn recorded.</p>"),
            std::string::npos);
  // The table and the turn's bars, each of three stacked parts.
  EXPECT_EQ(count(one, "<tr data-player="), 11u);
  EXPECT_EQ(count(one, "<g class=\"bar\""), 11u);
  EXPECT_EQ(count(one, "<rect x="), 33u);

  // Nine line charts from the second turn: the total, the rank, three
  // scores and four counts, a marker a player a turn.
  const std::string two = format_standings_page(turn_of(13), page_history(turn_of(12)));
  EXPECT_EQ(count(two, "<svg class=\"chart line-chart\""), 9u);
  EXPECT_EQ(count(two, "<g class=\"series\""), 9 * 11u);
  EXPECT_EQ(count(two, "class=\"marker\""), 9 * 11 * 2u);
  EXPECT_EQ(two.find("begin with the second"), std::string::npos);
}

// The chart whose lines are named `measure`.
std::string chart_of(const std::string& page, const std::string& measure) {
  const std::size_t chart = page.rfind("<svg", page.find("id=\"" + measure + "-"));
  return page.substr(chart, page.find("</svg>", chart) - chart);
}

// The y of the label of `tick` on the value axis of the chart whose lines
// are named `measure`.
double tick_y(const std::string& page, const std::string& measure, const std::string& tick) {
  const std::string svg = chart_of(page, measure);
  const std::regex label("<text x=\"[0-9.]+\" y=\"([0-9.]+)\" dy=\"0.35em\" text-anchor=\"end\">" +
                         tick + "</text>");
  std::smatch m;
  return std::regex_search(svg, m, label) ? std::stod(m[1]) : -1;
}

// The value axis counts in thousands once its top tick reaches 10,000, and
// in millions once it reaches 10,000,000: just below, in the unit before.
TEST(StandingsPageTest, TheTotalsAxisChangesItsUnitAtTenThousandAndTenMillion) {
  const struct {
    std::int64_t best;
    std::vector<std::string> labels;  // from the bottom up
  } cases[] = {
      {8'000, {"0", "1,000", "2,000", "3,000", "4,000", "5,000", "6,000", "7,000", "8,000"}},
      {10'000, {"0", "2k", "4k", "6k", "8k", "10k"}},
      {8'000'000, {"0", "1M", "2M", "3M", "4M", "5M", "6M", "7M", "8M"}},
      {10'000'000, {"0", "2M", "4M", "6M", "8M", "10M"}},
  };
  for (const auto& c : cases) {
    std::vector<history_row> earlier, turn;
    for (int p = 1; p <= 11; ++p) {
      earlier.push_back(row(11, p, p, c.best / 8));
      turn.push_back(row(12, p, p, p == 1 ? c.best : c.best / 4));
    }
    const std::string svg = chart_of(format_standings_page(turn, page_history(earlier)), "total");
    static const std::regex label("text-anchor=\"end\">([^<]*)</text>");
    std::vector<std::string> labels;
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), label);
         it != std::sregex_iterator(); ++it) {
      labels.push_back((*it)[1]);
    }
    EXPECT_EQ(labels, c.labels) << c.best;
  }
}

TEST(StandingsPageTest, RanksRunDownFromTheFirstAndCrossWhereEmpiresOvertake) {
  const missed_turn_game game;
  const std::string page = format_standings_page(game.turn, page_history(game.history));
  // Player 3 was third on days 40 and 44 and is first on day 45; player 1
  // the other way round.
  const std::vector<marker> three = markers_of(series_of(page, 3, "rank"));
  const std::vector<marker> one = markers_of(series_of(page, 1, "rank"));
  ASSERT_EQ(three.size(), 3u);
  ASSERT_EQ(one.size(), 3u);
  EXPECT_EQ(three[1].y, tick_y(page, "rank", "3"));
  EXPECT_EQ(three[2].y, tick_y(page, "rank", "1"));
  EXPECT_EQ(one[2].y, tick_y(page, "rank", "3"));
  EXPECT_LT(tick_y(page, "rank", "1"), tick_y(page, "rank", "11"));
  EXPECT_NE(series_of(page, 3, "rank").find(", day 45: rank 1</title>"), std::string::npos);
  // Not read on day 44 (where the history ranks it last): a gap, not a fall.
  const std::string five = series_of(page, 5, "rank");
  ASSERT_EQ(markers_of(five).size(), 2u) << five;
  EXPECT_EQ(points_of(five, "line gap").points.size(), 2u);
}

TEST(StandingsPageTest, EachScoreAndCountHasItsOwnChart) {
  missed_turn_game game;
  for (history_row& r : game.turn) {
    r.starbase_score = 10 * r.player;
    r.no_planets = 20 + r.player;
    r.no_capital_ships = 40 + r.player;
    r.no_freighters = 60 + r.player;
    r.no_starbases = r.player;
  }
  // Player 4's numbers do not fit the narrow form a point is held in.
  game.turn[3].ship_score = 5'000'000'000;
  game.turn[3].no_planets = 40'000;
  const std::string page = format_standings_page(game.turn, page_history(game.history));
  EXPECT_NE(series_of(page, 4, "ship").find(", day 45: 5,000,000,000</title>"), std::string::npos);
  EXPECT_NE(series_of(page, 4, "planets").find(", day 45: 40,000</title>"), std::string::npos);
  EXPECT_NE(series_of(page, 4, "rank").find(", day 45: rank 4</title>"), std::string::npos);
  // Player 3's day 45: 12,000 shared between ships and planets.
  const struct {
    const char* measure;
    const char* value;
  } cases[] = {{"ship", "6,000"}, {"planet", "6,000"},  {"starbase", "30"}, {"planets", "23"},
               {"capital", "43"}, {"freighters", "63"}, {"starbases", "3"}};
  for (const auto& c : cases) {
    const std::string line = series_of(page, 3, c.measure);
    EXPECT_NE(line.find(std::string(", day 45: ") + c.value + "</title>"), std::string::npos)
        << c.measure;
    EXPECT_EQ(markers_of(line).size(), 3u) << c.measure;
    // The same shape as on every other chart.
    EXPECT_NE(line.find("href=\"#m3\""), std::string::npos) << c.measure;
  }
}

TEST(StandingsPageTest, EveryEmpireCanBePickedOutFromTheTableOrALegend) {
  const missed_turn_game game;
  const std::string page = format_standings_page(game.turn, page_history(game.history));
  EXPECT_NE(page.find("<input type=\"radio\" name=\"pick\" class=\"pick\" id=\"pick-0\" checked"),
            std::string::npos);
  for (const history_row& r : game.turn) {
    const std::string n = std::to_string(r.player);
    EXPECT_EQ(count(page, "id=\"pick-" + n + "\""), 1u) << n;
    // Its name in the table and in the three legends.
    EXPECT_EQ(count(page, "<label for=\"pick-" + n + "\"><svg class=\"key\""), 4u) << n;
    EXPECT_NE(table_row(page, r.player).find("<label for=\"pick-" + n + "\">"), std::string::npos);
    // Each chart's copy of its line, drawn after every line, and the rules
    // that show it and dim the others.
    EXPECT_EQ(count(page, "<use class=\"front\" href=\"#"), 9 * 11u);
    for (const char* measure : {"total", "rank", "ship", "freighters"}) {
      const std::size_t front =
          page.find("<use class=\"front\" href=\"#" + std::string(measure) + "-" + n + "\"");
      ASSERT_NE(front, std::string::npos) << measure;
      EXPECT_GT(front, page.find("</g>", page.find(std::string("id=\"") + measure + "-3\"")));
    }
    EXPECT_NE(page.find("main:has(#pick-" + n + ":checked) use[data-player=\"" + n +
                        "\"]{display:inline}"),
              std::string::npos);
  }
}

TEST(StandingsPageTest, IsSelfContainedAndShowsNamesAsText) {
  std::vector<history_row> turn = turn_of(12);
  turn[0].name = "<script>alert(1)</script>";
  turn[1].name = "Tom & \"Jerry\"";
  turn[2].event_date = "<b>";
  const std::string page = format_standings_page(turn, page_history(turn_of(11)));
  for (const char* absent : {"<script", "<b>", "http:", "https:", "//", "url(", "src=", "@import",
                             "<link", "<img", "Tom & "}) {
    EXPECT_EQ(page.find(absent), std::string::npos) << absent;
  }
  // Every reference is to an element of the page.
  static const std::regex reference("href=\"([^\"]*)\"");
  std::size_t references = 0;
  for (auto it = std::sregex_iterator(page.begin(), page.end(), reference);
       it != std::sregex_iterator(); ++it, ++references) {
    const std::string target = (*it)[1];
    ASSERT_EQ(target.front(), '#') << target;
    EXPECT_EQ(count(page, "id=\"" + target.substr(1) + "\""), 1u) << target;
  }
  EXPECT_GT(references, 99u);
  EXPECT_NE(page.find(">&lt;script&gt;alert(1)&lt;/script&gt;</label></td>"), std::string::npos);
  EXPECT_NE(page.find(">Tom &amp; &quot;Jerry&quot;</label></td>"), std::string::npos);
  for (const char* present :
       {"<!doctype html>\n<html lang=\"en\">", "<meta charset=\"utf-8\">", "name=\"viewport\"",
        "<title>Standings, day 12</title>", "@media print", "role=\"img\" aria-label=\""}) {
    EXPECT_NE(page.find(present), std::string::npos) << present;
  }
  EXPECT_EQ(page, format_standings_page(turn, page_history(turn_of(11))));
}

TEST(StandingsPageTest, TheTitleNamesThePageAndItsHeadingAsText) {
  const std::string page =
      format_standings_page(turn_of(12), {}, "Orion <League> & \"co\" \xC9t\xC3\xA9");
  const std::string name = "Orion &lt;League&gt; &amp; &quot;co&quot; \uFFFDt\u00E9";
  EXPECT_NE(page.find("<title>Standings, day 12 \u2013 " + name + "</title>"), std::string::npos);
  EXPECT_NE(page.find("<h1>" + name + " \u2013 Standings, day 12</h1>"), std::string::npos);
  EXPECT_TRUE(is_standings_page(page));
  EXPECT_EQ(first_invalid_utf8(page), std::string::npos);
  const std::string none = format_standings_page({}, {}, "Orion");
  EXPECT_NE(none.find("<title>Standings \u2013 Orion</title>"), std::string::npos);
  EXPECT_NE(none.find("<h1>Orion \u2013 Standings</h1>"), std::string::npos);
}

// Days 44 to 46, every player read but player 3 on day 45, where the
// bulletin ranks it last and the players below it rise a place; player 7
// overtakes player 6 on day 45; player 3 is back in its place on day 46.
struct missing_file_game {
  std::vector<history_row> history, turn;

  missing_file_game() {
    const std::vector<std::int64_t> totals = {11000, 10000, 9000, 8000, 7000, 6000,
                                              5000,  4000,  3000, 2000, 1000};
    history = ranked(44, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, totals);
    std::vector<history_row> day45 = ranked(45, {1, 2, 4, 5, 7, 6, 8, 9, 10, 11, 3}, totals);
    not_read(&day45, 3);
    history.insert(history.end(), day45.begin(), day45.end());
    turn = ranked(46, {1, 2, 3, 4, 5, 7, 6, 8, 9, 10, 11}, totals);
  }
};

TEST(StandingsPageTest, AMissingFileMovesNoOtherEmpire) {
  const missing_file_game game;
  std::vector<history_row> day45(game.history.begin() + 11, game.history.end());
  const std::string on45 = format_standings_page(
      day45,
      page_history(std::vector<history_row>(game.history.begin(), game.history.begin() + 11)));
  const std::string on46 = format_standings_page(game.turn, page_history(game.history));
  struct {
    int player;
    const char* on45;
    const char* on46;
  } cases[] = {
      {4, "=", "="},  // up a place on day 45 and down on 46 in the bulletin's ranks
      {11, "=", "="},      {7, "\u25B21", "="},  // overtook player 6 on day 45
      {6, "\u25BC1", "="}, {3, "-", "="},        // against day 44, its last turn read
  };
  for (const auto& c : cases) {
    EXPECT_NE(table_row(on45, c.player).find(std::string("\">") + c.on45 + "</td>"),
              std::string::npos)
        << c.player << ": " << table_row(on45, c.player);
    EXPECT_NE(table_row(on46, c.player).find(std::string("\">") + c.on46 + "</td>"),
              std::string::npos)
        << c.player << ": " << table_row(on46, c.player);
  }
  // Each empire's turns, newest first, with the same changes.
  EXPECT_EQ(turns_of(on46, 3),
            (std::vector<std::string>{"46 3 = 9,000 =", "45 not read", "44 3 new 9,000 "}));
  EXPECT_EQ(turns_of(on46, 7),
            (std::vector<std::string>{"46 6 = 6,000 \u22121,000", "45 5 \u25B21 7,000 +2,000",
                                      "44 7 new 5,000 "}));
  EXPECT_EQ(turns_of(on46, 4).size(), 3u);
  // Shown only for the empire picked out.
  EXPECT_NE(on46.find(".empire-turns{display:none"), std::string::npos);
  EXPECT_NE(on46.find("main:has(#pick-7:checked) .empire-turns[data-player=\"7\"]{display:block}"),
            std::string::npos);
}

TEST(StandingsPageTest, OnlyAPageThisProgramWroteIsItsOwn) {
  EXPECT_TRUE(is_standings_page(format_standings_page(turn_of(12), {})));
  EXPECT_TRUE(is_standings_page(format_standings_page({}, {}))) << "a page of no turn";
  const std::string head(kPageStart);
  const struct {
    std::string text;
    bool own;
  } cases[] = {
      {head + ", day 57</title>\n<style>", true},  // as the first version wrote it
      {head.substr(0, head.size() - 1), false},    // cut before the title ends
      {"<!doctype html>\n<html lang=\"en\">\n<head>\n<title>League rules</title>", false},
      {"<!DOCTYPE html>" + head.substr(15), false},  // not as this program writes it
  };
  for (const auto& c : cases) EXPECT_EQ(is_standings_page(c.text), c.own) << c.text;
}

}  // namespace
}  // namespace plexrank
