// The per-player pass: every player's result file, read and valued in
// player order.
//
// For each player whose file opens, the section table is read, then the
// ships, planets and starbases are valued and the score section gives the
// day and the date; a file that does not open leaves the player's values
// and counts at 0. The day and the date thus come from the highest-numbered
// player whose file supplied them.
//
// The files of one turn are all of one day; one of another day (a stale
// copy left in place) is named on `err` by the run, not here (days_of_files).
//
// Console texts: "ERROR: Cannot open the result file <name>" for a missing
// file and "error" for a section whose position cannot be set go to `out`;
// a warning naming the file and the section goes to `err` for every damaged
// section. A well-formed game writes nothing to `err`.
//
// A file that opens but fails while it is read (a failing disk, a dropped
// share: not the end of the file, which is a damaged section) is not a
// damaged file: it counts as not opened, with its "ERROR: Cannot open"
// line, the player's zeros and neither day nor date taken from it, and
// "plexrank: <name>: REASON" on `err` with the system's reason.
//
// A warning says how much of the section was there, as far as that applies:
//   plexrank: warning: FILE: SECTION: REASON (41 of 57 records, section at
//   byte 22, file 4410 bytes)
// all on one line. "section at byte" is the 0-based offset of the section's
// first byte, its table entry less one, so a zero entry shows as -1. The
// records held in full against the records the count claims are given for
// a counted section cut short or with a negative count; a cut section table
// gives only the file's size.
#ifndef PLEXRANK_DRIVER_PROCESS_H_
#define PLEXRANK_DRIVER_PROCESS_H_

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "gamedata/component_tables.h"
#include "gamedata/random_access_file.h"
#include "gamedata/result_file.h"
#include "system/file_system.h"
#include "valuation/score.h"

namespace plexrank {

struct pass_result {
  score_table player{};
  std::array<bool, kPlayers> read{};  // whether the player's file opened and read
  std::int16_t game_day = 0;
  std::array<std::optional<std::int16_t>, kPlayers> day_of{};  // the day each file gave
  date_text event_date{'(', 'n', 'u', 'l', 'l', ')', '\0', '\0', '\0', '\0'};
};

// What reading one result file found, for its messages.
struct file_report {
  bool header_cut = false;  // the file ends inside its section table
  std::int64_t file_size = 0;
  section ships, planets, starbases, score;
};

// Prints the messages of one file that was read: "error" on `out` for a
// section whose position cannot be set, a warning on `err` for every
// damaged section, in section order.
void print_report(const std::string& name, const file_report& report, std::FILE* out,
                  std::FILE* err);

// Reads and values one open result file into `entry`, and the day and the
// date it holds into `fields`; what it found is returned for the messages.
file_report read_result_file(const random_access_file& in, const component_tables& tables,
                             score* entry, score_fields* fields);

// Takes the day and the date that player x's file held into the pass.
void take_score(std::size_t x, const score_fields& fields, pass_result* pass);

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

// The name of the result file of player index x (player number x + 1).
std::string result_file_name(std::size_t x);

// The message for a result file that did not open, naming it by `path`.
void print_not_opened(const std::string& path, std::FILE* out);

// The messages for a result file that opened but could not be read, with
// the system's error number (0 when it gave none).
void print_not_read(const std::string& path, int error, std::FILE* out, std::FILE* err);

pass_result process(file_system& fs, const game_dir& dir, const component_tables& tables,
                    std::FILE* out, std::FILE* err);

}  // namespace plexrank

#endif  // PLEXRANK_DRIVER_PROCESS_H_
