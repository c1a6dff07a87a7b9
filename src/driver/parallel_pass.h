// The per-player pass on several threads, for large games, and the choice
// of how many threads a game gets.
//
// The result is process()'s to the bit, and so is every message: the
// files are opened in player order on the calling thread, each one's
// section table, counts and score section read there; the pieces of its
// three valued sections (section_pieces.h) go to a pool of threads; each
// section's pieces are added to its total in file order, whichever thread
// valued them. The day and the date are taken in player order, and the
// messages are printed in player order once all the work is done.
//
// Files: a file counts as open until its last piece is valued (a small
// file read whole on opening holds no handle, but counts all the same).
// When opening fails because the process or the system has no file handle
// left, the opening thread values queued pieces or waits for another of
// the pass's files to close, and tries again; only when none is open is
// the file reported as not opened. So a system that gives no thread at all
// still finishes the pass on the calling thread.
#ifndef PLEXRANK_DRIVER_PARALLEL_PASS_H_
#define PLEXRANK_DRIVER_PARALLEL_PASS_H_

#include <cstdint>
#include <cstdio>

#include "driver/process.h"
#include "gamedata/component_tables.h"
#include "system/file_system.h"

namespace plexrank {

// Values the game on `jobs` threads, or, for 0, on as many as suit it: a
// game whose result files hold at least kParallelGameBytes takes one
// thread more than the processors (which keeps them all busy: on two
// processors 147 ms with two threads, 102 ms with three), started once the
// files opened so far hold that much; a smaller one, where threads would
// cost more than they save, is valued on the calling thread alone.
pass_result read_game(file_system& fs, const game_dir& dir, const component_tables& tables,
                      unsigned jobs, std::FILE* out, std::FILE* err);

constexpr std::int64_t kParallelGameBytes = std::int64_t{1} << 20;

// `jobs` threads in all, the calling one included; at least 1.
pass_result process_in_parallel(file_system& fs, const game_dir& dir,
                                const component_tables& tables, unsigned jobs, std::FILE* out,
                                std::FILE* err);

}  // namespace plexrank

#endif  // PLEXRANK_DRIVER_PARALLEL_PASS_H_
