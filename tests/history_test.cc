// The score history as text: rows from the standings, the CSV written and
// read back, the faults that refuse a text, and merging turns.
#include "report/history.h"

#include <gtest/gtest.h>

#include <cstring>
#include <nlohmann/json.hpp>

#include "report/standings_json.h"
#include "report/text.h"
#include "system/file_system.h"
#include "test_util.h"

namespace plexrank {
namespace {

using testing::history_turn;

// Holds the fifteen column names in order and ends in CRLF. Tests below use its length to cut the
// header off a formatted text, and the position two before its end to find the carriage return.
constexpr const char* kHeader =
    "game_day,event_date,rank,player,name,total_score,ship_score,planet_score,starbase_score,"
    "minefield_score,no_starbases,no_planets,no_capital_ships,no_freighters,read\r\n";

// Gives one entry per row, repeats included, so comparing the result checks both the order of the
// days and how many rows each has.
std::vector<std::int16_t> days_of(const std::vector<history_row>& rows) {
  std::vector<std::int16_t> days;
  for (const history_row& r : rows) days.push_back(r.game_day);
  return days;
}

// Builds the same turn twice, once as JSON and once as rows, and compares them position by
// position, so the order of the players has to agree as well as their values. Each score field
// follows its own pattern, so a mixed-up column shows: index 3 gets ship 3007, planet 9, starbase
// 5 and total 3021. Totals rise with the index, which leaves no ties to rank.
TEST(HistoryTest, TurnRowsHoldTheValuesOfTheJsonStandings) {
  score_table t{};
  for (std::size_t i = 0; i < kPlayers; ++i) {
    t[i].ship_score = static_cast<std::int64_t>(i * 1000 + 7);
    t[i].planet_score = static_cast<std::int64_t>(i * 3);
    t[i].starbase_score = 5;
    t[i].total_score = t[i].ship_score + t[i].planet_score + t[i].starbase_score;
    t[i].no_starbases = static_cast<std::int32_t>(i);
    t[i].no_planets = 2;
    t[i].no_capital_ships = 3;
    t[i].no_freighters = static_cast<std::int32_t>(i + 4);
  }
  // The 15 bytes are 14 characters and the terminating zero. The byte 0x84 is not UTF-8 by itself,
  // so the name must be converted before the JSON can be parsed, and the comma and quotes need
  // escaping there.
  std::memcpy(t[3].name.data(), "K\x84hri, \"Clans\"", 15);
  std::array<bool, kPlayers> read{};
  read.fill(true);
  // One player is left unread, so the loop also compares how the two outputs present a player
  // whose file was not read.
  read[6] = false;
  const ranking order = rank_players(t);
  const date_text date{'0', '8', '-', '2', '3', '-', '2', '0', '2', '7'};

  const auto json = nlohmann::json::parse(format_standings_json(t, order, read, 46, date));
  const std::vector<history_row> rows = turn_rows(t, order, read, 46, date);
  // Stops the test on a difference in size, since the loop indexes both sequences by the same k.
  ASSERT_EQ(rows.size(), json["players"].size());
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const history_row& r = rows[k];
    const auto& p = json["players"][k];
    EXPECT_EQ(r.game_day, json["game_day"]);
    EXPECT_EQ(r.event_date, json["event_date"]);
    EXPECT_EQ(r.rank, p["rank"]);
    EXPECT_EQ(r.player, p["player"]);
    EXPECT_EQ(r.name, p["name"]);
    EXPECT_EQ(r.total_score, p["total_score"]);
    EXPECT_EQ(r.ship_score, p["ship_score"]);
    EXPECT_EQ(r.planet_score, p["planet_score"]);
    EXPECT_EQ(r.starbase_score, p["starbase_score"]);
    EXPECT_EQ(r.minefield_score, p["minefield_score"]);
    EXPECT_EQ(r.no_starbases, p["no_starbases"]);
    EXPECT_EQ(r.no_planets, p["no_planets"]);
    EXPECT_EQ(r.no_capital_ships, p["no_capital_ships"]);
    EXPECT_EQ(r.no_freighters, p["no_freighters"]);
    EXPECT_EQ(r.read, p["read"]);
  }
}

// Gives each of several rows one difficulty: quotes, a comma, line ends inside a name, characters
// beyond ASCII, an unread player and an extreme number. Some are checked in the written text, and
// the full set is checked by reading it back.
TEST(HistoryTest, FormatsRfc4180AndReadsItBack) {
  std::vector<history_row> rows = history_turn(46);
  rows[0].name = "Tom & \"Jerry\", Inc.";
  rows[1].name = "Two\r\nlines";
  rows[2].name = cp437_to_utf8("K\x84hri \xB0");
  rows[3].event_date = "(null)";
  rows[4].read = false;
  // This is the smallest 64-bit value. It is written as a subtraction because 9223372036854775808
  // does not fit a signed 64-bit literal, even with a minus in front.
  rows[5].total_score = -9223372036854775807 - 1;
  rows[6].name = "Lone\rreturn";
  rows[7].name = "Smith, Jones";
  const std::string text = format_history(rows);
  EXPECT_TRUE(text.starts_with(kHeader));
  // The leading line end ties the match to the start of a row. The name is quoted for its comma
  // and quotes, and each inner quote is doubled.
  EXPECT_NE(text.find("\r\n46,01-02-2027,1,11,\"Tom & \"\"Jerry\"\", Inc.\",1146,"),
            std::string::npos);
  EXPECT_NE(text.find(",\"Two\r\nlines\","), std::string::npos);
  EXPECT_NE(text.find(",\"Smith, Jones\","), std::string::npos);
  EXPECT_NE(text.find(",false\r\n"), std::string::npos);
  EXPECT_TRUE(text.ends_with(",true\r\n"));

  const history_parse back = parse_history(text);
  EXPECT_EQ(back.fault, history_fault::none);
  // Compares whole rows, so the lone carriage return, the CRLF inside a name and the converted
  // characters must all survive the round trip unchanged.
  EXPECT_EQ(back.rows, rows);
}

// A text starting with =, +, -, @, tab or carriage return is written in quotes with an apostrophe
// in front. A name that already has apostrophes before such a character gets one more, so reading
// can take off exactly one: '=x is written as "''=x" and comes back as '=x.
TEST(HistoryTest, TextThatASpreadsheetTakesForAFormulaIsWrittenAsTextAndReadBackAsItWas) {
  struct {
    std::string name, field;  // the field as written, between its commas
  } cases[] = {
      {"=HYPERLINK(\"http://evil/\",\"x\")", "\"'=HYPERLINK(\"\"http://evil/\"\",\"\"x\"\")\""},
      {"+cmd|' /C calc'!A0", "\"'+cmd|' /C calc'!A0\""},
      {"-2+3", "\"'-2+3\""},
      {"@SUM(1+1)*cmd", "\"'@SUM(1+1)*cmd\""},
      {"\tTabbed", "\"'\tTabbed\""},
      {"\rReturned", "\"'\rReturned\""},
      // Apostrophes of the name's own before a formula are kept, one more put before them.
      {"'=x", "\"''=x\""},
      {"''+x", "\"'''+x\""},
      // Anything else is written as before.
      {"'quoted'", "'quoted'"},
      {"'", "'"},
      {"a=b", "a=b"},
      {" =b", " =b"},
      {"Kethri Clans", "Kethri Clans"},
  };
  for (const auto& c : cases) {
    std::vector<history_row> rows = history_turn(46);
    // The name and the event date are both free text, so the same value goes through each of them,
    // in different rows.
    rows[0].name = c.name;
    rows[1].event_date = c.name;
    rows[2].total_score = -25;  // a number, never a formula
    const std::string text = format_history(rows);
    // The neighbouring values pin the match to the name of the first row: rank 1 and player 11
    // before it, total 1146 after it. The next check does the same for the date of the second row.
    EXPECT_NE(text.find(",1,11," + c.field + ",1146,"), std::string::npos) << c.name;
    EXPECT_NE(text.find("\r\n46," + c.field + ",2,10,"), std::string::npos) << c.name;
    EXPECT_NE(text.find(",-25,"), std::string::npos);
    const history_scan scan = scan_history(text, 46, [](const history_row&) {});
    EXPECT_EQ(scan.fault, history_fault::none) << c.name;
    // The added apostrophe and quotes are part of the canonical form, so a text just written must
    // not be reported as differing from it.
    EXPECT_TRUE(scan.canonical) << c.name;
    EXPECT_EQ(parse_history(text).rows, rows) << c.name;
  }
}

// Reading takes an apostrophe off only when the field is quoted and a formula character follows
// the apostrophes. So "'Tom, Jerry" keeps its own apostrophe, and an unquoted '=x stays as it is.
TEST(HistoryTest, HistoriesWrittenBeforeFormulasWereNeutralisedReadAsTheyDid) {
  struct {
    std::string field, name;
  } cases[] = {
      {"=x", "=x"},           {"-5", "-5"},
      {"'=x", "'=x"},  // unquoted: an apostrophe is taken off a quoted field only
      {"\"=x, y\"", "=x, y"}, {"\"'Tom, Jerry\"", "'Tom, Jerry"},
      {"\"@\"", "@"},
  };
  for (const auto& c : cases) {
    const std::string text =
        std::string(kHeader) + "46,d,1,2," + c.field + ",1,1,0,0,0,0,0,0,0,true\r\n";
    const history_parse p = parse_history(text);
    // A refused text yields no rows, so the test must stop here before it reads the first one.
    ASSERT_EQ(p.fault, history_fault::none) << c.field;
    EXPECT_EQ(p.rows[0].name, c.name) << c.field;
  }
  // A number in quotes keeps no apostrophe.
  EXPECT_EQ(
      parse_history(std::string(kHeader) + "46,d,1,2,n,\"'-5\",1,0,0,0,0,0,0,0,true\r\n").fault,
      history_fault::bad_number);
}

TEST(HistoryTest, ReadsLineFeedsAByteOrderMarkAndNoLastLineEnd) {
  // Removes the carriage return from the header's line end, leaving a bare line feed. The first
  // row has a line feed inside a quoted name, which must not end the row, and the second row ends
  // with the text.
  const std::string lf =
      std::string(kHeader).replace(std::strlen(kHeader) - 2, 1, "") +
      "3,d,1,2,\"a\nb\",1,1,0,0,0,0,0,0,0,true\n4,d,1,2,x,1,1,0,0,0,0,0,0,0,false";
  const history_parse p = parse_history("\xEF\xBB\xBF" + lf);
  ASSERT_EQ(p.fault, history_fault::none);
  ASSERT_EQ(p.rows.size(), 2u);
  EXPECT_EQ(p.rows[0].name, "a\nb");
  EXPECT_FALSE(p.rows[1].read);
  // An empty text counts as a history without rows, although it has no header.
  EXPECT_TRUE(parse_history("").rows.empty());
  EXPECT_EQ(parse_history(kHeader).fault, history_fault::none);
}

// Each case gives a text, the fault expected and where it is reported. Cases that join a literal
// directly to the header wrap it in std::string, because two character pointers cannot be added.
TEST(HistoryTest, RefusesTextThatIsNotAHistory) {
  const std::string row = "46,d,1,2,n,1,1,0,0,0,0,0,0,0,true\r\n";
  struct {
    std::string text;
    history_fault fault;
    std::size_t line, field;
  } cases[] = {
      {"rank,name\r\n", history_fault::bad_header, 1, 0},
      {row, history_fault::bad_header, 1, 0},
      {kHeader + row + "46,d,1,2,n,1,1,0,0,0,0,0,0,true\r\n", history_fault::field_count, 3, 0},
      {kHeader + row + "\r\n", history_fault::field_count, 3, 0},
      {kHeader + row + "46,d,1,2,n,1,1,0,0,0,0,0,0,0,true,\r\n", history_fault::field_count, 3, 0},
      {kHeader + std::string(1000, ',') + "\r\n" + row, history_fault::field_count, 2, 0},
      // A fault of the quoting comes first, wherever it stands: past a
      // field too many, a bad number, a row recorded twice, a bad header.
      {kHeader + std::string(1000, ',') + "\r\n\"x", history_fault::unclosed_quote, 3, 0},
      {kHeader + std::string("4x,d,1,2,n,1,1,0,0,0,0,0,0,0,true\r\n") + row + "4,n\"x\r\n",
       history_fault::stray_quote, 4, 0},
      {kHeader + row + row + "4,\"open\r\n", history_fault::unclosed_quote, 4, 0},
      {"rank,name\r\n\"open", history_fault::unclosed_quote, 2, 0},
      {kHeader + std::string("46,d,1,2,n\"x,1,1,0,0,0,0,0,0,0,true\r\n"),
       history_fault::stray_quote, 2, 0},
      {kHeader + std::string("46,d,1,2,\"n\"x,1,1,0,0,0,0,0,0,0,true\r\n"),
       history_fault::stray_quote, 2, 0},
      {kHeader + row + "46,d,1,2,\"n\r\n,1,1,0,0,0,0,0,0,0,true\r\n", history_fault::unclosed_quote,
       3, 0},
      {kHeader + std::string("4x,d,1,2,n,1,1,0,0,0,0,0,0,0,true\r\n"), history_fault::bad_number, 2,
       0},
      {kHeader + std::string("40000,d,1,2,n,1,1,0,0,0,0,0,0,0,true\r\n"), history_fault::bad_number,
       2, 0},
      {kHeader + std::string("46,d,12,2,n,1,1,0,0,0,0,0,0,0,true\r\n"), history_fault::bad_number,
       2, 2},
      {kHeader + std::string("46,d,0,2,n,1,1,0,0,0,0,0,0,0,true\r\n"), history_fault::bad_number, 2,
       2},
      {kHeader + std::string("46,d,1,0,n,1,1,0,0,0,0,0,0,0,true\r\n"), history_fault::bad_number, 2,
       3},
      {kHeader + std::string("46,d,1,2,n,1.5,1,0,0,0,0,0,0,0,true\r\n"), history_fault::bad_number,
       2, 5},
      {kHeader + std::string("46,d,1,2,n,1,1,0,0,0,0,0,0,,true\r\n"), history_fault::bad_number, 2,
       13},
      {kHeader + std::string("46,d,1,2,n,1,1,0,0,0,0,0,0,0,yes\r\n"), history_fault::bad_read, 2,
       14},
      {kHeader + row + "46,d,1,2,K\x84hri,1,1,0,0,0,0,0,0,0,true\r\n", history_fault::not_utf8, 3,
       0},
      // An overlong form of "/": UTF-8 holds each character in its shortest form only.
      {kHeader + row + row + "46,d,1,2,a\xE0\x80\xAF,1,1,0,0,0,0,0,0,0,true\r\n",
       history_fault::not_utf8, 4, 0},
  };
  for (const auto& c : cases) {
    const history_parse p = parse_history(c.text);
    EXPECT_EQ(p.fault, c.fault) << c.text;
    EXPECT_EQ(p.line, c.line) << c.text;
    EXPECT_EQ(p.field, c.field) << c.text;
    // A fault anywhere discards everything, including good rows that came before it.
    EXPECT_TRUE(p.rows.empty()) << c.text;
  }
}

// A row is identified by its day and player together. Sharing only one of them is allowed, and day
// -46 is distinct from day 46.
TEST(HistoryTest, ADayAndPlayerRecordedTwiceIsRefusedAtItsSecondRow) {
  const std::string row = "46,d,1,2,n,1,1,0,0,0,0,0,0,0,true\r\n";
  const std::string other_player = "46,d,2,3,n,1,1,0,0,0,0,0,0,0,true\r\n";
  const std::string other_day = "47,d,1,2,n,1,1,0,0,0,0,0,0,0,true\r\n";
  const std::string negative_day = "-46,d,1,2,n,1,1,0,0,0,0,0,0,0,true\r\n";
  EXPECT_EQ(parse_history(kHeader + row + other_player + other_day + negative_day).fault,
            history_fault::none);
  // Again after other rows, and in a history of days out of order.
  for (const std::string& text :
       {kHeader + row + other_player + row + other_day, kHeader + other_day + row + row}) {
    const history_parse p = parse_history(text);
    EXPECT_EQ(p.fault, history_fault::repeated_row) << text;
    EXPECT_EQ(p.line, 4u) << text;
    EXPECT_EQ(p.repeat.day, 46) << text;
    EXPECT_EQ(p.repeat.player, 2) << text;
    EXPECT_TRUE(p.rows.empty());
  }
}

// When a turn is run again, a player not read this time keeps the row recorded earlier for the
// same day if that one was read. Ranks are then worked out afresh over the mixture of old and new
// rows.
TEST(HistoryTest, ARerunKeepsTheReadRowsOfPlayersItDidNotRead) {
  const std::vector<history_row> recorded = history_turn(46);  // player p at rank 12 - p
  // Sorts by total score, highest first, with ties going to the lower player number, then numbers
  // the ranks from 1. It works on a copy, so the caller's rows keep their order.
  const auto ranked = [](std::vector<history_row> rows) {
    std::sort(rows.begin(), rows.end(), [](const history_row& a, const history_row& b) {
      return a.total_score != b.total_score ? a.total_score > b.total_score : a.player < b.player;
    });
    for (std::size_t k = 0; k < rows.size(); ++k) rows[k].rank = static_cast<int>(k + 1);
    return rows;
  };
  // Players 11 (rank 1) and 4 not read this time; player 1 has gained.
  std::vector<history_row> turn = history_turn(46);
  for (const std::size_t k : {0u, 7u}) {
    // Only the day and player are filled in; the other fields keep the defaults of the row type,
    // as for a player whose file was not read.
    history_row not_read;
    not_read.game_day = 46;
    not_read.player = turn[k].player;
    turn[k] = not_read;
  }
  // Index 10 is player 1, last at first. With 5000 against the leader's 1146 the player moves to
  // rank 1, so the kept rows cannot simply take back their recorded ranks.
  turn[10].total_score = 5000;
  // Sorting moves the rows, so the indexes used above no longer point to the same players after
  // this.
  turn = ranked(turn);

  std::vector<history_row> want = recorded;
  want[10].total_score = 5000;
  // The new turn is the first argument and the recorded rows the second. Player 11 returns with
  // the recorded 1146 but at rank 2, behind player 1.
  EXPECT_EQ(keep_read_rows(turn, recorded), ranked(want));
  // A rerun that reads every file replaces the day; rows of another day keep nothing, nor do
  // rows that were not read.
  EXPECT_EQ(keep_read_rows(recorded, turn), recorded);
  EXPECT_EQ(keep_read_rows(turn, history_turn(45)), turn);
  EXPECT_EQ(keep_read_rows(turn, turn), turn);
}

// Merging drops the rows of the turn's day, puts the new ones in their place and keeps the result
// sorted by day and then by rank.
TEST(HistoryTest, MergingReplacesTheTurnsDayAndKeepsDaysInOrder) {
  const std::vector<history_row> one = merge_history({}, history_turn(47));
  EXPECT_EQ(one, history_turn(47));

  // Archived turns merged out of order.
  std::vector<history_row> many = merge_history(one, history_turn(45));
  many = merge_history(many, history_turn(49));
  many = merge_history(many, history_turn(46));
  std::vector<std::int16_t> expected;
  for (const std::int16_t d :
       {std::int16_t{45}, std::int16_t{46}, std::int16_t{47}, std::int16_t{49}})
    expected.insert(expected.end(), 11, d);
  EXPECT_EQ(days_of(many), expected);
  for (std::size_t k = 0; k < many.size(); ++k) {
    // Each day fills eleven places in rank order. Index 13, for example, is in the second day and
    // must have rank 3.
    EXPECT_EQ(many[k].rank, static_cast<int>(k % 11) + 1);
  }

  // The same turn again, with other values, replaces it.
  std::vector<history_row> again = history_turn(46);
  // Only the score changes and the rank stays 1, so the row is still expected first in its day:
  // merging goes by the stored rank and does not rank again.
  again[0].total_score = 5;
  const std::vector<history_row> rerun = merge_history(many, again);
  EXPECT_EQ(days_of(rerun), expected);
  // Index 11 is the first row of day 46, after the eleven rows of day 45.
  EXPECT_EQ(rerun[11].total_score, 5);
  // Merging the same turn a second time changes nothing.
  EXPECT_EQ(merge_history(rerun, again), rerun);

  // A history's rows out of rank order come back sorted.
  std::vector<history_row> shuffled = history_turn(50);
  std::swap(shuffled[0], shuffled[10]);
  // With an empty turn no day is replaced, but the rows are still put in order.
  EXPECT_EQ(merge_history(shuffled, {}), history_turn(50));
}

// Checks the merge done directly in the text against the plain route of parsing, merging rows and
// formatting. Both must give identical bytes for each form of text and each day tried.
TEST(HistoryTest, MergingIntoTheTextWritesWhatMergingTheRowsWrites) {
  std::vector<history_row> rows;
  // Day 47 is left out on purpose for the loop below, where the days 44 to 49 then cover a turn
  // before the history, in its gap, after its end, and in place of its first, middle and last day.
  for (const int day : {45, 46, 48}) {
    const auto turn = history_turn(static_cast<std::int16_t>(day));
    rows.insert(rows.end(), turn.begin(), turn.end());
  }
  rows[3].name = "Tom, \"Jerry\"";
  rows[4].name = "=1+1";
  const std::string canonical = format_history(rows);
  std::string lf = canonical, quoted = canonical, zeros = canonical, shuffled = format_history({});
  std::string formula = canonical;  // as written before formulas were neutralised
  // The written field is seven characters long with its quotes and apostrophe; the old form is the
  // bare formula.
  formula.replace(formula.find("\"'=1+1\""), 7, "=1+1");
  std::erase(lf, '\r');
  quoted.replace(quoted.find("Empire 5"), 8, "\"Empire 5\"");
  zeros.replace(zeros.find("\n46,"), 4, "\n00046,");
  std::string some_lf = canonical;
  for (std::size_t at = 0; (at = some_lf.find("\r\n", at)) != std::string::npos; at += 7) {
    some_lf.erase(at, 1);  // every other line end or so
  }
  std::vector<history_row> two_lines = rows;
  // The line feed inside the name stays when the carriage returns are erased, so this text has
  // line feeds that are not line ends. It is expected not to count as canonical but for its line
  // ends.
  two_lines[5].name = "two\nlines";
  std::string lf_two_lines = format_history(two_lines);
  std::erase(lf_two_lines, '\r');
  // Formats the rows singly from last to first and cuts the header off each, which gives a valid
  // history in exactly reversed order.
  for (auto r = rows.rbegin(); r != rows.rend(); ++r) {
    shuffled += format_history({*r}).substr(std::strlen(kHeader));
  }
  struct {
    const char* what;
    std::string text;
    // These are the expected scan results: whether the text is exactly what formatting would
    // write, whether it differs from that only in its line ends, and whether its rows are in
    // order. An empty text is none of these, as it lacks even the header.
    bool canonical, but_lf = false, ordered = true;
  } texts[] = {
      {"as written", canonical, true, true},
      {"header only", kHeader, true, true},
      {"empty", "", false, false, false},
      {"line feeds", lf, false, true},
      {"some line feeds", some_lf, false, true},
      {"line feeds and a name of two lines", lf_two_lines, false},
      {"a byte order mark", "\xEF\xBB\xBF" + canonical, false},
      {"no last line end", canonical.substr(0, canonical.size() - 2), false},
      {"line feeds, a byte order mark and no last line end",
       "\xEF\xBB\xBF" + lf.substr(0, lf.size() - 1), false},
      {"a needless quote", quoted, false},
      {"a needless zero", zeros, false},
      {"rows out of order", shuffled, false, false, false},
      {"a formula as it was written before", formula, false},
      {"formulas as they were written before, and line feeds",
       [&] {
         std::string lf_formula = formula;
         std::erase(lf_formula, '\r');
         return lf_formula;
       }(),
       false},
  };
  for (const auto& t : texts) {
    for (const int day : {44, 45, 46, 47, 48, 49}) {
      const std::vector<history_row> turn = history_turn(static_cast<std::int16_t>(day));
      std::size_t passed = 0;
      const history_scan scan = scan_history(t.text, static_cast<std::int16_t>(day),
                                             [&](const history_row&) { ++passed; });
      ASSERT_EQ(scan.fault, history_fault::none) << t.what;
      EXPECT_EQ(scan.canonical, t.canonical) << t.what;
      // The callback receives every row, including those of the day about to be replaced.
      EXPECT_EQ(passed, parse_history(t.text).rows.size()) << t.what;
      EXPECT_EQ(scan.canonical_but_lf, t.but_lf) << t.what;
      EXPECT_EQ(scan.ordered, t.ordered) << t.what;
      // In the room a read leaves, a history in order is merged where it
      // stands, never held twice.
      std::string merged;
      // The room must be reserved before the text is assigned, so that the assignment uses this
      // buffer and the address taken next is the one the merge starts with.
      merged.reserve(read_room(t.text.size()));
      merged = t.text;
      const char* const held = merged.data();
      // The scan was made for this same day and text, and merged is still an unchanged copy of
      // that text here.
      merge_into_text(&merged, scan, turn);
      EXPECT_EQ(merged, format_history(merge_history(parse_history(t.text).rows, turn)))
          << t.what << ", day " << day;
      if (t.ordered) {
        // An unchanged address shows that the merge did not move the text to a new buffer. Texts
        // out of order are exempt from this.
        EXPECT_EQ(merged.data(), held) << t.what << ", day " << day;
      }
    }
  }
}

}  // namespace
}  // namespace plexrank
