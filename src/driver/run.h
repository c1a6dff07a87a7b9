// A whole run, from the command line to the bulletin.
//
//   plexrank [--breakdown] [--json] [--history[=FILE]] [--html[=FILE]] [GAME_DIR]
//                                                  (see options.h)
//
// Prints the title, loads the four component files and race.nm from the
// current directory (all five are tried, so every missing one is reported),
// reads the eleven result files behind the game directory's prefix, and
// writes the ranked bulletin plexrank.blt there (and plexrank.json with
// --json).
//
// Then --history merges the turn into the score history (default
// plexrank-history.csv beside the bulletin) and --html writes the standings
// page (default plexrank.html beside it), charting the turns of that
// history, or of the default one when it exists and --history is not given.
// A FILE given with either is taken from the current directory. A history
// that does not parse is left untouched: "plexrank: FILE:LINE: REASON" on
// stderr, exit 1. A run that read no result file records no turn and says so
// on stderr.
//
// Exit status: 0 when the bulletin was written; 1 when the run stopped
// early (a reference file missing, the bulletin not created or written);
// 2 for a usage error.
#ifndef PLEXRANK_DRIVER_RUN_H_
#define PLEXRANK_DRIVER_RUN_H_

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "driver/paths.h"
#include "driver/whole_file.h"
#include "gamedata/random_access_file.h"
#include "report/output_file.h"

namespace plexrank {

constexpr int kExitOk = 0;
constexpr int kExitStopped = 1;
constexpr int kExitUsage = 2;

// The run's edges to the file system, so that a whole run can also be
// driven over files held in memory. Files are named relative to a
// directory; messages name them by dir.path_of(name).
struct file_system {
  std::function<std::string()> current_directory;
  // The game directory named by the command-line argument, and the prefix
  // that names its files in messages.
  std::function<game_dir(const std::string& argument, std::string prefix)> open_game_dir;
  std::function<std::unique_ptr<random_access_file>(const game_dir& dir, std::string_view name)>
      open_input;
  // The bytes the game's result files hold in all, for choosing the
  // number of threads before any is read.
  std::function<std::int64_t(const game_dir& dir)> result_files_size;
  std::function<write_status(const game_dir& dir, std::string_view name, std::string_view contents)>
      replace_file;
  // The score history: told apart from missing, a file that cannot be read
  // must never be replaced as if it were empty.
  std::function<whole_file_status(const game_dir& dir, std::string_view name,
                                  std::string* contents)>
      read_file;
  // Holds an exclusive lock on the directory that `name` stands in until
  // the handle is released; nullptr where locks are not to be had.
  std::function<std::shared_ptr<void>(const game_dir& dir, std::string_view name)>
      lock_directory_of;
};

const file_system& real_file_system();

int run(int argc, const char* const* argv, std::FILE* out, std::FILE* err,
        const file_system& fs = real_file_system());

}  // namespace plexrank

#endif  // PLEXRANK_DRIVER_RUN_H_
