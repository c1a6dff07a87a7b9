/*
 * Builds the page's text a character or a digit at a time, without floating point or locale. The
 * number functions split a value into sign and unsigned magnitude, so that the lowest 64-bit value
 * needs no case of its own. An axis takes its unit from axis_unit once, over all its ticks, and
 * passes it to axis_total for each label.
 */
#include "report/page/page_text.h"

#include <algorithm>

namespace plexrank {

std::string escape_html(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      // The cast to unsigned keeps bytes from 0x80 up, as in UTF-8 names, from counting as
      // negative and so as control characters.
      default:
        // Control characters are not allowed in an HTML text.
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') ||
            c == '\x7F') {
          out += "\uFFFD";
        } else {
          out.push_back(c);
        }
    }
  }
  return out;
}

namespace page {

namespace {

// Negating after the cast is defined for the minimum too, where -v would overflow.
std::uint64_t magnitude(std::int64_t v) {
  return v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
}

}  // namespace

std::string tenths(std::int64_t v) {
  // The sign is written apart because -5 / 10 is 0 and would lose it.
  std::string out = v < 0 ? "-" : "";
  const std::uint64_t u = magnitude(v);
  out += std::to_string(u / 10) + "." + std::to_string(u % 10);
  return out;
}

std::string grouped(std::int64_t v) {
  const std::string digits = std::to_string(magnitude(v));
  std::string out = v < 0 ? "\u2212" : "";
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where a multiple of three digits is left: in 1234567, before the 2 and
    // before the 5.
    if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

std::uint64_t axis_unit(const std::vector<std::int64_t>& ticks) {
  std::uint64_t most = 0;
  for (const std::int64_t t : ticks) most = std::max(most, magnitude(t));
  return most < 10000 ? 1 : most < 10000000 ? 1000 : 1000000;
}

std::string axis_total(std::int64_t v, std::uint64_t unit) {
  if (unit == 1) return grouped(v);
  const std::uint64_t u = magnitude(v);
  // Adding the unit keeps the leading zeros: 1050 in thousands gives 1050, cut to "050", trimmed
  // to "05", so "1.05k".
  std::string fraction = std::to_string(unit + u % unit).substr(1);
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  return (v < 0 ? "\u2212" : "") + grouped(static_cast<std::int64_t>(u / unit)) +
         (fraction.empty() ? "" : "." + fraction) + (unit == 1000 ? "k" : "M");
}

}  // namespace page
}  // namespace plexrank
