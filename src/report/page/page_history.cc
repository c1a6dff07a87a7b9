/*
 * Packs history rows into small points and unpacks them again. Every row enters through add, which
 * stores a point, puts its numbers in whole_ when one is too wide, and keeps the full row in
 * latest_ while its day is the highest. Writing and reading both walk the fields with
 * for_each_held, so a value is read from the slot it was written to.
 */
#include "report/page/page_history.h"

#include <algorithm>
#include <limits>
#include <type_traits>

namespace plexrank {

page_history::page_history(const std::vector<history_row>& rows) {
  for (const history_row& r : rows) add(r);
}

namespace {

// Calls f(field, k, at) for each held field: k its index among them all
// (in values::field), `at` among those of its width (in point::score for a
// score, point::count for a count).
template <typename F>
void for_each_held(F&& f) {
  std::size_t k = 0, scores = 0, counts = 0;
  page::for_each_column(kRowFields, [&](const auto& field, std::size_t) {
    // Only one of the two counters advances per field: a score, a count and a score get k 0, 1, 2
    // and `at` 0, 0, 1.
    f(field, k++, kIsScore<std::remove_cvref_t<decltype(field)>> ? scores++ : counts++);
  });
}

template <typename Narrow>
bool fits(std::int64_t x) {
  return x >= std::numeric_limits<Narrow>::min() && x <= std::numeric_limits<Narrow>::max();
}

}  // namespace

void page_history::add(const history_row& r) {
  const auto small = [](int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); };
  point p;
  p.day = r.game_day;
  p.player = small(r.player);
  p.rank = small(r.rank);
  p.read = r.read;
  values v;
  v.rank = r.rank;
  bool narrow = true;
  for_each_held([&](const auto& f, std::size_t k, std::size_t at) {
    using field = std::remove_cvref_t<decltype(f)>;
    // The full value is stored before any width test, so v is complete even when an earlier field
    // has already failed to fit.
    const std::int64_t x = v.field[k] = r.*field::member;
    if constexpr (kIsScore<field>) {
      narrow = narrow && fits<std::int32_t>(x);
      if (narrow) p.score[at] = static_cast<std::int32_t>(x);
    } else {
      narrow = narrow && fits<std::int16_t>(x);
      if (narrow) p.count[at] = static_cast<std::int16_t>(x);
    }
  });
  if (!narrow) {
    p.whole = true;
    // The index is taken before the push, so it is the place v is about to get: the third such row
    // stores 2.
    p.score[0] = static_cast<std::int32_t>(whole_.size());
    whole_.push_back(v);
  }
  points_.push_back(p);
  // The point is already held by now; an older day only leaves latest_ alone. Days 5, 7, 6, 7 end
  // with the two rows of day 7.
  if (!latest_.empty() && r.game_day < latest_.front().game_day) return;
  if (!latest_.empty() && r.game_day > latest_.front().game_day) latest_.clear();
  latest_.push_back(r);
}

void page_history::merge(const std::vector<history_row>& turn) {
  if (turn.empty()) return;
  const std::int16_t day = turn.front().game_day;
  // Only points are erased. The entries of whole_ stay, because the remaining points refer to them
  // by index.
  std::erase_if(points_, [day](const point& p) { return p.day == day; });
  if (!latest_.empty() && latest_.front().game_day == day) latest_.clear();
  for (const history_row& r : turn) add(r);
}

page_history::values page_history::values_of(const point& p) const {
  // This test must come first, as score[0] is an index and not a score in such a point.
  if (p.whole) return whole_[static_cast<std::size_t>(p.score[0])];
  values v;
  v.rank = p.rank;
  for_each_held([&](const auto& f, std::size_t k, std::size_t at) {
    if constexpr (kIsScore<std::remove_cvref_t<decltype(f)>>) {
      v.field[k] = p.score[at];
    } else {
      v.field[k] = p.count[at];
    }
  });
  return v;
}

std::vector<history_row> page_history::latest() const {
  std::vector<history_row> rows = latest_;
  // Sorts a copy, so latest_ keeps its order of adding, and rows of equal rank keep that order
  // too.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const history_row& a, const history_row& b) { return a.rank < b.rank; });
  return rows;
}

}  // namespace plexrank
