// The standings page's style sheet: one inline <style>, so that the page
// fetches nothing. The reader's own fonts; the table becomes one card a
// player on a screen under 700 px wide, each value of a card under its
// field's phone label, where the charts' text grows to stay readable; on
// paper the charts stand one under the other.
#ifndef PLEXRANK_REPORT_PAGE_STYLE_H_
#define PLEXRANK_REPORT_PAGE_STYLE_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "report/page/table_columns.h"

namespace plexrank::page {

// The text of the <style> element, a line end first and last.
std::string style();

// The rules of a phone's cards for the columns of `fields`: every column
// from the first with a phone label on is a small cell of the card's second
// line, under its label, written two to a line; no line end after the last.
template <typename Fields>
std::string card_labels(const Fields& fields) {
  std::size_t first = 0, labels = 0;
  std::string rules;
  for_each_column(fields, [&](const auto& f, std::size_t column) {
    if (f.phone_label.empty()) return;
    if (first == 0) first = column;
    if (labels++ % 2 == 0 && labels > 1) rules += '\n';
    rules += "td:nth-child(" + std::to_string(column) + ")::before{content:\"" +
             std::string(f.phone_label) + "\"}";
  });
  if (first == 0) return rules;
  const std::string cells = ".table-scroll td:nth-child(n+" + std::to_string(first) + ")";
  return cells + "{order:2;flex:0 0 25%;text-align:left;font-size:.85rem}\n" + cells +
         "::before{display:block;white-space:normal;color:var(--muted);font-size:.7rem}\n" + rules;
}

}  // namespace plexrank::page

#endif  // PLEXRANK_REPORT_PAGE_STYLE_H_
