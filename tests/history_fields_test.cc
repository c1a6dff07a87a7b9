// The field table and the standings page: the page shows the table's
// headings and phone labels, so that a field the table gains or renames
// is one the page shows.
#include "report/history_fields.h"

#include <gtest/gtest.h>

#include <string>

#include "report/page/page_history.h"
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

}  // namespace
}  // namespace plexrank
