// Text as the standings page writes it: text from the files made safe for
// HTML, and numbers as the table, the charts' labels and their axes show
// them. Every number is formed from integers, so a page is the same to the
// byte on every processor.
#ifndef PLEXRANK_REPORT_PAGE_PAGE_TEXT_H_
#define PLEXRANK_REPORT_PAGE_PAGE_TEXT_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plexrank {

// Text made safe for HTML element content and quoted attribute values: the
// five markup characters as entities, the control characters U+0000 to
// U+001F and U+007F (which HTML text may not hold, and which a name keeps
// from the game's bytes) as the symbols code page 437 draws for them
// (text.h), as the game shows them: U+001E is a triangle up.
std::string escape_html(std::string_view text);

namespace page {

// Tenths of a unit with one decimal: 1234 is "123.4", -5 is "-0.5".
std::string tenths(std::int64_t v);

// A whole number with its thousands grouped and a true minus: "1,234,567",
// "\u22124".
std::string grouped(std::int64_t v);

// The unit an axis is labelled in, from its largest tick: 1 below 10,000,
// else the largest of a thousand, a million, a billion and a trillion that
// the tick reaches, so that every label fits beside the axis at the size a
// phone shows it and one axis reads in one unit ("0.5M, 1M, 1.5M", not
// "500k, 1,000k, 1,500k").
std::uint64_t axis_unit(const std::vector<std::int64_t>& ticks);

// A value in the axis's unit, exact, zero as "0": "7,000", "12.5k",
// "1.25M", "\u22124B".
std::string axis_total(std::int64_t v, std::uint64_t unit);

}  // namespace page
}  // namespace plexrank

#endif  // PLEXRANK_REPORT_PAGE_PAGE_TEXT_H_
