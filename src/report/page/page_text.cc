/*
 * Turns names and integers into page text. The number functions take the sign apart from the
 * digits through magnitude, then work on unsigned values. For an axis, axis_unit is called first
 * with all the ticks, and its result is passed to axis_total for each label.
 */
#include "report/page/page_text.h"

#include <algorithm>

#include "report/text.h"

namespace plexrank {

std::string escape_html(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // One pass over the input, so an entity just written is not escaped again, while an input of
  // "&lt;" becomes "&amp;lt;".
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default:
        // HTML text may hold no control character, and a name's are the
        // game's symbols.
        if (static_cast<unsigned char>(c) < 0x20 || c == '\x7F') {
          out += cp437_to_utf8(std::string_view(&c, 1), control_bytes::as_symbols);
        } else {
          // Bytes from 0x80 up also arrive here, thanks to the unsigned comparison, so multi-byte
          // UTF-8 characters pass unchanged.
          out.push_back(c);
        }
    }
  }
  return out;
}

namespace page {

namespace {

std::uint64_t magnitude(std::int64_t v) {
  // Subtracting in unsigned arithmetic gives the lowest int64 its magnitude, 2^63, where a signed
  // negation would overflow.
  return v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
}

}  // namespace

std::string tenths(std::int64_t v) {
  // The sign is written separately because -5 / 10 is 0, which would lose it.
  std::string out = v < 0 ? "-" : "";
  const std::uint64_t u = magnitude(v);
  out += std::to_string(u / 10) + "." + std::to_string(u % 10);
  return out;
}

std::string grouped(std::int64_t v) {
  const std::string digits = std::to_string(magnitude(v));
  std::string out = v < 0 ? "\u2212" : "";
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes where a multiple of three digits remains: in 1234567 before the 2 and the 5.
    // The test on i keeps one from leading "123".
    if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

namespace {

// The units an axis is labelled in, past the ones.
constexpr struct {
  std::uint64_t size;
  const char* suffix;
} kAxisUnits[] = {{1'000, "k"}, {1'000'000, "M"}, {1'000'000'000, "B"}, {1'000'000'000'000, "T"}};

}  // namespace

std::uint64_t axis_unit(const std::vector<std::int64_t>& ticks) {
  std::uint64_t most = 0;
  for (const std::int64_t t : ticks) most = std::max(most, magnitude(t));
  if (most < 10000) return 1;
  std::uint64_t unit = 1;
  for (const auto& u : kAxisUnits) {
    // The last match wins, so kAxisUnits must stay in ascending order: 2,500,000 reaches k, then
    // M, and yields 1,000,000.
    if (most >= u.size) unit = u.size;
  }
  return unit;
}

std::string axis_total(std::int64_t v, std::uint64_t unit) {
  if (unit == 1 || v == 0) return grouped(v);
  const char* suffix = "";
  for (const auto& u : kAxisUnits) {
    if (u.size == unit) suffix = u.suffix;
  }
  const std::uint64_t u = magnitude(v);
  // Adding the unit, a power of ten, keeps the remainder's leading zeros: 1,050,000 in millions
  // leaves 50,000, then "1050000", "050000" and at last "05", for "1.05M".
  std::string fraction = std::to_string(unit + u % unit).substr(1);
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  return (v < 0 ? "\u2212" : "") + grouped(static_cast<std::int64_t>(u / unit)) +
         (fraction.empty() ? "" : "." + fraction) + suffix;
}

}  // namespace page
}  // namespace plexrank
