// CSV as RFC 4180 writes it, split a record at a time and written a field
// at a time: fields split at commas, a record ends at CRLF or a lone LF
// (or the text's end), a quoted field holds commas, quotes (written twice)
// and line ends of its own.
#ifndef PLEXRANK_REPORT_CSV_H_
#define PLEXRANK_REPORT_CSV_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plexrank {

enum class csv_fault {
  none,
  stray_quote,     // a quote or a lone CR inside an unquoted field, or text after
                   // a closing quote
  unclosed_quote,  // a quoted field runs to the end of the text
};

// One record: its fields, which of the first 32 were quoted (bit k for
// field k), and the line it starts on.
struct csv_record {
  std::vector<std::string> fields;
  std::uint32_t quoted = 0;
  std::size_t line = 0;

  bool was_quoted(std::size_t k) const { return k < 32 && (quoted >> k & 1u) != 0; }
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

// Reads the record at the cursor into `r` (or with a null `r` only checks
// its quoting) and moves past its line end; on a fault, `fault_line` names
// the line. `r` keeps at most `max_fields` fields, so that a line of a
// million commas costs no more than a record of that many: the fields past
// them are read in turn into its last one.
csv_fault read_record(csv_cursor* c, csv_record* r, std::size_t max_fields,
                      std::size_t* fault_line);

// `prefix` and `field` in quotes, the field's quotes doubled.
void append_quoted(std::string* out, std::string_view prefix, std::string_view field);

// A field as CSV writes it: in quotes, its quotes doubled, when it holds a
// comma, a quote, a CR or an LF.
void append_field(std::string* out, std::string_view field);

}  // namespace plexrank

#endif  // PLEXRANK_REPORT_CSV_H_
