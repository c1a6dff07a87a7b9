// Merging a turn into a history's text without holding the history twice:
// the day's rows replaced where they stand, the text rewritten over
// itself, or its lone line feeds made CRLF in place.
#include <algorithm>
#include <cstring>

#include "report/history.h"

namespace plexrank {

namespace {

// Walks `old`, a history in order that scan_history read without a fault,
// as format_history writes it with the rows of `day` replaced by
// `turn_rows` (their text): put(text, read) takes each text to write in
// turn, and how far into `old` the walk has read by then.
template <typename Put>
void walk_rewritten(std::string_view old, std::int16_t day, std::string_view turn_rows, Put put) {
  csv_cursor c{old, old.starts_with("\xEF\xBB\xBF") ? 3u : 0u};
  header_layout layout;
  read_header(&c, kHistoryColumns, &layout);
  std::string formatted;
  append_header(&formatted, kHistoryColumns);
  put(std::string_view(formatted), c.pos);
  bool turn_written = false;
  csv_record r;
  history_row row;
  std::size_t unused = 0;
  while (!c.at_end()) {
    read_record(&c, &r, kRecordFields<kHistoryColumns.size()>, &unused);
    row_of(r, layout, kHistoryColumns, &row, &unused);
    if (row.game_day == day) continue;
    if (row.game_day > day && !turn_written) {
      put(turn_rows, c.pos);
      turn_written = true;
    }
    formatted.clear();
    append_row(&formatted, row, kHistoryColumns);
    put(std::string_view(formatted), c.pos);
  }
  if (!turn_written) put(turn_rows, c.pos);
}

// Rewrites `text` as walk_rewritten writes it, over itself: a first walk
// measures how far the new text runs ahead of the old at most (a line end
// written CRLF, a field quoted anew), the text is moved up by that much,
// and the second walk writes each text over what it has read already.
void rewrite_in_place(std::string* text, std::int16_t day, std::string_view turn_rows) {
  const std::size_t size = text->size();
  std::size_t written = 0, lead = 0;
  walk_rewritten(*text, day, turn_rows, [&](std::string_view s, std::size_t read) {
    written += s.size();
    if (written > read) lead = std::max(lead, written - read);
  });
  text->resize(size + lead);
  char* const out = text->data();
  std::memmove(out + lead, out, size);
  written = 0;
  walk_rewritten(std::string_view(out + lead, size), day, turn_rows,
                 [&](std::string_view s, std::size_t) {
                   std::memcpy(out + written, s.data(), s.size());
                   written += s.size();
                 });
  text->resize(written);
}

// The line feeds of text[from, to) that no CR comes before.
std::size_t lone_line_feeds(std::string_view text, std::size_t from, std::size_t to) {
  std::size_t n = 0;
  for (std::size_t i = text.find('\n', from); i < to; i = text.find('\n', i + 1)) {
    if (i == 0 || text[i - 1] != '\r') ++n;
  }
  return n;
}

// Writes each line feed of `text` that no CR comes before as CRLF, in
// place, from the end back so that nothing is held twice; `begin` and
// `end`, offsets into the text, move with what they point at.
void add_carriage_returns(std::string* text, std::size_t* begin, std::size_t* end) {
  const std::size_t size = text->size();
  const std::size_t before_begin = lone_line_feeds(*text, 0, *begin);
  const std::size_t before_end = before_begin + lone_line_feeds(*text, *begin, *end);
  std::size_t missing = before_end + lone_line_feeds(*text, *end, size);
  *begin += before_begin;
  *end += before_end;
  text->resize(size + missing);
  char* const p = text->data();
  const std::string_view old(p, size);
  // [from, size) of the old text stands at [to, size + missing) by now.
  std::size_t from = size, to = size + missing;
  while (missing > 0) {
    const std::size_t lf = old.rfind('\n', from - 1);
    const std::size_t tail = from - lf;  // the line feed and what follows it
    std::memmove(p + to - tail, p + lf, tail);
    to -= tail;
    from = lf;
    if (lf == 0 || p[lf - 1] != '\r') {
      p[--to] = '\r';
      --missing;
    }
  }
}

}  // namespace

void merge_into_text(std::string* text, const history_scan& scan,
                     const std::vector<history_row>& turn) {
  if (!scan.ordered || turn.empty() || turn.front().game_day != scan.day) {
    *text = format_history(merge_history(parse_history(*text).rows, turn));
    return;
  }
  std::string rows;
  for (const history_row& r : turn) append_row(&rows, r, kHistoryColumns);
  if (!scan.canonical_but_lf) {
    rewrite_in_place(text, scan.day, rows);
    return;
  }
  std::size_t begin = scan.day_begin, end = scan.day_end;
  if (!scan.canonical) add_carriage_returns(text, &begin, &end);
  text->replace(begin, end - begin, rows);
}

}  // namespace plexrank
