// The score history and the standings page, written after the bulletin.
//
// --history merges the turn into the score history (default
// plexrank-history.csv beside the bulletin) and --html writes the standings
// page (default plexrank.html beside it), charting the turns of that
// history, or of the default one when it exists and --history is not given.
// A FILE given with either is named from the current directory.
//
// A history that cannot be read, or does not parse, is left untouched and
// stops the run: "plexrank: FILE: REASON" or "plexrank: FILE:LINE: REASON"
// on stderr, exit 1; so does a history or a page that cannot be written,
// with the system's reason (write_output.h). Only files read that gave
// their day are the turn's (of_the_turn): another read file, whose day
// cannot be read, is a player not read, named in a warning on stderr; a
// turn none of whose files gave its day records nothing and says so on
// stderr. Result files not all of one day are not one turn (the run names
// each file of another day): the history and the page are left as they
// are, each with a line that says so, exit 1. A rerun of
// a recorded day keeps the recorded row of a player whose file it did not
// read, when that row was read (keep_read_rows). Runs
// that record into one history take turns, holding its lock from reading
// it to replacing it, so that none loses another's turn; a page is drawn
// from the history under its lock too. Where the history is there but no
// lock can be had, the run stops: "plexrank: FILE: cannot lock the score
// history: REASON" on stderr, exit 1, the history as it was. The history's
// new contents reach the disk before it takes its name; where it must be
// written in place, a journal beside it keeps what undoes a stopped write,
// and the next run to lock the history finishes that write first, with a
// warning on stderr ("plexrank: warning: FILE: an earlier run was stopped
// while writing it; its write is undone"), or, where it cannot, stops
// (exit 1) before reading a history that may be torn. The page replaces
// only a page (or an empty file): a mistyped --html=FILE must never cost a
// host his history, a result file or anything else it names. Another
// user's link or file at the history or the page in a sticky,
// world-writable directory (whole_file_status::refused) is neither read nor
// replaced: "plexrank: FILE: REASON", exit 1.
#ifndef PLEXRANK_DRIVER_HISTORY_AND_PAGE_H_
#define PLEXRANK_DRIVER_HISTORY_AND_PAGE_H_

#include <cstdio>

#include "driver/options.h"
#include "driver/read_game.h"
#include "system/file_system.h"
#include "valuation/score.h"

namespace plexrank {

// The exit status: kExitOk, or kExitStopped with the message printed. A
// page to standard output ("-") is written to `out`.
int write_history_and_page(file_system& fs, const options& opts, const game_dir& dir,
                           const pass_result& pass, std::FILE* out, std::FILE* err);

}  // namespace plexrank

#endif  // PLEXRANK_DRIVER_HISTORY_AND_PAGE_H_
