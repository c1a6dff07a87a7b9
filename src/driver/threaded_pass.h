// The pass over the game (read_game.h) on a pool of threads.
//
// The files are opened in player order on the calling thread, and each
// one's section table, counts and score section read there; the pieces of
// its valued sections (player_file.h) go to the pool, the calling thread
// among its workers. Once all the work is done, the day and the date are
// taken and the messages printed in player order. A pass with no thread
// beside the calling one (one asked for, or none to be had) values each
// file's pieces as soon as the file is open, so that it holds one file at
// a time; one whose threads wait for the game's size leaves them queued.
//
// Files: a file counts as open until its last piece is valued (a small
// file read whole on opening holds no handle, but counts all the same).
// When opening fails because the process or the system has no file handle
// left, the opening thread values queued pieces or waits for another of
// the pass's files to close, and tries again; only when none is open is
// the file reported as not opened. So a system that gives no thread at all
// still finishes the pass on the calling thread.
#ifndef PLEXRANK_DRIVER_THREADED_PASS_H_
#define PLEXRANK_DRIVER_THREADED_PASS_H_

#include <cstdint>
#include <cstdio>

#include "driver/read_game.h"
#include "gamedata/component_tables.h"
#include "system/file_system.h"

namespace plexrank {

// Reads the game on `threads` threads in all, the calling one included (at
// least 1); the others start once the files opened so far hold
// `start_at_bytes`, at once for 0. The sizes come from the files as they
// open, so the directory is never listed for them.
pass_result read_game_on_threads(file_system& fs, const game_dir& dir,
                                 const component_tables& tables, unsigned threads,
                                 std::int64_t start_at_bytes, std::FILE* out, std::FILE* err);

}  // namespace plexrank

#endif  // PLEXRANK_DRIVER_THREADED_PASS_H_
