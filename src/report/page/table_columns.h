// The standings table's columns of a table of row fields (kRowFields, or a
// table of more fields): after the rank, its change and the empire, one
// column a field with a heading, in the table's order, and after the total
// its change. The table's head, its rows and the labels of a phone's cards
// are all formed from these, so that a field the table gains is a column of
// each.
#ifndef PLEXRANK_REPORT_PAGE_TABLE_COLUMNS_H_
#define PLEXRANK_REPORT_PAGE_TABLE_COLUMNS_H_

#include <cstddef>
#include <tuple>
#include <type_traits>

#include "report/history_fields.h"

namespace plexrank::page {

// The columns before the first field's: rank, its change, the empire.
inline constexpr std::size_t kLeadingColumns = 3;

// Whether the field is the total, which a column of its change follows.
template <typename Field>
constexpr bool is_total(const Field&) {
  if constexpr (std::is_same_v<std::remove_const_t<decltype(Field::member)>,
                               decltype(&history_row::total_score)>) {
    return Field::member == &history_row::total_score;
  } else {
    return false;
  }
}

// The type of the value a pointer to a member points at.
template <typename Member>
struct member_value;
template <typename Class, typename Value>
struct member_value<Value Class::*> {
  using type = Value;
};
template <typename Field>
using value_of_field = typename member_value<std::remove_const_t<decltype(Field::member)>>::type;

// Whether the field holds a count or a score, which a column can show.
template <typename Field>
inline constexpr bool kIsNumber =
    std::is_integral_v<value_of_field<Field>> && !std::is_same_v<value_of_field<Field>, bool>;

// Calls f(field, column) for each number field of `fields` with a heading, in
// order, with the 1-based index of its column among the row's cells.
template <typename Fields, typename F>
constexpr void for_each_column(const Fields& fields, F&& f) {
  std::size_t column = kLeadingColumns;
  std::apply(
      [&](const auto&... field) {
        const auto one = [&](const auto& each) {
          if constexpr (kIsNumber<std::remove_cvref_t<decltype(each)>>) {
            if (each.heading.empty()) return;
            f(each, ++column);
            if (is_total(each)) ++column;
          }
        };
        (one(field), ...);
      },
      fields);
}

}  // namespace plexrank::page

#endif  // PLEXRANK_REPORT_PAGE_TABLE_COLUMNS_H_
