// A whole run, from the command line to the bulletin.
//
//   plexrank [--breakdown] [--json] [--history[=FILE]] [--html[=FILE]] [--strict]
//            [GAME_DIR]
//                                                  (see options.h)
//
// Prints the title, loads the four component files and race.nm from the
// current directory (all five are tried, so every missing one is reported),
// reads the eleven result files behind the game directory's prefix, and
// writes the ranked bulletin plexrank.blt there (and plexrank.json with
// --json); then the score history and the standings page that --history
// and --html ask for (history_and_page.h).
//
// Every file is reached through `fs`, so that a whole run can also be
// driven over files held in memory.
//
// A run that reads no result file writes nothing and says why (the game
// directory's reason where it did not open). Every run names each result
// file of another day than the turn's.
//
// Exit status: 0 when the bulletin was written; 1 when the run stopped
// early (a reference file missing, no result file read, the bulletin not
// created or written) or, with --strict, when a player's file was not read
// as the turn's (read_game.h: of_the_turn) or is of another day; 2 for a
// usage error. A run that finds no memory for what it needs stops:
// "plexrank: out of memory" on `err`, exit 1, every file it had not yet
// replaced as it was (a replacement's temporary is removed as the run
// unwinds, and a lock's empty file with it).
#ifndef PLEXRANK_DRIVER_RUN_H_
#define PLEXRANK_DRIVER_RUN_H_

#include <cstdio>

#include "system/file_system.h"

namespace plexrank {

constexpr int kExitOk = 0;
constexpr int kExitStopped = 1;
constexpr int kExitUsage = 2;

int run(int argc, const char* const* argv, std::FILE* out, std::FILE* err, file_system& fs);

}  // namespace plexrank

#endif  // PLEXRANK_DRIVER_RUN_H_
