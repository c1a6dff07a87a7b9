// A whole run, from the command line to the outputs:
//
//   plexrank [OPTION]... [GAME_DIR]...              (see options.h)
//
// What a run does, in order, and what each exit status means:
// docs/design.md, "A run, in order".
#ifndef PLEXRANK_DRIVER_RUN_H_
#define PLEXRANK_DRIVER_RUN_H_

#include <cstdio>

#include "system/file_system.h"

namespace plexrank {

constexpr int kExitOk = 0;       // the run did all it was asked
constexpr int kExitStopped = 1;  // the run stopped early, or --strict found a turn not whole
constexpr int kExitUsage = 2;    // the command line is not one the parser takes

// Runs the command line over the files of `fs` (on disk or in memory): the
// worst exit status of the game directories'; no memory is "plexrank: out
// of memory" on `err`, exit 1.
int run(int argc, const char* const* argv, std::FILE* out, std::FILE* err, file_system& fs);

}  // namespace plexrank

#endif  // PLEXRANK_DRIVER_RUN_H_
