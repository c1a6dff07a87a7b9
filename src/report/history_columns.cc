/*
 * Escapes, recognises and reads back single field texts; writing and reading undo each other
 * because both ask formula_like, so changing its characters also changes how existing histories
 * are read.
 */
#include "report/history_columns.h"

namespace plexrank {

history_fault fault_of(csv_fault fault) {
  switch (fault) {
    case csv_fault::none: break;
    case csv_fault::stray_quote: return history_fault::stray_quote;
    case csv_fault::unclosed_quote: return history_fault::unclosed_quote;
  }
  return history_fault::none;
}

bool formula_like(std::string_view text) {
  // Leading apostrophes are skipped so that '=1 counts too: it is written as ''=1 and loses one on
  // reading, coming back whole. Empty text or apostrophes alone are not formula-like.
  const std::size_t first = text.find_first_not_of('\'');
  return first != std::string_view::npos &&
         std::string_view("=+-@\t\r").find(text[first]) != std::string_view::npos;
}

void append_text_field(std::string* out, std::string_view field) {
  if (formula_like(field)) {
    append_quoted(out, "'", field);
  } else {
    append_field(out, field);
  }
}

std::string_view text_field_value(std::string_view text, bool quoted) {
  return quoted && text.starts_with('\'') && formula_like(text) ? text.substr(1) : text;
}

int truth_of(std::string_view text) {
  const auto is = [text](std::string_view word) {
    if (text.size() != word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
      const char c = text[i];
      // Folds only A to Z, whatever the locale.
      if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != word[i]) return false;
    }
    return true;
  };
  if (is("true")) return 1;
  return is("false") ? 0 : -1;
}

}  // namespace plexrank
