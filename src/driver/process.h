// The per-player pass: every player's result file, read and valued in
// player order.
//
// For each player whose file opens, the section table is read, then the
// ships, planets and starbases are valued and the score section gives the
// day and the date; a file that does not open leaves the player's values
// and counts at 0. The day and the date thus come from the highest-numbered
// player whose file supplied them.
//
// Console texts: "ERROR: Cannot open the result file <name>" for a missing
// file and "error" for a section whose position cannot be set go to `out`;
// a warning naming the file and the section goes to `err` for every damaged
// section. A well-formed game writes nothing to `err`.
#ifndef PLEXRANK_DRIVER_PROCESS_H_
#define PLEXRANK_DRIVER_PROCESS_H_

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

#include "driver/paths.h"
#include "gamedata/component_tables.h"
#include "gamedata/result_file.h"
#include "report/score_table.h"

namespace plexrank {

struct pass_result {
  score_table player{};
  std::array<bool, kPlayers> read{};  // whether the player's file opened
  std::int16_t game_day = 0;
  date_text event_date{'(', 'n', 'u', 'l', 'l', ')', '\0', '\0', '\0', '\0'};
};

// Reads and values one open result file into `entry`, `game_day` and
// `event_date`. `name` is used in the messages.
void read_result_file(std::FILE* frst, const std::string& name, const component_tables& tables,
                      score* entry, std::int16_t* game_day, date_text* event_date, std::FILE* out,
                      std::FILE* err);

using input_opener = std::function<std::FILE*(const game_dir& dir, std::string_view name)>;

pass_result process(const input_opener& open_input, const game_dir& dir,
                    const component_tables& tables, std::FILE* out, std::FILE* err);

}  // namespace plexrank

#endif  // PLEXRANK_DRIVER_PROCESS_H_
