// The score history and the standings page, written after the bulletin:
// --history merges the turn into the history, --html draws the page from
// it. Which files are the turn's, the history's lock and journal, and what
// the page may replace: docs/design.md, "The history and the page".
#ifndef PLEXRANK_DRIVER_HISTORY_AND_PAGE_H_
#define PLEXRANK_DRIVER_HISTORY_AND_PAGE_H_

#include <cstdio>

#include "driver/options.h"
#include "driver/read_game.h"
#include "system/file_system.h"
#include "valuation/score.h"

namespace plexrank {

// Writes what --history and --html ask for: kExitOk, or kExitStopped with
// the message on `err`; a page to standard output ("-") goes to `out`.
int write_history_and_page(file_system& fs, const options& opts, const game_dir& dir,
                           const pass_result& pass, std::FILE* out, std::FILE* err);

}  // namespace plexrank

#endif  // PLEXRANK_DRIVER_HISTORY_AND_PAGE_H_
