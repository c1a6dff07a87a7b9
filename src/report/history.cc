#include "report/history.h"

#include <algorithm>
#include <array>
#include <limits>
#include <type_traits>

namespace plexrank {

namespace {

// A row's player as an index of the score table; rows hold 1 to kPlayers.
std::size_t player_index(const history_row& row) {
  return static_cast<std::size_t>(row.player - 1);
}

// The most characters a whole number of type T is written in: a sign and
// every digit.
template <typename T>
constexpr std::size_t longest_number() {
  return std::numeric_limits<T>::digits10 + 2;
}

// The most bytes a field's text takes: a text of code page 437 bytes takes
// at most three bytes a byte in UTF-8; a rank or a player number two
// digits; `read` five letters.
template <typename Field>
constexpr std::size_t longest_field(const Field& f) {
  using type = std::remove_cvref_t<decltype(std::declval<history_row&>().*Field::member)>;
  if constexpr (std::is_same_v<type, std::string>) {
    return 3 * f.longest_text;
  } else if constexpr (std::is_same_v<type, bool>) {
    return 5;
  } else if constexpr (Field::kind == field_kind::position) {
    return 2;
  } else {
    return longest_number<type>();
  }
}

// The longest row: each field at its longest, in quotes, with the commas
// and the line end.
constexpr std::size_t kLongestRow =
    std::apply([](const auto&... f) { return (longest_field(f) + ...); }, kRowFields) +
    2 * kHistoryColumns.size() + (kHistoryColumns.size() - 1) + 2;

std::size_t header_size() {
  std::string header;
  append_header(&header, kHistoryColumns);
  return header.size();
}

}  // namespace

const std::size_t kHistoryMaxBytes =
    3 + header_size() + kPlayers * (std::size_t{1} << 16) * kLongestRow;

history_scan scan_history(std::string_view text, std::int16_t day,
                          const std::function<void(const history_row&)>& each) {
  return scan_with(text, day, kHistoryColumns, each);
}

history_parse parse_history(std::string_view text) {
  history_parse out;
  const history_scan scan =
      scan_history(text, 0, [&](const history_row& row) { out.rows.push_back(row); });
  if (scan.fault != history_fault::none) out.rows.clear();
  out.fault = scan.fault;
  out.line = scan.line;
  out.field = scan.field;
  out.repeat = scan.repeat;
  out.column = scan.column;
  return out;
}

std::vector<history_row> merge_history(std::vector<history_row> history,
                                       const std::vector<history_row>& turn) {
  if (!turn.empty()) {
    const std::int16_t day = turn.front().game_day;
    std::erase_if(history, [day](const history_row& r) { return r.game_day == day; });
    history.insert(history.end(), turn.begin(), turn.end());
  }
  std::stable_sort(history.begin(), history.end(), [](const history_row& a, const history_row& b) {
    return a.game_day != b.game_day ? a.game_day < b.game_day : a.rank < b.rank;
  });
  return history;
}

std::vector<history_row> keep_read_rows(std::vector<history_row> turn,
                                        const std::vector<history_row>& recorded) {
  for (history_row& row : turn) {
    if (row.read) continue;
    const auto kept = std::find_if(recorded.begin(), recorded.end(), [&](const history_row& r) {
      return r.read && r.game_day == row.game_day && r.player == row.player;
    });
    if (kept != recorded.end()) row = *kept;
  }
  score_table totals{};
  for (const history_row& row : turn) totals[player_index(row)].total_score = row.total_score;
  const ranking order = rank_players(totals);
  std::array<std::size_t, kPlayers> place{};
  for (std::size_t r = 0; r < kPlayers; ++r) place[order[r]] = r;
  std::sort(turn.begin(), turn.end(), [&](const history_row& a, const history_row& b) {
    return place[player_index(a)] < place[player_index(b)];
  });
  for (std::size_t k = 0; k < turn.size(); ++k) turn[k].rank = static_cast<int>(k + 1);
  return turn;
}

std::string format_history(const std::vector<history_row>& rows) {
  std::string out;
  append_header(&out, kHistoryColumns);
  for (const history_row& r : rows) append_row(&out, r, kHistoryColumns);
  return out;
}

}  // namespace plexrank
