#include "report/history.h"

#include <algorithm>
#include <charconv>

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
// field that does not read, else the first outside its limits.
struct history_field {
  std::string_view name;
  std::string (*write)(const history_row& row);
  bool (*read)(const std::string& text, history_row* row);
  history_fault (*check)(const std::string& text, const history_row& row) = nullptr;
};

template <auto member>
constexpr history_field text_field(std::string_view name) {
  return {name, [](const history_row& row) { return row.*member; },
          [](const std::string& text, history_row* row) {
            row->*member = text;
            return true;
          }};
}

template <auto member>
constexpr history_field number_field(std::string_view name) {
  return {name, [](const history_row& row) { return std::to_string(row.*member); },
          [](const std::string& text, history_row* row) {
            const char* end = text.data() + text.size();
            const auto [ptr, ec] = std::from_chars(text.data(), end, row->*member);
            return !text.empty() && ec == std::errc() && ptr == end;
          }};
}

// A rank or a player number: a whole number from 1 to 11.
template <auto member>
constexpr history_field one_to_eleven_field(std::string_view name) {
  history_field f = number_field<member>(name);
  f.check = [](const std::string&, const history_row& row) {
    return row.*member >= 1 && row.*member <= static_cast<int>(kPlayers)
               ? history_fault::none
               : history_fault::bad_number;
  };
  return f;
}

constexpr history_field kReadField = {
    "read", [](const history_row& row) { return std::string(row.read ? "true" : "false"); },
    [](const std::string& text, history_row* row) {
      row->read = text == "true";
      return true;
    },
    [](const std::string& text, const history_row&) {
      return text == "true" || text == "false" ? history_fault::none : history_fault::bad_read;
    }};

// The columns in their order.
constexpr std::array<history_field, 15> kFields = {
    number_field<&history_row::game_day>("game_day"),
    text_field<&history_row::event_date>("event_date"),
    one_to_eleven_field<&history_row::rank>("rank"),
    one_to_eleven_field<&history_row::player>("player"),
    text_field<&history_row::name>("name"),
    number_field<&history_row::total_score>("total_score"),
    number_field<&history_row::ship_score>("ship_score"),
    number_field<&history_row::planet_score>("planet_score"),
    number_field<&history_row::starbase_score>("starbase_score"),
    number_field<&history_row::minefield_score>("minefield_score"),
    number_field<&history_row::no_starbases>("no_starbases"),
    number_field<&history_row::no_planets>("no_planets"),
    number_field<&history_row::no_capital_ships>("no_capital_ships"),
    number_field<&history_row::no_freighters>("no_freighters"),
    kReadField,
};

std::array<std::string_view, kFields.size()> names_of_fields() {
  std::array<std::string_view, kFields.size()> names;
  for (std::size_t k = 0; k < kFields.size(); ++k) names[k] = kFields[k].name;
  return names;
}

// One CSV record: its fields and the line it starts on.
struct record {
  std::vector<std::string> fields;
  std::size_t line = 0;
};

struct split_result {
  std::vector<record> records;
  history_fault fault = history_fault::none;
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
// the opening quote and is left where the field stops.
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
    field->push_back(c->text[c->pos++]);
  }
  *fault_line = c->line;
  return c->at_field_end() ? history_fault::none : history_fault::stray_quote;
}

history_fault read_plain_field(csv_cursor* c, std::string* field, std::size_t* fault_line) {
  while (!c->at_field_end()) {
    if (c->at('"') || c->at('\r')) {
      *fault_line = c->line;
      return history_fault::stray_quote;
    }
    field->push_back(c->text[c->pos++]);
  }
  return history_fault::none;
}

split_result split_records(std::string_view text) {
  split_result out;
  csv_cursor c{text};
  while (!c.at_end()) {
    record r{{}, c.line};
    for (;;) {  // one field per pass
      std::string field;
      std::size_t fault_line = 0;
      const history_fault fault = c.at('"') ? read_quoted_field(&c, &field, &fault_line)
                                            : read_plain_field(&c, &field, &fault_line);
      if (fault != history_fault::none) return {{}, fault, fault_line};
      r.fields.push_back(std::move(field));
      if (!c.at(',')) break;
      ++c.pos;
    }
    if (!c.at_end()) {  // a line end
      c.pos += c.at_crlf() ? 2u : 1u;
      ++c.line;
    }
    out.records.push_back(std::move(r));
  }
  return out;
}

// A field as CSV writes it: in quotes, its quotes doubled, when it holds a
// comma, a quote, a CR or an LF.
void append_field(std::string* out, std::string_view field) {
  if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
    out->append(field);
    return;
  }
  out->push_back('"');
  for (const char c : field) {
    if (c == '"') out->push_back('"');
    out->push_back(c);
  }
  out->push_back('"');
}

// The history refused at `line` (and `field`, for a field's fault).
history_parse fault_at(history_fault fault, std::size_t line, std::size_t field = 0) {
  history_parse out;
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

}  // namespace

const std::array<std::string_view, 15> kHistoryFields = names_of_fields();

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

history_parse parse_history(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  if (const std::size_t bad = first_invalid_utf8(text); bad != std::string_view::npos) {
    return fault_at(history_fault::not_utf8, line_of(text, bad));
  }
  const split_result split = split_records(text);
  if (split.fault != history_fault::none) return fault_at(split.fault, split.line);
  if (split.records.empty()) return {};
  if (!is_header(split.records.front())) return fault_at(history_fault::bad_header, 1);
  history_parse out;
  for (auto r = split.records.begin() + 1; r != split.records.end(); ++r) {
    if (r->fields.size() != kFields.size()) return fault_at(history_fault::field_count, r->line);
    history_row row;
    for (std::size_t k = 0; k < kFields.size(); ++k) {
      if (!kFields[k].read(r->fields[k], &row)) {
        return fault_at(history_fault::bad_number, r->line, k);
      }
    }
    for (std::size_t k = 0; k < kFields.size(); ++k) {
      const history_fault fault =
          kFields[k].check ? kFields[k].check(r->fields[k], row) : history_fault::none;
      if (fault != history_fault::none) return fault_at(fault, r->line, k);
    }
    out.rows.push_back(std::move(row));
  }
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

std::string format_history(const std::vector<history_row>& rows) {
  std::string out;
  for (std::size_t k = 0; k < kFields.size(); ++k) {
    if (k > 0) out.push_back(',');
    out.append(kFields[k].name);
  }
  out.append("\r\n");
  for (const history_row& r : rows) {
    for (std::size_t k = 0; k < kFields.size(); ++k) {
      if (k > 0) out.push_back(',');
      append_field(&out, kFields[k].write(r));
    }
    out.append("\r\n");
  }
  return out;
}

}  // namespace plexrank
