// A history's text read a row at a time, so that a long one costs no more
// memory than its text, by a table of columns (kHistoryColumns for the
// history_row; a table of more fields reads the same way): each row passed
// on in file order, the first fault found, and how the text stands to the
// one the history writes of its rows.
#ifndef PLEXRANK_REPORT_HISTORY_SCAN_H_
#define PLEXRANK_REPORT_HISTORY_SCAN_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "report/history_columns.h"
#include "report/text.h"

namespace plexrank {

// The day and player of a repeated_row fault.
struct history_repeat {
  std::int16_t day = 0;
  int player = 0;
};

struct history_scan {
  history_fault fault = history_fault::none;
  std::size_t line = 0;     // 1-based line of the fault
  std::size_t field = 0;    // the column's index in the table, for bad_number and bad_read
  history_repeat repeat;    // for repeated_row
  std::string column;       // the column's name, for unknown_column
  std::size_t columns = 0;  // how many the header names, for field_count
  // Whether the text is exactly what the history writes of its rows (no
  // byte order mark, CRLF line ends, every column in the table's order,
  // quotes only where needed, rows by day then rank), as every history
  // this program wrote is.
  bool canonical = false;
  // Whether the text is canonical once every line end that is an LF alone
  // is written CRLF (as a Unix tool or a checkout leaves the file).
  bool canonical_but_lf = false;
  // Whether the rows stand by day then rank, as the history writes them.
  bool ordered = false;
  // The day asked for, and where in such a text its rows stand: [begin,
  // end), empty where they would go when the day is not there.
  std::int16_t day = 0;
  std::size_t day_begin = 0, day_end = 0;
};

// The history refused at `line` (and `field`, for a field's fault).
history_scan fault_at(history_fault fault, std::size_t line, std::size_t field = 0);

// The 1-based line that the byte at `offset` stands on.
std::size_t line_of(std::string_view text, std::size_t offset);

// How a line stands to `formatted`, the text the history writes of it:
// the same, the same but that it ends in LF alone, or otherwise. A line
// whose text holds a line feed of its own is otherwise unless the same, so
// that writing each lone LF of a text as CRLF changes only line ends.
enum class line_form { as_written, lf_ended, other };
line_form form_of(std::string_view line, std::string_view formatted);

// Whether a row of (day, rank) may follow one of (after_day, after_rank)
// in the order the history keeps rows in.
inline bool rows_in_order(std::int16_t after_day, int after_rank, std::int16_t day, int rank) {
  return after_day != day ? after_day < day : after_rank <= rank;
}

// The days and players of the rows read so far, a bit for each that a
// history can hold.
class rows_seen {
 public:
  // False when a row of `day` and `player` was seen before.
  bool first(std::int16_t day, int player);

 private:
  static constexpr std::size_t kDays = std::size_t{1} << 16;
  std::vector<bool> seen_;
};

// A fault of the quoting comes before any other, wherever it stands: so a
// fault of a row found at the cursor gives way to the first fault of the
// quoting after it, if there is one (those before were found on the way).
history_scan quoting_first(csv_cursor rest, history_scan fault);

// A record keeps at most one field more than a row of N columns holds.
template <std::size_t N>
inline constexpr std::size_t kRecordFields = N + 1;

// Reads the header at the cursor into `layout`; a fault is returned.
template <typename Row, std::size_t N>
history_scan read_header(csv_cursor* c, const history_columns<Row, N>& columns,
                         header_layout* layout) {
  csv_record r;
  std::size_t fault_line = 0;
  if (const csv_fault fault = read_record(c, &r, kRecordFields<N>, &fault_line);
      fault != csv_fault::none) {
    return fault_at(fault_of(fault), fault_line);
  }
  *layout = layout_of(r, columns);
  history_scan out;
  if (layout->fault != history_fault::none) {
    out = quoting_first(*c, fault_at(layout->fault, 1));
    if (out.fault == history_fault::unknown_column) out.column = layout->unknown;
  }
  return out;
}

// Reads `text` by `columns`, passing each row to `each` in file order, and
// notes where the rows of `day` stand. On a fault some rows may have been
// passed on already. An empty text is an empty history; a leading byte
// order mark is passed over.
template <typename Row, std::size_t N>
history_scan scan_with(std::string_view text, std::int16_t day,
                       const history_columns<Row, N>& columns,
                       const std::function<void(const Row&)>& each) {
  const bool bom = text.starts_with("\xEF\xBB\xBF");
  const std::string_view body = text.substr(bom ? 3 : 0);
  if (const std::size_t bad = first_invalid_utf8(body); bad != std::string_view::npos) {
    return fault_at(history_fault::not_utf8, line_of(body, bad));
  }
  csv_cursor c{text, bom ? 3u : 0u};
  if (c.at_end()) return {};
  header_layout layout;
  if (history_scan fault = read_header(&c, columns, &layout); fault.fault != history_fault::none) {
    return fault;
  }
  std::string formatted;
  append_header(&formatted, columns);
  history_scan scan;
  scan.day = day;
  const line_form header_form = form_of(text.substr(0, c.pos), formatted);
  scan.canonical = header_form == line_form::as_written;
  scan.canonical_but_lf = header_form != line_form::other;
  scan.ordered = true;
  scan.day_begin = scan.day_end = c.pos;

  csv_record r;
  Row row;
  rows_seen seen;
  std::int16_t last_day = std::numeric_limits<std::int16_t>::min();
  int last_rank = 0;
  while (!c.at_end()) {
    const std::size_t begin = c.pos;
    std::size_t fault_line = 0, field = 0;
    if (const csv_fault fault = read_record(&c, &r, kRecordFields<N>, &fault_line);
        fault != csv_fault::none) {
      return fault_at(fault_of(fault), fault_line);
    }
    if (const history_fault fault = row_of(r, layout, columns, &row, &field);
        fault != history_fault::none) {
      history_scan refused = fault_at(fault, r.line, field);
      refused.columns = layout.column.size();
      return quoting_first(c, refused);
    }
    if (!seen.first(row.game_day, row.player)) {
      history_scan repeated = fault_at(history_fault::repeated_row, r.line);
      repeated.repeat = {row.game_day, row.player};
      return quoting_first(c, repeated);
    }
    scan.ordered = scan.ordered && rows_in_order(last_day, last_rank, row.game_day, row.rank);
    if (scan.canonical_but_lf) {
      formatted.clear();
      append_row(&formatted, row, columns);
      const line_form form = form_of(text.substr(begin, c.pos - begin), formatted);
      scan.canonical = scan.canonical && scan.ordered && form == line_form::as_written;
      scan.canonical_but_lf = scan.ordered && form != line_form::other;
    }
    last_day = row.game_day;
    last_rank = row.rank;
    if (row.game_day < day) scan.day_begin = c.pos;
    if (row.game_day <= day) scan.day_end = c.pos;
    each(row);
  }
  return scan;
}

}  // namespace plexrank

#endif  // PLEXRANK_REPORT_HISTORY_SCAN_H_
