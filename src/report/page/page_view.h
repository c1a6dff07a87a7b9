// What the standings page shows: the turn in rank order, which is the
// latest the history holds (this run's turn merged in when the run read a
// file), whether that turn is a recorded one, and a note when it is not the
// turn the run read.
#ifndef PLEXRANK_REPORT_PAGE_PAGE_VIEW_H_
#define PLEXRANK_REPORT_PAGE_PAGE_VIEW_H_

#include <string>
#include <vector>

#include "report/history.h"
#include "report/page/page_history.h"

namespace plexrank::page {

struct page_view {
  page_history history;           // every recorded row, the run's turn among them
  std::vector<history_row> rows;  // the turn shown, in rank order
  // False only when no file was read into no history: `rows` is then the
  // run's turn, and the page has no turn to chart.
  bool recorded = false;
  std::string note;  // why the turn shown is not the run's, or empty

  std::string day() const { return std::to_string(rows.empty() ? 0 : rows.front().game_day); }
};

// `turn` is the run's rows in rank order, `history` the recorded turns.
page_view view_of(const std::vector<history_row>& turn, page_history history);

}  // namespace plexrank::page

#endif  // PLEXRANK_REPORT_PAGE_PAGE_VIEW_H_
