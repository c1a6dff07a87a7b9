/*
 * Lists the field names in table order and turns one turn's scores into rows by walking the
 * ranking, so a field added to kRowFields with a source is copied without a change here.
 */
#include "report/history_fields.h"

#include <type_traits>

#include "report/text.h"

namespace plexrank {

const std::array<std::string_view, std::tuple_size_v<decltype(kRowFields)>> kHistoryFields =
    std::apply([](const auto&... f) { return std::array{f.name...}; }, kRowFields);

std::vector<history_row> turn_rows(const score_table& player, const ranking& order,
                                   const std::array<bool, kPlayers>& read, std::int16_t game_day,
                                   const date_text& event_date) {
  const std::string date = utf8_of(event_date);
  std::vector<history_row> rows;
  for (std::size_t rank = 1; rank <= kPlayers; ++rank) {
    // order holds indexes from 0 while players count from 1: order[0] == 4 puts player 5 at rank
    // 1.
    const std::size_t i = order[rank - 1];
    const score& s = player[i];
    history_row& row = rows.emplace_back();
    row.game_day = game_day;
    row.event_date = date;
    row.rank = static_cast<int>(rank);
    row.player = static_cast<int>(i + 1);
    row.name = utf8_of(s.name);
    row.read = read[i];
    for_each_row_field([&](const auto& f) {
      using field = std::remove_cvref_t<decltype(f)>;
      // Fields without a source are set above; the test is made at compile time because a null
      // source cannot be dereferenced.
      if constexpr (!std::is_null_pointer_v<decltype(field::source)>) {
        row.*field::member = s.*field::source;
      }
    });
  }
  return rows;
}

}  // namespace plexrank
