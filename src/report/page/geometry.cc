/*
 * Maps values to positions and picks axis ticks with integer arithmetic alone. Intermediate
 * results are held in the wide type, and to_int64() clamps the ticks on their way back.
 */
#include "report/page/geometry.h"

#include <limits>

namespace plexrank {

namespace page {

std::int64_t place(std::int64_t v, std::int64_t v0, std::int64_t v1, std::int64_t p0,
                   std::int64_t p1) {
  if (v1 == v0) return (p0 + p1) / 2;
  wide num = (wide{v} - v0) * (wide{p1} - p0);
  wide den = wide{v1} - v0;
  if (den < 0) {
    num = -num;
    den = -den;
  }
  // Division truncates towards zero, so the magnitude is rounded and the sign put back: 5 over 2
  // gives (10 + 2) / 4 = 3, and -5 over 2 gives -3. This relies on den being positive by now.
  const wide half_away = num < 0 ? -((-num * 2 + den) / (2 * den)) : (num * 2 + den) / (2 * den);
  return p0 + static_cast<std::int64_t>(half_away);
}

std::int64_t to_int64(wide v) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  if (v >= kMax) return kMax;
  if (v <= -kMax) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(v);
}

}  // namespace page

std::vector<std::int64_t> nice_ticks(std::int64_t low, std::int64_t high, int most) {
  using page::wide;
  const wide lo = low;
  const wide hi = high > low ? wide{high} : lo + 1;
  auto floor_div = [](wide a, wide b) { return a / b - (a % b != 0 && a < 0 ? 1 : 0); };
  auto ceil_div = [](wide a, wide b) { return a / b + (a % b != 0 && a > 0 ? 1 : 0); };
  wide step = 1, first = 0, last = 0;
  wide power = 1;
  // Tries steps 1, 2, 5, 10, 20 and so on until few enough intervals cover the range: 0 to 37 with
  // most 8 stops at step 5, ticks 0 to 40.
  for (int k = 0;; ++k) {
    static constexpr int kMantissa[] = {1, 2, 5};
    if (k > 0 && k % 3 == 0) power *= 10;
    step = kMantissa[k % 3] * power;
    first = floor_div(lo, step);
    last = ceil_div(hi, step);
    if (last - first <= most) break;
  }
  std::vector<std::int64_t> ticks;
  for (wide n = first; n <= last; ++n) ticks.push_back(page::to_int64(n * step));
  return ticks;
}

}  // namespace plexrank
