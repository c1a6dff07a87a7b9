// The pass over the game: every player's result file, read and valued.
//
// Each player's file that opens is read and valued (player_file.h), and
// the score section gives the day and the date; a file that does not open
// leaves the player's values and counts at 0. The day and the date thus
// come from the highest-numbered player whose file supplied them.
//
// A file that opens but fails while it is read (a failing disk, a dropped
// share: not the end of the file, which is a damaged section) is not a
// damaged file: it counts as not opened, with its "ERROR: Cannot open"
// line, the player's zeros and neither day nor date taken from it, and
// "plexrank: <name>: REASON" on `err` with the system's reason. One from
// which no section can be read (player_file.h) opened but is not read.
//
// The messages of each file (player_file.h) are printed in player order
// once every file is valued, however many threads valued them.
//
// The files of one turn are all of one day; one of another day (a stale
// copy left in place) is named on `err` by the run, not here (days_of_files).
// The history and the page take a file as the turn's only when it was read
// and gave its day (of_the_turn).
#ifndef PLEXRANK_DRIVER_READ_GAME_H_
#define PLEXRANK_DRIVER_READ_GAME_H_

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

#include "gamedata/component_tables.h"
#include "gamedata/result_file.h"
#include "system/file_system.h"
#include "valuation/score.h"

namespace plexrank {

struct pass_result {
  score_table player{};
  std::array<bool, kPlayers> opened{};  // whether the player's file opened and did not fail
  // Whether it was read: opened, and some section of it could be read.
  std::array<bool, kPlayers> read{};
  std::int16_t game_day = 0;
  std::array<std::optional<std::int16_t>, kPlayers> day_of{};  // the day each file gave
  date_text event_date{'(', 'n', 'u', 'l', 'l', ')', '\0', '\0', '\0', '\0'};
};

// Reads the game on `jobs` threads, the calling one included, or, for 0,
// on as many as suit it: on more than one processor, a game whose result
// files hold at least kParallelGameBytes takes one thread more than the
// processors (which keeps them all busy: on two processors 147 ms with two
// threads, 102 ms with three), started once the files opened so far hold
// that much; a smaller one, where threads would cost more than they save,
// and any game on one processor, is read on the calling thread alone.
// The results and messages are the same to the byte on any number of
// threads.
pass_result read_game(file_system& fs, const game_dir& dir, const component_tables& tables,
                      unsigned jobs, std::FILE* out, std::FILE* err);

constexpr std::int64_t kParallelGameBytes = std::int64_t{1} << 20;

// The days of the result files that gave one, against the turn's: the day
// most of them are of, the latest of those days when several are as common
// (a stale file is an older one). A file that gave no day counts neither
// way.
struct turn_days {
  std::int16_t day = 0;            // 0 when no file gave a day
  std::vector<std::size_t> other;  // players (0-based) whose file is of another day
};
turn_days days_of_files(const pass_result& pass);

// "plexrank: warning: FILE is of day D, the other result files of day N"
// on `err` for each file of another day than the turn's, in player order.
void print_other_days(const game_dir& dir, const pass_result& pass, const turn_days& days,
                      std::FILE* err);

// Whether any player's file was read.
bool any_read(const pass_result& pass);

// The players whose file the history and the page take as the turn's: read,
// and its day read too. A file cut before the day of its score section may
// be an earlier turn's (its day counts neither way in days_of_files).
std::array<bool, kPlayers> of_the_turn(const pass_result& pass);

}  // namespace plexrank

#endif  // PLEXRANK_DRIVER_READ_GAME_H_
