// The field table and the standings page: the page shows the table's
// headings and phone labels, so that a field the table gains or renames
// is one the page shows.
#include "report/history_fields.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <tuple>

#include "report/page/page_history.h"
#include "report/page/standings_table.h"
#include "report/page/style.h"
#include "report/standings_page.h"
#include "test_util.h"

namespace plexrank {
namespace {

TEST(HistoryFieldsTest, ThePageShowsTheTablesHeadingsAndPhoneLabels) {
  const std::vector<history_row> turn = testing::history_turn(5);
  const std::string page = format_standings_page(turn, page_history(turn));
  for_each_row_field([&](const auto& f) {
    if (!f.group.empty()) {
      EXPECT_NE(page.find(">" + std::string(f.group) + "</th>"), std::string::npos) << f.name;
    }
    if (!f.heading.empty()) {
      EXPECT_NE(page.find(">" + std::string(f.heading) + "</th>"), std::string::npos) << f.name;
    }
    if (!f.phone_label.empty()) {
      EXPECT_NE(page.find("content:\"" + std::string(f.phone_label) + "\""), std::string::npos)
          << f.name;
    }
  });
}

// A row as a build with one field more holds it, and that build's table:
// a count the page shows last.
struct wider_row : history_row {
  std::int32_t no_colonies = 0;
};

const auto kWiderFields = std::tuple_cat(
    kRowFields, std::tuple{row_field<&wider_row::no_colonies>{.name = "no_colonies",
                                                              .group = "Count",
                                                              .heading = "Colonies",
                                                              .phone_label = "Colonies"}});

std::size_t count_of(std::string_view text, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string_view::npos;
       at = text.find(what, at + 1)) {
    ++n;
  }
  return n;
}

TEST(HistoryFieldsTest, AFieldTheTableGainsIsAColumnOfTheTableAndOfThePhonesCards) {
  wider_row r;
  r.player = 3;
  r.rank = 1;
  r.read = true;
  r.no_freighters = 7;
  r.no_colonies = 4321;
  const std::string head = page::table_head(kWiderFields);
  const std::string row = page::table_row(r, {"same", "="}, {"up", "+5"}, kWiderFields);
  const std::string cards = page::card_labels(kWiderFields);

  EXPECT_NE(head.find("<th class=\"group\" colspan=\"5\">Count</th></tr>"), std::string::npos)
      << head;
  EXPECT_TRUE(
      head.ends_with("<th scope=\"col\">Freighters</th><th scope=\"col\">Colonies</th>"
                     "</tr></thead>\n<tbody>\n"))
      << head;
  EXPECT_TRUE(row.ends_with("<td>7</td><td>4,321</td></tr>\n")) << row;
  // The new column is the 14th of the head and of the row, and its card
  // label names the 14th cell.
  EXPECT_EQ(count_of(head, "<th scope="), 14u);
  EXPECT_EQ(count_of(row, "<td"), 14u);
  EXPECT_TRUE(cards.ends_with("\ntd:nth-child(14)::before{content:\"Colonies\"}")) << cards;
}

}  // namespace
}  // namespace plexrank
