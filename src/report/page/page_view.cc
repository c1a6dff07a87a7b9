/*
 * Settles which turn the page shows before anything is drawn. The run's rows are merged first,
 * then the latest day is taken from the result, so a run of an older day updates the history but
 * still shows the newer turn, with a note.
 */
#include "report/page/page_view.h"

#include <algorithm>
#include <utility>

namespace plexrank::page {

page_view view_of(const std::vector<history_row>& turn, page_history history) {
  const bool run_read =
      std::any_of(turn.begin(), turn.end(), [](const history_row& r) { return r.read; });
  // A turn with no row read must not replace a recorded day.
  if (run_read) history.merge(turn);
  page_view view{std::move(history), {}, false, {}};
  view.rows = view.history.latest();
  view.recorded = !view.rows.empty();
  if (!view.recorded) {
    view.rows = turn;
    return view;
  }
  const std::string latest =
      ", the page shows day " + view.day() + ", the latest turn the history holds.";
  if (!run_read) {
    view.note = "This run read no result file" + latest;
  } else if (turn.front().game_day != view.rows.front().game_day) {
    // run_read means that `turn` has at least one row, so front() is valid.
    view.note = "This run read day " + std::to_string(turn.front().game_day) + latest;
  }
  return view;
}

}  // namespace plexrank::page
