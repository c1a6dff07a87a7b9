// The history's columns: how each field of a row is written as its text
// and read back, which columns a header row names, and a row read from a
// record or written as one. Formed from a table of row fields (kRowFields
// for the history_row), so that a table with more fields reads and writes
// the same way.
//
// A header names each of its columns once, in any order. A column the
// table marks required must be there; one it does not mark that the
// header lacks reads as the member's default, so a history written before
// a field was added reads on. A column the table does not know is refused
// (unknown_column), not dropped: a history written by a build with more
// fields keeps them when a build with fewer opens it.
#ifndef PLEXRANK_REPORT_HISTORY_COLUMNS_H_
#define PLEXRANK_REPORT_HISTORY_COLUMNS_H_

#include <array>
#include <charconv>
#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "report/csv.h"
#include "report/history_fields.h"

namespace plexrank {

enum class history_fault {
  none,
  not_utf8,        // the text is not valid UTF-8
  bad_header,      // the first line is not a header row: it repeats a column or
                   // lacks a required one
  unknown_column,  // the header names a column the table does not hold
  field_count,     // a row has more or fewer fields than the header
  stray_quote,     // a quote or a lone CR inside an unquoted field, or text after
                   // a closing quote
  unclosed_quote,  // a quoted field runs to the end of the text
  bad_number,      // `field` is not a whole number in its range
  bad_read,        // the read field is neither true nor false (in any case)
  repeated_row,    // a row of a day and player that an earlier row holds
};

history_fault fault_of(csv_fault fault);

// Whether a spreadsheet would take `text` for a formula once the
// apostrophes it begins with, if any, are taken off.
bool formula_like(std::string_view text);

// A text field as the history writes it: one that is formula-like gains
// an apostrophe, in quotes, so that a spreadsheet shows it as text.
void append_text_field(std::string* out, std::string_view field);

// What a text field's `text` stands for: a quoted one that begins with an
// apostrophe and is formula-like loses that apostrophe, which
// append_text_field put there; every other field is its text.
std::string_view text_field_value(std::string_view text, bool quoted);

// "true" or "false" in any case of their letters (a spreadsheet saves
// TRUE), as 1 or 0; -1 for any other text.
int truth_of(std::string_view text);

// One column: its name in the header row, how a row's value is written as
// the field's text, and how it is read back, in two steps: `read` takes
// the text as the field's type and fails with bad_number (a number must be
// whole and fit the width of its member: 16 bits for the day, 32 for a
// count, 64 for a score); `check`, where there is one, then tests what was
// read against the field's limits. Every field of a row is read before any
// is checked, so a row with several faults names the first field that does
// not read, else the first outside its limits.
template <typename Row>
struct history_column {
  std::string_view name;
  std::string (*write)(const Row& row);
  bool (*read)(std::string_view text, Row* row);
  history_fault (*check)(std::string_view text, const Row& row) = nullptr;
  bool text = false;  // written so that no spreadsheet takes it for a formula
  bool required = false;
};

// The column of a field, chosen by its type and kind.
template <typename Row, typename Field>
constexpr history_column<Row> column_of(const Field& f) {
  constexpr auto member = Field::member;
  using type = std::remove_cvref_t<decltype(std::declval<Row&>().*member)>;
  history_column<Row> c{f.name, nullptr, nullptr};
  c.required = f.required;
  if constexpr (std::is_same_v<type, std::string>) {
    c.write = [](const Row& row) { return row.*member; };
    c.read = [](std::string_view text, Row* row) {
      row->*member = text;
      return true;
    };
    c.text = true;
  } else if constexpr (std::is_same_v<type, bool>) {
    c.write = [](const Row& row) { return std::string(row.*member ? "true" : "false"); };
    c.read = [](std::string_view text, Row* row) {
      row->*member = truth_of(text) == 1;
      return true;
    };
    c.check = [](std::string_view text, const Row&) {
      return truth_of(text) >= 0 ? history_fault::none : history_fault::bad_read;
    };
  } else {
    c.write = [](const Row& row) { return std::to_string(row.*member); };
    c.read = [](std::string_view text, Row* row) {
      const char* end = text.data() + text.size();
      const auto [ptr, ec] = std::from_chars(text.data(), end, row->*member);
      return !text.empty() && ec == std::errc() && ptr == end;
    };
    if constexpr (Field::kind == field_kind::position) {
      c.check = [](std::string_view, const Row& row) {
        return row.*member >= 1 && row.*member <= static_cast<int>(kPlayers)
                   ? history_fault::none
                   : history_fault::bad_number;
      };
    }
  }
  return c;
}

// The columns of a table of fields, in its order.
template <typename Row, typename Table>
constexpr auto columns_of(const Table& table) {
  return std::apply([](const auto&... f) { return std::array{column_of<Row>(f)...}; }, table);
}

template <typename Row, std::size_t N>
using history_columns = std::array<history_column<Row>, N>;

// Which column each field of a header row names, in the header's order;
// on a fault, the name of an unknown column.
struct header_layout {
  std::vector<std::size_t> column;
  history_fault fault = history_fault::none;
  std::string unknown;
};

template <typename Row, std::size_t N>
header_layout layout_of(const csv_record& header, const history_columns<Row, N>& columns) {
  header_layout out;
  std::array<bool, N> named{};
  for (const std::string& name : header.fields) {
    std::size_t k = 0;
    while (k < N && columns[k].name != name) ++k;
    if (k == N) {
      if (out.fault == history_fault::none) out.unknown = name;
      out.fault = history_fault::unknown_column;
      continue;
    }
    if (named[k]) return {{}, history_fault::bad_header, {}};
    named[k] = true;
    out.column.push_back(k);
  }
  // A line without a required column is no header, whatever else it names.
  for (std::size_t k = 0; k < N; ++k) {
    if (columns[k].required && !named[k]) return {{}, history_fault::bad_header, {}};
  }
  return out;
}

// A record's fields read into `row`, then checked. A column the header
// lacks is never read, so it keeps the value `row` began with: given the
// rows of one header in turn, a row that began as Row{} holds its default.
// A fault names the field's column.
template <typename Row, std::size_t N>
history_fault row_of(const csv_record& r, const header_layout& layout,
                     const history_columns<Row, N>& columns, Row* row, std::size_t* field) {
  if (r.fields.size() != layout.column.size()) return history_fault::field_count;
  const auto text = [&](std::size_t at) {
    const history_column<Row>& c = columns[layout.column[at]];
    return c.text ? text_field_value(r.fields[at], r.was_quoted(at)) : r.fields[at];
  };
  for (std::size_t at = 0; at < r.fields.size(); ++at) {
    *field = layout.column[at];
    if (!columns[*field].read(text(at), row)) return history_fault::bad_number;
  }
  for (std::size_t at = 0; at < r.fields.size(); ++at) {
    *field = layout.column[at];
    const history_column<Row>& c = columns[*field];
    const history_fault fault = c.check ? c.check(text(at), *row) : history_fault::none;
    if (fault != history_fault::none) return fault;
  }
  *field = 0;
  return history_fault::none;
}

template <typename Row, std::size_t N>
void append_header(std::string* out, const history_columns<Row, N>& columns) {
  for (std::size_t k = 0; k < N; ++k) {
    if (k > 0) out->push_back(',');
    out->append(columns[k].name);
  }
  out->append("\r\n");
}

template <typename Row, std::size_t N>
void append_row(std::string* out, const Row& r, const history_columns<Row, N>& columns) {
  for (std::size_t k = 0; k < N; ++k) {
    if (k > 0) out->push_back(',');
    const std::string field = columns[k].write(r);
    if (columns[k].text) {
      append_text_field(out, field);
    } else {
      append_field(out, field);
    }
  }
  out->append("\r\n");
}

// The columns of kRowFields.
inline constexpr auto kHistoryColumns = columns_of<history_row>(kRowFields);

}  // namespace plexrank

#endif  // PLEXRANK_REPORT_HISTORY_COLUMNS_H_
