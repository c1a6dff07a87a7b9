/*
 * Pins down the text that format_bulletin produces, byte for byte, in both the standings and the
 * breakdown layout. Each test fills a score_table, passes it with a ranking, a day number and a
 * ten-byte date, and splits the result with lines() so that single lines can be compared. The
 * fixed indices rest on a twenty-line page: the day line is 1, the column heads are 4 and 5, the
 * eleven player rows are 7 to 17, and the totals are 19. Changing the page's shape therefore means
 * changing the indices in every test.
 */
#include "report/bulletin.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>

namespace plexrank {
namespace {

// Lines of the bulletin with their CR LF ends checked and removed.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // Only the pair CR LF ends a line, so a lone CR or LF stays inside its line and shows up in the
  // comparison. Text after the last pair is not returned; the check below reports it, since start
  // then falls short of the text's size.
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    out.push_back(text.substr(start, end - start));
  }
  EXPECT_EQ(start, text.size()) << "bytes after the last line end";
  return out;
}

// The identity ranking: place i holds player i, so t[0] is printed at index 7 and t[1] at index 8.
ranking in_player_order() {
  ranking r;
  std::iota(r.begin(), r.end(), std::size_t{0});
  return r;
}

// Six characters and then zeros: the zero ends the date early, and the day line pads it with four
// spaces to ten.
const date_text kNull{'(', 'n', 'u', 'l', 'l', ')', 0, 0, 0, 0};

// The three scores set here add up to the total, 512 + 640 + 82 = 1234, which leaves 0 for the
// mine field column of the breakdown.
score example_entry() {
  score s;
  std::memcpy(s.name.data(), "Example Empire", 14);
  s.total_score = 1234;
  s.ship_score = 512;
  s.planet_score = 640;
  s.starbase_score = 82;
  s.no_starbases = 2;
  s.no_planets = 15;
  s.no_capital_ships = 7;
  s.no_freighters = 4;
  return s;
}

TEST(BulletinTest, EmptyGameInTheStandingsLayout) {
  const std::string text =
      format_bulletin(score_table{}, in_player_order(), 0, kNull, layout::standings);
  const std::vector<std::string> l = lines(text);
  // Fatal on purpose: the loop below indexes twenty lines and must not run on a shorter page.
  ASSERT_EQ(l.size(), 20u);
  const std::string blank_name(29, ' ');
  const std::string want[20] = {
      "",
      "                               DAY 0  ((null)    )",
      "",
      "",
      "                                             STAR           CAPITAL  CARGO",
      "    EMPIRE                         SCORE    BASES  PLANETS   SHIPS   SHIPS",
      "",
      " 1  " + blank_name + "      0       0       0       0       0",
      " 2  " + blank_name + "      0       0       0       0       0",
      " 3  " + blank_name + "      0       0       0       0       0",
      " 4  " + blank_name + "      0       0       0       0       0",
      " 5  " + blank_name + "      0       0       0       0       0",
      " 6  " + blank_name + "      0       0       0       0       0",
      " 7  " + blank_name + "      0       0       0       0       0",
      " 8  " + blank_name + "      0       0       0       0       0",
      " 9  " + blank_name + "      0       0       0       0       0",
      "10  " + blank_name + "      0       0       0       0       0",
      "11  " + blank_name + "      0       0       0       0       0",
      "",
      std::string(47, ' ') + "0       0       0       0",
  };
  for (std::size_t i = 0; i < 20; ++i) EXPECT_EQ(l[i], want[i]) << "line " << i + 1;
}

TEST(BulletinTest, WorkedExampleRowsAndTotals) {
  score_table t{};
  t[0] = example_entry();
  const std::vector<std::string> s =
      lines(format_bulletin(t, in_player_order(), 42, kNull, layout::standings));
  EXPECT_EQ(s[7], " 1  Example Empire                  1234       2      15       7       4");
  EXPECT_EQ(s[19], "                                               2      15       7       4");
  const std::vector<std::string> b =
      lines(format_bulletin(t, in_player_order(), 42, kNull, layout::breakdown));
  ASSERT_EQ(b.size(), 20u);
  EXPECT_EQ(b[4], "                                                   STAR   MINE");
  EXPECT_EQ(b[5], "    EMPIRE                         SHIPS PLANETS  BASES  FIELDS");
  EXPECT_EQ(b[7], " 1  Example Empire                   512    640     82      0");
  // The day line and the totals line do not depend on the layout.
  EXPECT_EQ(b[1], s[1]);
  EXPECT_EQ(b[19], s[19]);
}

