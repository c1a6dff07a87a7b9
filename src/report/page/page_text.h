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
// five markup characters as entities, control characters (which HTML text
// may not hold) as U+FFFD.
std::string escape_html(std::string_view text);

namespace page {

// Tenths of a unit with one decimal: 1234 is "123.4", -5 is "-0.5".
std::string tenths(std::int64_t v);

// A whole number with its thousands grouped and a true minus: "1,234,567",
// "\u22124".
std::string grouped(std::int64_t v);

// The unit an axis is labelled in, from its largest tick: 1 below 10,000,
// 1,000 below ten million, else 1,000,000, so that every label fits beside
// the axis at the size a phone shows it.
std::uint64_t axis_unit(const std::vector<std::int64_t>& ticks);

// A value in the axis's unit, exact: "7,000", "12.5k", "1.25M".
std::string axis_total(std::int64_t v, std::uint64_t unit);

}  // namespace page
}  // namespace plexrank

#endif  // PLEXRANK_REPORT_PAGE_PAGE_TEXT_H_
