#include "report/history.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

#include "report/text.h"

namespace plexrank {

namespace {

// One column of the history: its name in the header row, how a row's value
// is written as the field's text, and how it is read back, in two steps:
// `read` takes the text as the field's type and fails with bad_number (a
// number must be whole and fit the width of its member: 16 bits for the
// day, 32 for a count, 64 for a score); `check`, where there is one, then
// tests what was read against the field's limits. Every field of a row is
// read before any is checked, so a row with several faults names the first
// field that does not read, else the first outside its limits. A text
// field is written so that no spreadsheet takes it for a formula.
struct history_field {
  std::string_view name;
  std::string (*write)(const history_row& row);
  bool (*read)(std::string_view text, history_row* row);
  history_fault (*check)(std::string_view text, const history_row& row) = nullptr;
  bool text = false;
};

template <auto member>
constexpr history_field text_field(std::string_view name) {
  history_field f = {name, [](const history_row& row) { return row.*member; },
                     [](std::string_view text, history_row* row) {
                       row->*member = text;
                       return true;
                     }};
  f.text = true;
  return f;
}

template <auto member>
constexpr history_field number_field(std::string_view name) {
  return {name, [](const history_row& row) { return std::to_string(row.*member); },
          [](std::string_view text, history_row* row) {
            const char* end = text.data() + text.size();
            const auto [ptr, ec] = std::from_chars(text.data(), end, row->*member);
            return !text.empty() && ec == std::errc() && ptr == end;
          }};
}

// A rank or a player number: a whole number from 1 to 11.
template <auto member>
constexpr history_field one_to_eleven_field(std::string_view name) {
  history_field f = number_field<member>(name);
  f.check = [](std::string_view, const history_row& row) {
    return row.*member >= 1 && row.*member <= static_cast<int>(kPlayers)
               ? history_fault::none
               : history_fault::bad_number;
  };
  return f;
}

// A yes or no, written true or false; any other text is bad_read.
template <auto member>
constexpr history_field truth_field(std::string_view name) {
  return {name, [](const history_row& row) { return std::string(row.*member ? "true" : "false"); },
          [](std::string_view text, history_row* row) {
            row->*member = text == "true";
            return true;
          },
          [](std::string_view text, const history_row&) {
            return text == "true" || text == "false" ? history_fault::none
                                                     : history_fault::bad_read;
          }};
}

// The column of a field, chosen by its type and kind.
template <auto member, field_kind kind>
constexpr history_field column(const row_field<member, kind>& f) {
  using type = std::remove_cvref_t<decltype(std::declval<history_row>().*member)>;
  if constexpr (std::is_same_v<type, std::string>) {
    return text_field<member>(f.name);
  } else if constexpr (std::is_same_v<type, bool>) {
    return truth_field<member>(f.name);
  } else if constexpr (kind == field_kind::position) {
    return one_to_eleven_field<member>(f.name);
  } else {
    return number_field<member>(f.name);
  }
}

// The columns in their order.
constexpr auto kFields =
    std::apply([](const auto&... f) { return std::array{column(f)...}; }, kRowFields);

std::array<std::string_view, kFields.size()> names_of_fields() {
  std::array<std::string_view, kFields.size()> names;
  for (std::size_t k = 0; k < kFields.size(); ++k) names[k] = kFields[k].name;
  return names;
}

// One CSV record: its fields, which of the first 32 were quoted (bit k
// for field k), and the line it starts on.
struct record {
  std::vector<std::string> fields;
  std::uint32_t quoted = 0;
  std::size_t line = 0;
};

// Where splitting stands in the text, and on which line.
struct csv_cursor {
  std::string_view text;
  std::size_t pos = 0;
  std::size_t line = 1;