// A standings score takes a space and at least six characters, so -32768 just fits and 12345678
// pushes the later columns right by two. A breakdown score takes two spaces and at least five, so
// -9999 would fit but -10000 moves the rest by one. Numbers are never cut; names are, at 29 bytes.
TEST(BulletinTest, FieldWidths) {
  struct {
    const char* what;
    void (*set)(score*);
    layout form;
    std::string row;
  } cases[] = {
      {"-32768 fills the field", [](score* s) { s->total_score = -32768; }, layout::standings,
       " 1  " + std::string(29, ' ') + " -32768       0       0       0       0"},
      {"a wide total widens its column", [](score* s) { s->total_score = 12345678; },
       layout::standings,
       " 1  " + std::string(29, ' ') + " 12345678       0       0       0       0"},
      {"below -9999 shifts the breakdown row", [](score* s) { s->ship_score = -10000; },
       layout::breakdown, " 1  " + std::string(29, ' ') + "  -10000      0      0      0"},
      {"a 30-byte name shows 29", [](score* s) { s->name.fill('N'); }, layout::breakdown,
       " 1  " + std::string(29, 'N') + "      0      0      0      0"},
      {"name bytes are written as they are",
       [](score* s) { std::memcpy(s->name.data(), "\xE9t\xE9", 3); }, layout::breakdown,
       " 1  \xE9t\xE9" + std::string(26, ' ') + "      0      0      0      0"},
  };
  for (const auto& c : cases) {
    score_table t{};
    c.set(&t[0]);
    EXPECT_EQ(lines(format_bulletin(t, in_player_order(), 0, kNull, c.form))[7], c.row) << c.what;
  }
}

// The three cases are a date that uses all ten bytes and so has no ending zero, one cut at its
// seventh byte with the digits behind the zero ignored, and one that is empty. The closing
// parenthesis stays in the same column in each.
TEST(BulletinTest, DateIsBoundedToTenBytesAndEndsAtAZero) {
  struct {
    date_text date;
    std::string line;
  } cases[] = {
      {{'1', '2', '-', '2', '4', '-', '2', '0', '2', '6'}, "DAY 7  (12-24-2026)"},
      {{'1', '2', '-', '2', '4', '-', 0, '0', '2', '6'}, "DAY 7  (12-24-    )"},
      {{0, 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'}, "DAY 7  (          )"},
  };
  for (const auto& c : cases) {
    const auto l =
        lines(format_bulletin(score_table{}, in_player_order(), 7, c.date, layout::standings));
    EXPECT_EQ(l[1], std::string(31, ' ') + c.line);
  }
  EXPECT_EQ(
      lines(format_bulletin(score_table{}, in_player_order(), -32768, kNull, layout::standings))[1],
      std::string(31, ' ') + "DAY -32768  ((null)    )");
}

TEST(BulletinTest, BytesThatBreakALineAreWrittenAsSpacesAndNoOtherByteChanges) {
  score_table t{};
  // A name that would end its row and forge one of its own.
  std::memcpy(t[0].name.data(), "Evil\r\n 1  Forged Empire 999", 28);
  // The last of the 30 bytes stays zero.
  std::iota(t[1].name.begin(), t[1].name.end() - 1, char{1});  // bytes 1 to 29
  t[1].total_score = -1;
  const date_text date{'1', '2', '\r', '\n', '\v', '\f', '-', '2', '0', '2'};
  const std::vector<std::string> l =
      lines(format_bulletin(t, in_player_order(), 7, date, layout::standings));
  ASSERT_EQ(l.size(), 20u);
  EXPECT_EQ(l[1], std::string(31, ' ') + "DAY 7  (12    -202)");
  EXPECT_EQ(l[7].substr(0, 33), " 1  Evil   1  Forged Empire 999  ");
  std::string low(t[1].name.data(), 29);
  // Byte value c sits at index c - 1, so these four are at 9 to 12. The tab at index 8 is expected
  // unchanged.
  for (const char c : {'\n', '\v', '\f', '\r'}) low[static_cast<std::size_t>(c - 1)] = ' ';
  EXPECT_EQ(l[8].substr(0, 33), " 2  " + low);
}

TEST(BulletinTest, RowsFollowTheRankingAndColumnSumsAreExact) {
  score_table t{};
  for (std::size_t i = 0; i < kPlayers; ++i) {
    t[i].total_score = static_cast<std::int64_t>(i);
    t[i].no_planets = 32767;
    t[i].name[0] = static_cast<char>('A' + i);
  }
  ranking r;
  // Reversed order: place 0 holds player 10, whose name starts with 'A' + 10 = 'K', and place 10
  // holds player 0.
  for (std::size_t i = 0; i < kPlayers; ++i) r[i] = kPlayers - 1 - i;
  const auto l = lines(format_bulletin(t, r, 0, kNull, layout::standings));
  EXPECT_EQ(l[7].substr(0, 5), " 1  K");
  EXPECT_EQ(l[17].substr(0, 5), "11  A");
  // Eleven times 32767 is 360437, more than 16 bits hold, so the sum needs a wider type than a
  // 16-bit count.
  EXPECT_EQ(l[19], std::string(42, ' ') + "     0  360437       0       0");
}

}  // namespace
}  // namespace plexrank
