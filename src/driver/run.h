// A whole run, from the command line to the bulletin.
//
//   plexrank [GAME_DIR]
//
// Prints the title, loads the four component files and race.nm from the
// current directory (all five are tried, so every missing one is reported),
// reads the eleven result files behind the game directory's prefix, and
// writes the ranked bulletin plexrank.blt there.
//
// Exit status: 0 when the bulletin was written; 1 when the run stopped
// early (a reference file missing, the bulletin not created or written);
// 2 for a usage error.
#ifndef PLEXRANK_DRIVER_RUN_H_
#define PLEXRANK_DRIVER_RUN_H_

#include <cstdio>

namespace plexrank {

constexpr int kExitOk = 0;
constexpr int kExitStopped = 1;
constexpr int kExitUsage = 2;

int run(int argc, const char* const* argv, std::FILE* out, std::FILE* err);

}  // namespace plexrank

#endif  // PLEXRANK_DRIVER_RUN_H_
