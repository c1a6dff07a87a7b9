/*
 * Picks the number of threads for the pass over the game, leaves the reading to
 * read_game_on_threads, and answers questions about the pass_result: which day the turn is, which
 * files differ from it and which count as the turn's.
 */
#include "driver/read_game.h"

#include <algorithm>

#include "driver/player_file.h"
#include "driver/threaded_pass.h"

namespace plexrank {

pass_result read_game(file_system& fs, const game_dir& dir, const component_tables& tables,
                      unsigned jobs, std::FILE* out, std::FILE* err) {
  if (jobs != 0) return read_game_on_threads(fs, dir, tables, jobs, 0, out, err);
  const unsigned cores = fs.calls().available_cores();
  // The fifth argument is the size from which threads pay; an explicit jobs passes 0 instead.
  return read_game_on_threads(fs, dir, tables, cores == 1 ? 1 : cores + 1, kParallelGameBytes, out,
                              err);
}

turn_days days_of_files(const pass_result& pass) {
  turn_days out;
  std::size_t most = 0;
  for (const std::optional<std::int16_t>& day : pass.day_of) {
    if (!day) continue;
    const auto n =
        static_cast<std::size_t>(std::count(pass.day_of.begin(), pass.day_of.end(), day));
    // For days 11, 12, 12, 11 the counts tie at 2, and 12 replaces 11 as the later.
    if (n > most || (n == most && *day > out.day)) {
      most = n;
      out.day = *day;
    }
  }
  for (std::size_t x = 0; x < kPlayers; ++x) {
    if (pass.day_of[x] && *pass.day_of[x] != out.day) out.other.push_back(x);
  }
  return out;
}

void print_other_days(const game_dir& dir, const pass_result& pass, const turn_days& days,
                      std::FILE* err) {
  for (const std::size_t x : days.other) {
    // The day is dereferenced unchecked: days must come from this same pass, as other lists only
    // players with a day.
    std::fprintf(err, "plexrank: warning: %s is of day %d, the other result files of day %d\n",
                 dir.path_of(result_file_name(x)).c_str(), *pass.day_of[x], days.day);
  }
}

bool any_read(const pass_result& pass) {
  return std::find(pass.read.begin(), pass.read.end(), true) != pass.read.end();
}

std::array<bool, kPlayers> of_the_turn(const pass_result& pass) {
  std::array<bool, kPlayers> taken{};
  for (std::size_t x = 0; x < kPlayers; ++x) taken[x] = pass.read[x] && pass.day_of[x];
  return taken;
}

}  // namespace plexrank
