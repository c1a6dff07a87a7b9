#include "report/csv.h"

#include <algorithm>
#include <array>

namespace plexrank {

namespace {

// A field in quotes, a quote inside written twice; the cursor stands on
// the opening quote and is left where the field stops. Here and in
// read_plain_field, a null `field` only checks the field.
csv_fault read_quoted_field(csv_cursor* c, std::string* field, std::size_t* fault_line) {
  const std::size_t opened = c->line;
  ++c->pos;
  for (;;) {
    if (c->at_end()) {
      *fault_line = opened;
      return csv_fault::unclosed_quote;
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
  return c->at_field_end() ? csv_fault::none : csv_fault::stray_quote;
}

// The bytes where a plain field stops or goes wrong.
constexpr std::array<bool, 256> kPlainStops = [] {
  std::array<bool, 256> stops{};
  for (const char c : {',', '\n', '\r', '"'}) stops[static_cast<unsigned char>(c)] = true;
  return stops;
}();

csv_fault read_plain_field(csv_cursor* c, std::string* field, std::size_t* fault_line) {
  const std::size_t start = c->pos;
  const std::string_view text = c->text;
  while (c->pos < text.size() && !kPlainStops[static_cast<unsigned char>(text[c->pos])]) ++c->pos;
  if (!c->at_field_end()) {  // a quote, or a CR but for a line end's
    *fault_line = c->line;
    return csv_fault::stray_quote;
  }
  if (field != nullptr) field->assign(text.substr(start, c->pos - start));
  return csv_fault::none;
}

}  // namespace

csv_fault read_record(csv_cursor* c, csv_record* r, std::size_t max_fields,
                      std::size_t* fault_line) {
  if (r != nullptr) {
    r->line = c->line;
    r->quoted = 0;
  }
  std::size_t n = 0;
  for (;;) {  // one field per pass, into the last record's strings
    std::string* field = nullptr;
    if (r != nullptr) {
      if (n == r->fields.size() && n < max_fields) r->fields.emplace_back();
      if (c->at('"') && n < 32) r->quoted |= std::uint32_t{1} << n;
      field = &r->fields[std::min(n, max_fields - 1)];
      field->clear();
    }
    ++n;
    const csv_fault fault = c->at('"') ? read_quoted_field(c, field, fault_line)
                                       : read_plain_field(c, field, fault_line);
    if (fault != csv_fault::none) return fault;
    if (!c->at(',')) break;
    ++c->pos;
  }
  if (r != nullptr) r->fields.resize(std::min(n, max_fields));
  if (!c->at_end()) {  // a line end
    c->pos += c->at_crlf() ? 2u : 1u;
    ++c->line;
  }
  return csv_fault::none;
}

void append_quoted(std::string* out, std::string_view prefix, std::string_view field) {
  out->push_back('"');
  out->append(prefix);
  for (const char c : field) {
    if (c == '"') out->push_back('"');
    out->push_back(c);
  }
  out->push_back('"');
}

void append_field(std::string* out, std::string_view field) {
  const auto special = [](char c) { return c == ',' || c == '"' || c == '\r' || c == '\n'; };
  if (std::none_of(field.begin(), field.end(), special)) {
    out->append(field);
  } else {
    append_quoted(out, "", field);
  }
}

}  // namespace plexrank
