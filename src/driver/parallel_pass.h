// The per-player pass on several threads, for large games.
//
// The result is process()'s to the bit, and so is every message: the
// files are opened in player order on the calling thread, each one's
// section table, counts and score section read there; the pieces of its
// three valued sections (section_pieces.h) go to a pool of threads; each
// section's pieces are added to its total in file order, whichever thread
// valued them. The day and the date are taken in player order, and the
// messages are printed in player order once all the work is done.
//
// Descriptors: a file counts as open until its last piece is valued (a
// small file read whole on opening holds no descriptor, but counts all the
// same). When opening fails because the process or the system has no
// descriptor left (EMFILE, ENFILE), the opening thread values queued pieces
// or waits for another of the pass's files to close, and tries again; only
// when none is open is the file reported as not opened. So a system that
// gives no thread at all still finishes the pass on the calling thread.
#ifndef PLEXRANK_DRIVER_PARALLEL_PASS_H_
#define PLEXRANK_DRIVER_PARALLEL_PASS_H_

#include <cstdint>
#include <cstdio>

#include "driver/paths.h"
#include "driver/process.h"
#include "gamedata/component_tables.h"

namespace plexrank {

// `jobs` threads in all, the calling one included; at least 1.
pass_result process_in_parallel(const input_opener& open_input, const game_dir& dir,
                                const component_tables& tables, unsigned jobs, std::FILE* out,
                                std::FILE* err);

// The processors this process may run on.
unsigned available_cores();

// A game whose result files hold at least this many bytes in all gains
// from several threads; below it, starting them costs more than they save.
constexpr std::int64_t kParallelGameBytes = std::int64_t{1} << 20;

inline bool worth_threads(std::int64_t bytes) {
  return bytes >= kParallelGameBytes;
}

}  // namespace plexrank

#endif  // PLEXRANK_DRIVER_PARALLEL_PASS_H_
