// A whole run, from the command line to the bulletins.
//
//   plexrank [OPTION]... [GAME_DIR]...              (see options.h)
//
// Prints the title (not with --quiet, nor when an output goes to standard
// output, which then carries that output alone and leaves the console's
// messages to standard error), loads the four component files and race.nm
// from the current directory (all five are tried, so every missing one is
// reported), then for each game directory in the order given reads the
// eleven result files behind its prefix and writes the ranked bulletin
// plexrank.blt there (and the JSON standings with --json, the bulletin's
// UTF-8 text with --text), and records the turn in the score history that
// --history asks for; the standings page that --html asks for is drawn
// once, after the last (history_and_page.h).
//
// Every file is reached through `fs`, so that a whole run can also be
// driven over files held in memory.
//
// Each game directory is ranked as its own run would rank it, and the
// others are ranked all the same: one from which no result file is read
// writes nothing (the last one, not the page either) and says why (the
// directory's reason where it did not open); each names every result file
// of another day than its turn's; with --strict, each one whose turn is not
// whole fails.
//
// Exit status, the worst of the game directories': 0 when the bulletin was
// written; 1 when the run stopped early (a reference file missing, no
// result file read, the bulletin not created or written) or, with --strict,
// when a player's file was not read as the turn's (read_game.h:
// of_the_turn) or is of another day; 2 for a usage error. A run that finds
// no memory for what it needs stops:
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
