#include "report/standings_page.h"

#include <gtest/gtest.h>

#include <regex>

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

TEST(StandingsPageTest, EscapesEveryMarkupCharacter) {
  EXPECT_EQ(escape_html("<script>alert(1)</script>"), "&lt;script&gt;alert(1)&lt;/script&gt;");
  EXPECT_EQ(escape_html("Tom & \"Jerry\" 'n'"), "Tom &amp; &quot;Jerry&quot; &#39;n&#39;");
  EXPECT_EQ(escape_html("K\xC3\xA4hri\x01\x7F"), "K\xC3\xA4hri\xEF\xBF\xBD\xEF\xBF\xBD");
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

TEST(StandingsPageTest, ShowsEachPlayersChangeSinceThePreviousRecordedTurn) {
  std::vector<history_row> history = turn_of(40);  // an older turn, not compared
  for (history_row& r : history) r.rank = 12 - r.rank;
  const std::vector<history_row> previous = turn_of(44);
  history.insert(history.end(), previous.begin(), previous.end());
  std::vector<history_row> turn = turn_of(45);
  turn[0] = row(45, 1, 3, 8500);  // player 3 up two places, 500 less
  turn[1] = row(45, 2, 2, 10000);
  turn[2] = row(45, 3, 1, 11123);  // player 1 down two, 123 more
  turn[10] = row(45, 11, 11, 0);   // player 11 is not in the previous turn
  turn[10].read = false;
  history.erase(history.begin() + 11 + 10);
  const std::string page = format_standings_page(turn, history);

  EXPECT_NE(table_row(page, 3).find("\u25B22</td>"), std::string::npos) << table_row(page, 3);
  EXPECT_NE(table_row(page, 3).find(">\u2212500</td>"), std::string::npos);
  EXPECT_NE(table_row(page, 1).find("\u25BC2</td>"), std::string::npos);
  EXPECT_NE(table_row(page, 1).find(">+123</td>"), std::string::npos);
  EXPECT_NE(table_row(page, 1).find(">11,123</td>"), std::string::npos);
  EXPECT_NE(table_row(page, 2).find(">=</td>"), std::string::npos);
  EXPECT_NE(table_row(page, 2).find(">0</td>"), std::string::npos);
  EXPECT_NE(table_row(page, 11).find(">new</td>"), std::string::npos);
  EXPECT_NE(table_row(page, 11).find("not read"), std::string::npos);
  EXPECT_EQ(table_row(page, 2).find("not read"), std::string::npos);
  // Rows in rank order.
  EXPECT_LT(page.find("<tr data-player=\"3\""), page.find("<tr data-player=\"2\""));
  EXPECT_LT(page.find("<tr data-player=\"1\""), page.find("<tr data-player=\"4\""));
  // The chart has days 40, 44 and 45: three markers per player, two for 11.
  EXPECT_EQ(count(page, "class=\"marker\""), 3u * 11 - 1);
}

TEST(StandingsPageTest, OneRecordedTurnIsAPointPerPlayer) {
  const std::string page = format_standings_page(turn_of(12), {});
  EXPECT_EQ(count(page, "<g class=\"series\""), 11u);
  EXPECT_EQ(count(page, "class=\"marker\""), 11u);
  const std::regex one_point("<polyline class=\"line\" points=\"[0-9.]+,[0-9.]+\"/>");
  EXPECT_EQ(std::distance(std::sregex_iterator(page.begin(), page.end(), one_point),
                          std::sregex_iterator()),
            11);
  // Eleven bars, each of three stacked parts.
  EXPECT_EQ(count(page, "<g class=\"bar\""), 11u);
  EXPECT_EQ(count(page, "<rect x="), 33u);
}

TEST(StandingsPageTest, IsSelfContainedAndShowsNamesAsText) {
  std::vector<history_row> turn = turn_of(12);
  turn[0].name = "<script>alert(1)</script>";
  turn[1].name = "Tom & \"Jerry\"";
  turn[2].event_date = "<b>";
  const std::string page = format_standings_page(turn, {});
  for (const char* absent : {"<script", "<b>", "http:", "https:", "//", "url(",
                             "src=", "href=", "@import", "<link", "<img", "Tom & "}) {
    EXPECT_EQ(page.find(absent), std::string::npos) << absent;
  }
  EXPECT_NE(page.find(">&lt;script&gt;alert(1)&lt;/script&gt;</td>"), std::string::npos);
  EXPECT_NE(page.find(">Tom &amp; &quot;Jerry&quot;</td>"), std::string::npos);
  for (const char* present :
       {"<!doctype html>\n<html lang=\"en\">", "<meta charset=\"utf-8\">", "name=\"viewport\"",
        "<title>Standings, day 12</title>", "@media print", "role=\"img\" aria-label=\""}) {
    EXPECT_NE(page.find(present), std::string::npos) << present;
  }
  EXPECT_EQ(page, format_standings_page(turn, {}));
}

}  // namespace
}  // namespace plexrank
