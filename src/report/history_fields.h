// The fields of a score history's row, in one table: the history's
// columns (reading and writing both), plexrank.json's players and the
// rows a turn's standings give are formed from it, and the standings page
// can take its headings and phone labels from it. A new score field is a
// member of `score` that the valuation fills, a member of `history_row`,
// and an entry of kRowFields naming both.
#ifndef PLEXRANK_REPORT_HISTORY_FIELDS_H_
#define PLEXRANK_REPORT_HISTORY_FIELDS_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "gamedata/result_file.h"
#include "valuation/score.h"

namespace plexrank {

struct history_row {
  std::int16_t game_day = 0;
  std::string event_date;  // UTF-8
  int rank = 0;            // 1 to kPlayers
  int player = 0;          // 1 to kPlayers
  std::string name;        // UTF-8
  std::int64_t total_score = 0;
  std::int64_t ship_score = 0;
  std::int64_t planet_score = 0;
  std::int64_t starbase_score = 0;
  std::int64_t minefield_score = 0;
  std::int32_t no_starbases = 0;
  std::int32_t no_planets = 0;
  std::int32_t no_capital_ships = 0;
  std::int32_t no_freighters = 0;
  bool read = false;

  bool operator==(const history_row&) const = default;
};

// What a field of a row is, beyond its type.
enum class field_kind {
  turn,      // the turn's day or date: written once atop plexrank.json
  player,    // a value of the player's
  position,  // a rank or a player number: a value from 1 to kPlayers
};

// One field of a row: its member and, for a value the valuation gives,
// the member of `score` it is copied from (nullptr for the others, which
// turn_rows sets itself).
template <auto Member, field_kind Kind = field_kind::player, auto Source = nullptr>
struct row_field {
  static constexpr auto member = Member;
  static constexpr field_kind kind = Kind;
  static constexpr auto source = Source;
  std::string_view name;  // in plexrank.json and in the history's header
  // A history without this column cannot be read: its rows are known by
  // it. Every other column a history lacks reads as the member's default,
  // so a history written before a field was added reads on.
  bool required = false;
  std::size_t longest_text = 0;  // a text field's most bytes, as the game holds it
  // On the standings page: the column's group ("Score" or "Count"), its
  // heading and the label a phone shows above its value; empty for a
  // field the page shows otherwise or not at all.
  std::string_view group = {}, heading = {}, phone_label = {};
};

// The fields of a row in their order.
inline constexpr std::tuple kRowFields{
    row_field<&history_row::game_day, field_kind::turn>{.name = "game_day", .required = true},
    row_field<&history_row::event_date, field_kind::turn>{.name = "event_date",
                                                          .longest_text = kEventDateSize},
    row_field<&history_row::rank, field_kind::position>{.name = "rank", .required = true},
    row_field<&history_row::player, field_kind::position>{.name = "player", .required = true},
    row_field<&history_row::name>{.name = "name", .longest_text = kRaceNameSize},
    row_field<&history_row::total_score, field_kind::player, &score::total_score>{
        .name = "total_score", .group = "Score", .heading = "Total"},
    row_field<&history_row::ship_score, field_kind::player, &score::ship_score>{
        .name = "ship_score", .group = "Score", .heading = "Ships", .phone_label = "Ship score"},
    row_field<&history_row::planet_score, field_kind::player, &score::planet_score>{
        .name = "planet_score",
        .group = "Score",
        .heading = "Planets",
        .phone_label = "Planet score"},
    row_field<&history_row::starbase_score, field_kind::player, &score::starbase_score>{
        .name = "starbase_score",
        .group = "Score",
        .heading = "Starbases",
        .phone_label = "Starbase score"},
    row_field<&history_row::minefield_score, field_kind::player, &score::minefield_score>{
        .name = "minefield_score",
        .group = "Score",
        .heading = "Minefields",
        .phone_label = "Minefield score"},
    row_field<&history_row::no_starbases, field_kind::player, &score::no_starbases>{
        .name = "no_starbases",
        .group = "Count",
        .heading = "Starbases",
        .phone_label = "Starbases"},
    row_field<&history_row::no_planets, field_kind::player, &score::no_planets>{
        .name = "no_planets", .group = "Count", .heading = "Planets", .phone_label = "Planets"},
    row_field<&history_row::no_capital_ships, field_kind::player, &score::no_capital_ships>{
        .name = "no_capital_ships",
        .group = "Count",
        .heading = "Capital ships",
        .phone_label = "Capital ships"},
    row_field<&history_row::no_freighters, field_kind::player, &score::no_freighters>{
        .name = "no_freighters",
        .group = "Count",
        .heading = "Freighters",
        .phone_label = "Freighters"},
    row_field<&history_row::read>{.name = "read"},
};

// Calls f(field) for each field of kRowFields, in order.
template <typename F>
constexpr void for_each_row_field(F&& f) {
  std::apply([&](const auto&... field) { (f(field), ...); }, kRowFields);
}

// The field names, in their order.
extern const std::array<std::string_view, std::tuple_size_v<decltype(kRowFields)>> kHistoryFields;

// One turn's rows in rank order, with the values plexrank.json holds.
std::vector<history_row> turn_rows(const score_table& player, const ranking& order,
                                   const std::array<bool, kPlayers>& read, std::int16_t game_day,
                                   const date_text& event_date);

}  // namespace plexrank

#endif  // PLEXRANK_REPORT_HISTORY_FIELDS_H_
