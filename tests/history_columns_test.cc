// The history's columns known by their names: a history written before a
// field was added, one a newer build wrote, and what spreadsheets save.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/history.h"
#include "test_util.h"

namespace plexrank {
namespace {

// A row as a build with one field more holds it, and that build's table.
struct wider_row : history_row {
  std::int32_t no_colonies = -1;
};

const auto kWiderColumns = columns_of<wider_row>(std::tuple_cat(
    kRowFields, std::tuple{row_field<&wider_row::no_colonies>{.name = "no_colonies"}}));

std::string today_history() {
  return testing::read_text(PLEXRANK_GOLDEN_DIR "/turns-history.csv");
}

std::vector<wider_row> read_wider(std::string_view text, history_scan* scan) {
  std::vector<wider_row> rows;
  *scan =
      scan_with<wider_row>(text, 0, kWiderColumns, [&](const wider_row& r) { rows.push_back(r); });
  return rows;
}

std::string format_wider(const std::vector<wider_row>& rows) {
  std::string out;
  append_header(&out, kWiderColumns);
  for (const wider_row& r : rows) append_row(&out, r, kWiderColumns);
  return out;
}

// The text with the column `name`, which is not the first, taken out of
// every line (no field of the text holds a comma).
std::string without_column(const std::string& text, std::string_view name) {
  const std::string header = text.substr(0, text.find('\n'));
  std::size_t at = 0;
  for (std::size_t k = 0; header.compare(k, name.size(), name) != 0; k = header.find(',', k) + 1) {
    ++at;
  }
  std::string out;
  for (std::size_t begin = 0; begin < text.size();) {
    const std::size_t end = text.find('\n', begin) + 1;
    std::string line = text.substr(begin, end - begin);
    std::size_t from = 0;
    for (std::size_t k = 0; k < at; ++k) from = line.find(',', from) + 1;
    const std::size_t to = line.find_first_of(",\r", from);
    line.erase(from - 1, to - from + 1);
    out += line;
    begin = end;
  }
  return out;
}

TEST(HistoryColumnsTest, ABuildWithOneFieldMoreReadsTodaysHistoryWithThatFieldsDefault) {
  const std::string text = today_history();
  const std::vector<history_row> today = parse_history(text).rows;
  ASSERT_FALSE(today.empty());
  history_scan scan;
  const std::vector<wider_row> wider = read_wider(text, &scan);
  ASSERT_EQ(scan.fault, history_fault::none);
  EXPECT_FALSE(scan.canonical);  // the newer build writes its own header
  ASSERT_EQ(wider.size(), today.size());
  for (std::size_t k = 0; k < today.size(); ++k) {
    EXPECT_EQ(static_cast<const history_row&>(wider[k]), today[k]);
    EXPECT_EQ(wider[k].no_colonies, -1);
  }
}

TEST(HistoryColumnsTest, TodaysBuildRefusesAColumnItDoesNotKnowRatherThanDropIt) {
  history_scan scan;
  std::vector<wider_row> rows = read_wider(today_history(), &scan);
  for (wider_row& r : rows) r.no_colonies = 12;
  const std::string newer = format_wider(rows);
  const history_parse p = parse_history(newer);
  EXPECT_EQ(p.fault, history_fault::unknown_column);
  EXPECT_EQ(p.line, 1u);
  EXPECT_EQ(p.column, "no_colonies");
  EXPECT_TRUE(p.rows.empty());
  // Read by the newer build again, nothing was lost.
  EXPECT_EQ(format_wider(read_wider(newer, &scan)), newer);
}

TEST(HistoryColumnsTest, AHistoryWithoutAColumnReadsItsDefaultAndIsWrittenWhole) {
  const std::string text = today_history();
  const std::vector<history_row> today = parse_history(text).rows;
  const std::string fewer = without_column(text, "minefield_score");
  ASSERT_EQ(fewer.find("minefield_score"), std::string::npos);
  const history_parse p = parse_history(fewer);
  ASSERT_EQ(p.fault, history_fault::none);
  ASSERT_EQ(p.rows.size(), today.size());
  for (std::size_t k = 0; k < today.size(); ++k) {
    history_row want = today[k];
    want.minefield_score = 0;  // every one of them is 0 already, as a run writes them
    EXPECT_EQ(p.rows[k], want);
  }
  // Merging a turn into it writes every column, as the history is written.
  const std::vector<history_row> turn = testing::history_turn(99);
  std::string merged = fewer;
  merge_into_text(&merged, scan_history(merged, 99, [](const history_row&) {}), turn);
  EXPECT_EQ(merged, format_history(merge_history(p.rows, turn)));
}

TEST(HistoryColumnsTest, RefusesAHeaderThatRepeatsOrLacksAColumnRowsAreKnownBy) {
  const std::string header = std::string(kHistoryFields[0]) + ",rank,player,name,total_score\r\n";
  struct {
    std::string text;
    history_fault fault;
  } cases[] = {
      {"rank,player,name\r\n3,4,n\r\n", history_fault::bad_header},             // no game_day
      {"game_day,rank,name\r\n3,4,n\r\n", history_fault::bad_header},           // no player
      {"game_day,rank,player,rank\r\n3,4,5,4\r\n", history_fault::bad_header},  // rank twice
      {header + "46,1,2,n,7\r\n", history_fault::none},
      {header + "46,1,2,n\r\n", history_fault::field_count},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_history(c.text).fault, c.fault) << c.text;
  // Columns in another order read by their names.
  const history_parse p = parse_history("player,total_score,rank,game_day\r\n3,70,1,46\r\n");
  ASSERT_EQ(p.fault, history_fault::none);
  ASSERT_EQ(p.rows.size(), 1u);
  EXPECT_EQ(p.rows[0].player, 3);
  EXPECT_EQ(p.rows[0].total_score, 70);
  EXPECT_EQ(p.rows[0].rank, 1);
  EXPECT_EQ(p.rows[0].game_day, 46);
}

TEST(HistoryColumnsTest, ReadsTrueAndFalseInAnyCaseAndWritesThemAsEver) {
  const std::string header = format_history({});
  const std::string row = "46,d,1,2,n,1,1,0,0,0,0,0,0,0,";
  struct {
    std::string read;
    history_fault fault;
    bool value;
  } cases[] = {
      {"true", history_fault::none, true},       {"TRUE", history_fault::none, true},
      {"True", history_fault::none, true},       {"FALSE", history_fault::none, false},
      {"fAlSe", history_fault::none, false},     {"yes", history_fault::bad_read, false},
      {"1", history_fault::bad_read, false},     {"", history_fault::bad_read, false},
      {"truex", history_fault::bad_read, false},
  };
  for (const auto& c : cases) {
    const history_parse p = parse_history(header + row + c.read + "\r\n");
    EXPECT_EQ(p.fault, c.fault) << c.read;
    if (c.fault == history_fault::none) {
      ASSERT_EQ(p.rows.size(), 1u);
      EXPECT_EQ(p.rows[0].read, c.value) << c.read;
    }
  }
}

TEST(HistoryColumnsTest, AHistoryASpreadsheetSavedIsMergedIntoTheTextTheHistoryWrites) {
  // A spreadsheet's save: a byte order mark, LF line ends, TRUE and FALSE.
  std::string saved = "\xEF\xBB\xBF" + today_history();
  std::string lf;
  for (const char c : saved) {
    if (c != '\r') lf.push_back(c);
  }
  std::string upper;
  for (std::size_t at = 0; at < lf.size();) {
    const std::size_t end = lf.find('\n', at) + 1;
    std::string line = lf.substr(at, end - at);
    if (line.ends_with(",true\n")) line.replace(line.size() - 5, 4, "TRUE");
    if (line.ends_with(",false\n")) line.replace(line.size() - 6, 5, "FALSE");
    upper += line;
    at = end;
  }
  ASSERT_NE(upper.find("TRUE"), std::string::npos);
  const history_parse p = parse_history(upper);
  ASSERT_EQ(p.fault, history_fault::none);
  EXPECT_EQ(p.rows, parse_history(today_history()).rows);
  const std::vector<history_row> turn = testing::history_turn(p.rows.back().game_day);
  std::string merged = upper;
  merge_into_text(&merged, scan_history(merged, turn[0].game_day, [](const history_row&) {}), turn);
  EXPECT_EQ(merged, format_history(merge_history(p.rows, turn)));
}

// The history LibreOffice Calc 7.4 saves when it opens the one the program
// wrote and saves it back as CSV: every text quoted, LF line ends, TRUE.
TEST(HistoryColumnsTest, AHistoryLibreOfficeSavedReadsAndIsWrittenBackAsTheProgramWroteIt) {
  const std::string saved =
      testing::read_text(PLEXRANK_GOLDEN_DIR "/../data/turns-history-saved-by-libreoffice.csv");
  ASSERT_NE(saved.find(",TRUE\n"), std::string::npos);
  const std::string written = today_history();
  const history_parse p = parse_history(saved);
  ASSERT_EQ(p.fault, history_fault::none);
  const std::vector<history_row> rows = parse_history(written).rows;
  EXPECT_EQ(p.rows, rows);
  // A run again of the last turn records the same rows into it.
  const std::int16_t last = rows.back().game_day;
  std::vector<history_row> turn;
  for (const history_row& r : rows) {
    if (r.game_day == last) turn.push_back(r);
  }
  std::string merged = saved;
  merge_into_text(&merged, scan_history(merged, last, [](const history_row&) {}), turn);
  EXPECT_EQ(merged, written);
}

}  // namespace
}  // namespace plexrank
