// The standings table: the turn shown in rank order, one row a player:
// rank and its change (turn_changes.h), the empire with its marker, then a
// column a field of the row table with a heading (table_columns.h): the
// total and its change, the four scores and the four counts, under their
// groups' headings. A player whose file was not read is marked "not read".
// Rows carry data-player, the player's number.
#ifndef PLEXRANK_REPORT_PAGE_STANDINGS_TABLE_H_
#define PLEXRANK_REPORT_PAGE_STANDINGS_TABLE_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "report/page/page_text.h"
#include "report/page/page_view.h"
#include "report/page/table_columns.h"
#include "report/page/turn_changes.h"

namespace plexrank::page {

// The table of the turn `view` shows, by the columns of kRowFields.
std::string standings_table(const page_view& view, const turn_changes& changes);

// The table's head by the columns of `fields`: a row of the groups'
// headings over their columns, then one of the columns' headings.
template <typename Fields>
std::string table_head(const Fields& fields);

// A row's cells by the columns of `fields`, `move` and `delta` the changes
// of its rank and its total.
template <typename Row, typename Fields>
std::string table_row(const Row& r, const change& move, const change& delta, const Fields& fields);

// The row's cells up to the empire's, and the end of the head up to the
// first field's heading.
std::string row_start(const history_row& r, const change& move);
extern const std::string_view kHeadStart, kHeadingsStart, kHeadEnd;

template <typename Fields>
std::string table_head(const Fields& fields) {
  std::string out(kHeadStart);
  std::string_view group;
  std::size_t span = 0;
  const auto close_group = [&] {
    if (span == 0) return;
    out += group.empty() ? "<th" : "<th class=\"group\"";
    out += " colspan=\"" + std::to_string(span) + "\">" + std::string(group) + "</th>";
  };
  for_each_column(fields, [&](const auto& f, std::size_t) {
    if (f.group != group) {
      close_group();
      group = f.group;
      span = 0;
    }
    span += is_total(f) ? std::size_t{2} : std::size_t{1};
  });
  close_group();
  out += kHeadingsStart;
  for_each_column(fields, [&](const auto& f, std::size_t) {
    out += "<th scope=\"col\">" + std::string(f.heading) + "</th>";
    if (is_total(f)) out += "<th scope=\"col\">Change</th>";
  });
  return out += kHeadEnd;
}

template <typename Row, typename Fields>
std::string table_row(const Row& r, const change& move, const change& delta, const Fields& fields) {
  std::string out = row_start(r, move);
  for_each_column(fields, [&](const auto& f, std::size_t) {
    const std::string value = grouped(r.*std::remove_cvref_t<decltype(f)>::member);
    if (is_total(f)) {
      out += "<td class=\"total\">" + value + "</td><td class=\"delta " + std::string(delta.what) +
             "\">" + delta.text + "</td>";
    } else {
      out += "<td>" + value + "</td>";
    }
  });
  return out += "</tr>\n";
}

}  // namespace plexrank::page

#endif  // PLEXRANK_REPORT_PAGE_STANDINGS_TABLE_H_