  bool at_end() const { return pos == text.size(); }
  bool at(char c) const { return pos < text.size() && text[pos] == c; }
  bool at_crlf() const { return at('\r') && pos + 1 < text.size() && text[pos + 1] == '\n'; }
  // A comma, a line end or the end of the text: where a field stops.
  bool at_field_end() const { return at_end() || at(',') || at('\n') || at_crlf(); }
};

// A field in quotes, a quote inside written twice; the cursor stands on
// the opening quote and is left where the field stops. Here and in
// read_plain_field, a null `field` only checks the field.
history_fault read_quoted_field(csv_cursor* c, std::string* field, std::size_t* fault_line) {
  const std::size_t opened = c->line;
  ++c->pos;
  for (;;) {
    if (c->at_end()) {
      *fault_line = opened;
      return history_fault::unclosed_quote;
    }
    if (c->at('"')) {
      ++c->pos;
      if (!c->at('"')) break;  // the closing quote
    } else if (c->at('\n')) {
      ++c->line;
    }
    if (field != nullptr) field->push_back(c->text[c->pos]);
    ++c->pos;
  }
  *fault_line = c->line;
  return c->at_field_end() ? history_fault::none : history_fault::stray_quote;
}

// The bytes where a plain field stops or goes wrong.
constexpr std::array<bool, 256> kPlainStops = [] {
  std::array<bool, 256> stops{};
  for (const char c : {',', '\n', '\r', '"'}) stops[static_cast<unsigned char>(c)] = true;
  return stops;
}();

history_fault read_plain_field(csv_cursor* c, std::string* field, std::size_t* fault_line) {
  const std::size_t start = c->pos;
  const std::string_view text = c->text;
  while (c->pos < text.size() && !kPlainStops[static_cast<unsigned char>(text[c->pos])]) ++c->pos;
  if (!c->at_field_end()) {  // a quote, or a CR but for a line end's
    *fault_line = c->line;
    return history_fault::stray_quote;
  }
  if (field != nullptr) field->assign(text.substr(start, c->pos - start));
  return history_fault::none;
}

// A record keeps at most one field more than a row holds, so that a line
// of a million commas costs no more than a row: the fields past it are
// read in turn into its last one.
constexpr std::size_t kRecordFields = kFields.size() + 1;

// Reads the record at the cursor into `r` (or with a null `r` only checks
// its quoting) and moves past its line end; on a fault, `fault_line` names
// the line.
history_fault read_record(csv_cursor* c, record* r, std::size_t* fault_line) {
  if (r != nullptr) {
    r->line = c->line;
    r->quoted = 0;
  }
  std::size_t n = 0;
  for (;;) {  // one field per pass, into the last record's strings
    std::string* field = nullptr;
    if (r != nullptr) {
      if (n == r->fields.size() && n < kRecordFields) r->fields.emplace_back();
      if (c->at('"') && n < 32) r->quoted |= std::uint32_t{1} << n;
      field = &r->fields[std::min(n, kRecordFields - 1)];
      field->clear();
    }
    ++n;
    const history_fault fault = c->at('"') ? read_quoted_field(c, field, fault_line)
                                           : read_plain_field(c, field, fault_line);
    if (fault != history_fault::none) return fault;
    if (!c->at(',')) break;
    ++c->pos;
  }
  if (r != nullptr) r->fields.resize(std::min(n, kRecordFields));
  if (!c->at_end()) {  // a line end
    c->pos += c->at_crlf() ? 2u : 1u;
    ++c->line;
  }
  return history_fault::none;
}

// `prefix` and `field` in quotes, the field's quotes doubled.
void append_quoted(std::string* out, std::string_view prefix, std::string_view field) {
  out->push_back('"');
  out->append(prefix);
  for (const char c : field) {
    if (c == '"') out->push_back('"');
    out->push_back(c);
  }
  out->push_back('"');
}

// A field as CSV writes it: in quotes, its quotes doubled, when it holds a
// comma, a quote, a CR or an LF.
void append_field(std::string* out, std::string_view field) {
  const auto special = [](char c) { return c == ',' || c == '"' || c == '\r' || c == '\n'; };
  if (std::none_of(field.begin(), field.end(), special)) {
    out->append(field);
  } else {
    append_quoted(out, "", field);
  }
}

// Whether a spreadsheet would take `text` for a formula once the
// apostrophes it begins with, if any, are taken off.
bool formula_like(std::string_view text) {
  const std::size_t first = text.find_first_not_of('\'');
  return first != std::string_view::npos &&
         std::string_view("=+-@\t\r").find(text[first]) != std::string_view::npos;
}

// A text field as the history writes it: one that is formula-like gains
// an apostrophe, in quotes, so that a spreadsheet shows it as text.
void append_text_field(std::string* out, std::string_view field) {
  if (formula_like(field)) {
    append_quoted(out, "'", field);
  } else {
    append_field(out, field);
  }
}

// What field k of `r` stands for: a quoted text field that begins with an
// apostrophe and is formula-like loses that apostrophe, which
// append_text_field put there; every other field is its text.
std::string_view field_text(const record& r, std::size_t k) {
  const std::string_view text = r.fields[k];
  const bool quoted = k < 32 && (r.quoted >> k & 1u) != 0;
  if (kFields[k].text && quoted && text.starts_with('\'') && formula_like(text)) {
    return text.substr(1);
  }
  return text;
}

// The history refused at `line` (and `field`, for a field's fault).
history_scan fault_at(history_fault fault, std::size_t line, std::size_t field = 0) {
  history_scan out;
  out.fault = fault;
  out.line = line;
  out.field = field;
  return out;
}

// The 1-based line that the byte at `offset` stands on.
std::size_t line_of(std::string_view text, std::size_t offset) {
  return 1 + static_cast<std::size_t>(std::count(
                 text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

bool is_header(const record& r) {
  return std::equal(r.fields.begin(), r.fields.end(), kFields.begin(), kFields.end(),
                    [](const std::string& text, const history_field& f) { return text == f.name; });
}

// A record's fields read into `row`, then checked; a fault names the field.
history_fault row_of(const record& r, history_row* row, std::size_t* field) {
  if (r.fields.size() != kFields.size()) return history_fault::field_count;
  for (std::size_t k = 0; k < kFields.size(); ++k) {
    *field = k;
    if (!kFields[k].read(field_text(r, k), row)) return history_fault::bad_number;
  }
  for (std::size_t k = 0; k < kFields.size(); ++k) {
    *field = k;
    const history_fault fault =
        kFields[k].check ? kFields[k].check(field_text(r, k), *row) : history_fault::none;
    if (fault != history_fault::none) return fault;
  }
  *field = 0;
  return history_fault::none;
}

void append_header(std::string* out) {
  for (std::size_t k = 0; k < kFields.size(); ++k) {
    if (k > 0) out->push_back(',');
    out->append(kFields[k].name);
  }
  out->append("\r\n");
}

void append_row(std::string* out, const history_row& r) {
  for (std::size_t k = 0; k < kFields.size(); ++k) {
    if (k > 0) out->push_back(',');
    const std::string field = kFields[k].write(r);
    if (kFields[k].text) {
      append_text_field(out, field);
    } else {
      append_field(out, field);
    }
  }
  out->append("\r\n");
}

// Whether a row of (day, rank) may follow one of (after_day, after_rank)
// in the order merge_history leaves rows in.
bool in_order(std::int16_t after_day, int after_rank, const history_row& r) {
  return after_day != r.game_day ? after_day < r.game_day : after_rank <= r.rank;
}

// How a line stands to `formatted`, the text format_history writes of it:
// the same, the same but that it ends in LF alone, or otherwise. A line
// whose text holds a line feed of its own is otherwise unless the same, so
// that writing each lone LF of a text as CRLF changes only line ends.
enum class line_form { as_written, lf_ended, other };

line_form form_of(std::string_view line, std::string_view formatted) {
  if (formatted.find('\n') != formatted.size() - 1) {
    return line == formatted ? line_form::as_written : line_form::other;
  }
  if (line == formatted) return line_form::as_written;
  const std::string_view body = formatted.substr(0, formatted.size() - 2);
  return line.size() == formatted.size() - 1 && line.starts_with(body) && line.back() == '\n'
             ? line_form::lf_ended
             : line_form::other;
}

// The days and players of the rows read so far, a bit for each that a
// history can hold.
class rows_seen {
 public:
  // False when a row of `row`'s day and player was seen before.
  bool first(const history_row& row) {
    if (seen_.empty()) seen_.resize(kDays * kPlayers);
    const std::size_t at = static_cast<std::uint16_t>(row.game_day) * kPlayers +
                           static_cast<std::size_t>(row.player - 1);
    if (seen_[at]) return false;
    seen_[at] = true;
    return true;
  }

 private:
  static constexpr std::size_t kDays = std::size_t{1} << 16;
  std::vector<bool> seen_;
};

// A fault of the quoting comes before any other, wherever it stands: so a
// fault of a row found at the cursor gives way to the first fault of the
// quoting after it, if there is one (those before were found on the way).
history_scan quoting_first(csv_cursor rest, history_scan fault) {
  std::size_t line = 0;
  while (!rest.at_end()) {
    const history_fault quoting = read_record(&rest, nullptr, &line);
    if (quoting != history_fault::none) return fault_at(quoting, line);
  }
  return fault;
}

// Reads the rows after the header, at the cursor, into `each`, noting in
// `scan` whether each row's text is the one format_history writes, in
// order, and where the rows of `day` stand.
void scan_rows(csv_cursor* c, std::int16_t day, const std::function<void(const history_row&)>& each,
               history_scan* scan) {
  record r;
  history_row row;
  std::string formatted;
  rows_seen seen;
  std::int16_t last_day = std::numeric_limits<std::int16_t>::min();
  int last_rank = 0;
  while (!c->at_end()) {
    const std::size_t begin = c->pos;
    std::size_t fault_line = 0, field = 0;
    if (const history_fault fault = read_record(c, &r, &fault_line); fault != history_fault::none) {
      *scan = fault_at(fault, fault_line);
      return;
    }
    if (const history_fault fault = row_of(r, &row, &field); fault != history_fault::none) {
      *scan = quoting_first(*c, fault_at(fault, r.line, field));
      return;
    }
    if (!seen.first(row)) {
      history_scan repeated = fault_at(history_fault::repeated_row, r.line);
      repeated.repeat = {row.game_day, row.player};
      *scan = quoting_first(*c, repeated);
      return;
    }
    scan->ordered = scan->ordered && in_order(last_day, last_rank, row);
    if (scan->canonical_but_lf) {
      formatted.clear();
      append_row(&formatted, row);
      const line_form form = form_of(c->text.substr(begin, c->pos - begin), formatted);
      scan->canonical = scan->canonical && scan->ordered && form == line_form::as_written;
      scan->canonical_but_lf = scan->ordered && form != line_form::other;
    }
    last_day = row.game_day;
    last_rank = row.rank;
    if (row.game_day < day) scan->day_begin = c->pos;
    if (row.game_day <= day) scan->day_end = c->pos;
    each(row);
  }
}

// Walks `old`, a history in order that scan_history read without a fault,
// as format_history writes it with the rows of `day` replaced by
// `turn_rows` (their text): put(text, read) takes each text to write in
// turn, and how far into `old` the walk has read by then.
template <typename Put>
void walk_rewritten(std::string_view old, std::int16_t day, std::string_view turn_rows, Put put) {
  csv_cursor c{old, old.starts_with("\xEF\xBB\xBF") ? 3u : 0u};
  record r;
  std::size_t unused = 0;
  read_record(&c, &r, &unused);
  std::string formatted;
  append_header(&formatted);
  put(std::string_view(formatted), c.pos);
  bool turn_written = false;
  history_row row;
  while (!c.at_end()) {
    read_record(&c, &r, &unused);
    row_of(r, &row, &unused);
    if (row.game_day == day) continue;
    if (row.game_day > day && !turn_written) {
      put(turn_rows, c.pos);
      turn_written = true;
    }
    formatted.clear();
    append_row(&formatted, row);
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

const std::array<std::string_view, kFields.size()> kHistoryFields = names_of_fields();

namespace {

// The most characters a whole number of type T is written in: a sign and
// every digit.
template <typename T>
constexpr std::size_t longest_number() {
  return std::numeric_limits<T>::digits10 + 2;
}

// The longest row: each field at its longest (a text of code page 437
// bytes takes at most three bytes a byte in UTF-8; rank and player two
// digits, read five letters), in quotes, with the commas and the line end.
constexpr std::size_t kLongestRow = longest_number<std::int16_t>() + 3 * kEventDateSize + 2 + 2 +
                                    3 * kRaceNameSize + 5 * longest_number<std::int64_t>() +
                                    4 * longest_number<std::int32_t>() + 5 + 2 * kFields.size() +
                                    (kFields.size() - 1) + 2;

std::size_t header_size() {
  std::string header;
  append_header(&header);
  return header.size();
}

}  // namespace

const std::size_t kHistoryMaxBytes =
    3 + header_size() + kPlayers * (std::size_t{1} << 16) * kLongestRow;

std::vector<history_row> turn_rows(const score_table& player, const ranking& order,
                                   const std::array<bool, kPlayers>& read, std::int16_t game_day,
                                   const date_text& event_date) {
  const std::string date = utf8_of(event_date);
  std::vector<history_row> rows;
  for (std::size_t rank = 1; rank <= kPlayers; ++rank) {
    const std::size_t i = order[rank - 1];
    const score& s = player[i];
    rows.push_back({game_day, date, static_cast<int>(rank), static_cast<int>(i + 1),
                    utf8_of(s.name), s.total_score, s.ship_score, s.planet_score, s.starbase_score,
                    s.minefield_score, s.no_starbases, s.no_planets, s.no_capital_ships,
                    s.no_freighters, read[i]});
  }
  return rows;
}

history_scan scan_history(std::string_view text, std::int16_t day,
                          const std::function<void(const history_row&)>& each) {
  const bool bom = text.starts_with("\xEF\xBB\xBF");
  const std::string_view body = text.substr(bom ? 3 : 0);
  if (const std::size_t bad = first_invalid_utf8(body); bad != std::string_view::npos) {
    return fault_at(history_fault::not_utf8, line_of(body, bad));
  }
  csv_cursor c{text, bom ? 3u : 0u};
  if (c.at_end()) return {};  // an empty history
  record r;
  std::size_t fault_line = 0;
  if (const history_fault fault = read_record(&c, &r, &fault_line); fault != history_fault::none) {
    return fault_at(fault, fault_line);
  }
  if (!is_header(r)) return quoting_first(c, fault_at(history_fault::bad_header, 1));
  std::string header;
  append_header(&header);
  history_scan scan;
  scan.day = day;
  const line_form header_form = form_of(text.substr(0, c.pos), header);
  scan.canonical = header_form == line_form::as_written;
  scan.canonical_but_lf = header_form != line_form::other;
  scan.ordered = true;
  scan.day_begin = scan.day_end = c.pos;
  scan_rows(&c, day, each, &scan);
  return scan;
}

history_parse parse_history(std::string_view text) {
  history_parse out;
  const history_scan scan =
      scan_history(text, 0, [&](const history_row& row) { out.rows.push_back(row); });
  if (scan.fault != history_fault::none) out.rows.clear();
  out.fault = scan.fault;
  out.line = scan.line;
  out.field = scan.field;
  out.repeat = scan.repeat;
  return out;
}

std::vector<history_row> merge_history(std::vector<history_row> history,
                                       const std::vector<history_row>& turn) {
  if (!turn.empty()) {
    const std::int16_t day = turn.front().game_day;
    std::erase_if(history, [day](const history_row& r) { return r.game_day == day; });
    history.insert(history.end(), turn.begin(), turn.end());
  }
  std::stable_sort(history.begin(), history.end(), [](const history_row& a, const history_row& b) {
    return a.game_day != b.game_day ? a.game_day < b.game_day : a.rank < b.rank;
  });
  return history;
}

std::vector<history_row> keep_read_rows(std::vector<history_row> turn,
                                        const std::vector<history_row>& recorded) {
  for (history_row& row : turn) {
    if (row.read) continue;
    const auto kept = std::find_if(recorded.begin(), recorded.end(), [&](const history_row& r) {
      return r.read && r.game_day == row.game_day && r.player == row.player;
    });
    if (kept != recorded.end()) row = *kept;
  }
  std::sort(turn.begin(), turn.end(), [](const history_row& a, const history_row& b) {
    return a.total_score != b.total_score ? a.total_score > b.total_score : a.player < b.player;
  });
  for (std::size_t k = 0; k < turn.size(); ++k) turn[k].rank = static_cast<int>(k + 1);
  return turn;
}

void merge_into_text(std::string* text, const history_scan& scan,
                     const std::vector<history_row>& turn) {
  if (!scan.ordered || turn.empty() || turn.front().game_day != scan.day) {
    *text = format_history(merge_history(parse_history(*text).rows, turn));
    return;
  }
  std::string rows;
  for (const history_row& r : turn) append_row(&rows, r);
  if (!scan.canonical_but_lf) {
    rewrite_in_place(text, scan.day, rows);
    return;
  }
  std::size_t begin = scan.day_begin, end = scan.day_end;
  if (!scan.canonical) add_carriage_returns(text, &begin, &end);
  text->replace(begin, end - begin, rows);
}

std::string format_history(const std::vector<history_row>& rows) {
  std::string out;
  append_header(&out);
  for (const history_row& r : rows) append_row(&out, r);
  return out;
}

}  // namespace plexrank
