// What the standings page needs of a score history, a few bytes a row
// however long the history is: every row's day, player, rank, the values
// of the fields the standings table shows and whether it was read (not its name or date), and the
// whole rows of the latest day. The driver fills it while it reads the history, a row at a time, so
// that a long history is never held as rows; the points are held in blocks, so that growing them
// never holds them twice.
#ifndef PLEXRANK_REPORT_PAGE_PAGE_HISTORY_H_
#define PLEXRANK_REPORT_PAGE_PAGE_HISTORY_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <type_traits>
#include <vector>

#include "report/history.h"
#include "report/page/table_columns.h"

namespace plexrank {

// Whether a field is a score, 64 bits wide in a row (a count is 32).
template <typename Field>
inline constexpr bool kIsScore = sizeof(page::value_of_field<Field>) == 8;

// The fields a page_history holds of each row: those the standings table
// shows (table_columns.h), in their order; how many, and of them scores
// and counts.
struct held_fields {
  std::size_t all = 0, scores = 0, counts = 0;
};
inline constexpr held_fields kHeld = [] {
  held_fields n;
  page::for_each_column(kRowFields, [&](const auto& f, std::size_t) {
    ++n.all;
    ++(kIsScore<std::remove_cvref_t<decltype(f)>> ? n.scores : n.counts);
  });
  return n;
}();

// The index of the field of `Member` among the held ones.
template <auto Member>
constexpr std::size_t held_index() {
  std::size_t k = 0, found = kHeld.all;
  page::for_each_column(kRowFields, [&](const auto& f, std::size_t) {
    using field = std::remove_cvref_t<decltype(f)>;
    if constexpr (std::is_same_v<std::remove_const_t<decltype(field::member)>, decltype(Member)>) {
      if (field::member == Member) found = k;
    }
    ++k;
  });
  return found;
}

// Rows come in any order.
class page_history {
 public:
  // A row's numbers, as the table and the charts read them.
  struct values {
    std::int64_t rank = 0;
    std::array<std::int64_t, kHeld.all> field{};  // by held_index

    template <auto Member>
    std::int64_t of() const {
      constexpr std::size_t k = held_index<Member>();
      static_assert(k < kHeld.all, "a field the standings table shows");
      return field[k];
    }
  };

  // A row as held: 4 bytes a score, 2 a count and 6 more (36 bytes in
  // all), its numbers narrow where they fit (as in any real game) and
  // otherwise kept whole beside the points.
  struct point {
    std::array<std::int32_t, kHeld.scores> score{};  // or score[0]: the index of the
    std::array<std::int16_t, kHeld.counts> count{};  // whole ones
    std::int16_t day = 0;
    std::uint8_t player = 0, rank = 0;  // 1 to kPlayers, as the history holds them
    bool read = false;
    bool whole = false;  // the numbers are whole_[score[0]]
  };

  page_history() = default;
  explicit page_history(const std::vector<history_row>& rows);

  void add(const history_row& row);
  // Replaces the rows of `turn`'s day with `turn`'s, as merge_history does.
  void merge(const std::vector<history_row>& turn);

  const std::deque<point>& points() const { return points_; }
  values values_of(const point& p) const;
  // The rows of the highest day, in rank order; empty when there are none.
  std::vector<history_row> latest() const;

 private:
  std::deque<point> points_;
  std::vector<values> whole_;        // the numbers of the points that do not fit narrow
  std::vector<history_row> latest_;  // the rows of the highest day, as added
};

}  // namespace plexrank

#endif  // PLEXRANK_REPORT_PAGE_PAGE_HISTORY_H_
