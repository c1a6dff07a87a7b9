// The score history: every recorded turn's standings, one CSV row per player
// per turn, merged a turn (a game_day) at a time. Its columns, its quoting,
// the merge and what is refused: docs/design.md, "The score history's
// format".
#ifndef PLEXRANK_REPORT_HISTORY_H_
#define PLEXRANK_REPORT_HISTORY_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "report/history_fields.h"
#include "report/history_scan.h"

namespace plexrank {

// No history is longer: a byte order mark, the header, and for each day the
// day field can hold, kPlayers rows of the longest values their fields can
// hold, each field quoted. A longer file is refused unread.
extern const std::size_t kHistoryMaxBytes;

struct history_parse {
  std::vector<history_row> rows;  // in file order; empty on a fault
  history_fault fault = history_fault::none;
  std::size_t line = 0;   // as in history_scan
  std::size_t field = 0;  // as in history_scan
  history_repeat repeat;  // as in history_scan
  std::string column;     // as in history_scan
};

// The rows of `text`, or its first fault and where it stands; an empty
// text is an empty history.
history_parse parse_history(std::string_view text);

// Reads `text` as parse_history does, passing each row to `each` in file
// order, and notes where the rows of `day` stand. On a fault some rows
// may have been passed on already.
history_scan scan_history(std::string_view text, std::int16_t day,
                          const std::function<void(const history_row&)>& each);

// The history with `turn`'s day replaced by its rows, sorted by day then rank.
std::vector<history_row> merge_history(std::vector<history_row> history,
                                       const std::vector<history_row>& turn);

// The turn a run records over `recorded`, the rows the history holds of
// `turn`'s day: `turn`, except that a player whose file this run did not
// read keeps the recorded row when that one was read, so a row that was
// read is never replaced by one that was not; the rows ranked again as a
// run ranks them (rank_players).
std::vector<history_row> keep_read_rows(std::vector<history_row> turn,
                                        const std::vector<history_row>& recorded);

// Merges `turn` (one day's rows in rank order, as turn_rows gives them)
// into `text`, a history that `scan` read without a fault for that day:
// the text becomes format_history(merge_history(parse_history(text).rows,
// turn)). A canonical text is changed only where the day's rows stand (once
// its LF line ends are CRLF, where it has them), and one in order
// otherwise is rewritten over itself, so a long history is never held
// twice; one out of order is written anew.
void merge_into_text(std::string* text, const history_scan& scan,
                     const std::vector<history_row>& turn);

// The text of `rows`: the header row, then a CRLF line per row, fields
// quoted where they must be.
std::string format_history(const std::vector<history_row>& rows);

}  // namespace plexrank

#endif  // PLEXRANK_REPORT_HISTORY_H_
