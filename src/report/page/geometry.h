// The charts' geometry in integers: positions are worked out exactly, in
// tenths of a view box unit, so that a page is the same to the byte on
// every processor (long double differs from one to another).
#ifndef PLEXRANK_REPORT_PAGE_GEOMETRY_H_
#define PLEXRANK_REPORT_PAGE_GEOMETRY_H_

#include <cstdint>
#include <vector>

#include "valuation/int128.h"

namespace plexrank {

// Axis ticks from at most `low` to at least `high` (low <= high), a step of
// 1, 2 or 5 times a power of ten apart, at most `most` (at least 1)
// intervals.
std::vector<std::int64_t> nice_ticks(std::int64_t low, std::int64_t high, int most = 8);

namespace page {

// Wide enough for the product of any two int64 differences.
using wide = int128;

// Where v falls between v0 and v1 on a scale from p0 to p1 (tenths),
// rounded to the nearest tenth, halves away from zero; the middle of the
// scale when v0 == v1.
std::int64_t place(std::int64_t v, std::int64_t v0, std::int64_t v1, std::int64_t p0,
                   std::int64_t p1);

// `v` clamped to the int64 range (its lowest for anything at or below -max).
std::int64_t to_int64(wide v);

}  // namespace page
}  // namespace plexrank

#endif  // PLEXRANK_REPORT_PAGE_GEOMETRY_H_
