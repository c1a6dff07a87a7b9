/*
 * Helps a scan tell where a fault stands, how a line differs from its canonical form, and whether
 * a row repeats.
 */
#include "report/history_scan.h"

#include <algorithm>

namespace plexrank {

history_scan fault_at(history_fault fault, std::size_t line, std::size_t field) {
  history_scan out;
  out.fault = fault;
  out.line = line;
  out.field = field;
  return out;
}

std::size_t line_of(std::string_view text, std::size_t offset) {
  return 1 + static_cast<std::size_t>(std::count(
                 text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

line_form form_of(std::string_view line, std::string_view formatted) {
  // A line feed before the last one lies inside a quoted field; such a row must match exactly,
  // since add_carriage_returns would alter a lone line feed there too.
  if (formatted.find('\n') != formatted.size() - 1) {
    return line == formatted ? line_form::as_written : line_form::other;
  }
  if (line == formatted) return line_form::as_written;
  const std::string_view body = formatted.substr(0, formatted.size() - 2);
  return line.size() == formatted.size() - 1 && line.starts_with(body) && line.back() == '\n'
             ? line_form::lf_ended
             : line_form::other;
}

bool rows_seen::first(std::int16_t day, int player) {
  if (seen_.empty()) seen_.resize(kDays * kPlayers);
  // The unsigned cast gives negative days a slot: day -1 becomes 65535. player must be 1 to
  // kPlayers.
  const std::size_t at =
      static_cast<std::uint16_t>(day) * kPlayers + static_cast<std::size_t>(player - 1);
  if (seen_[at]) return false;
  seen_[at] = true;
  return true;
}

// A quoting fault anywhere in the rest outranks the given fault; rest is a copy, so the caller's
// cursor stays put.
history_scan quoting_first(csv_cursor rest, history_scan fault) {
  std::size_t line = 0;
  while (!rest.at_end()) {
    const csv_fault quoting = read_record(&rest, nullptr, 1, &line);
    if (quoting != csv_fault::none) return fault_at(fault_of(quoting), line);
  }
  return fault;
}

}  // namespace plexrank
