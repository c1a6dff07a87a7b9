// A generated game held in memory: the in-memory file system, filled with
// the files of gamegen's games under the names a run gives them.
#ifndef GAMEGEN_MEMORY_GAME_H_
#define GAMEGEN_MEMORY_GAME_H_

#include <cstdint>
#include <string>

#include "gamegen/game_generator.h"
#include "system/memory_file_system.h"

namespace gamegen {

class memory_game : public plexrank::memory_file_system {
 public:
  using memory_file_system::memory_file_system;

  // Adds the reference files, in the current directory of the run.
  void add_references(const reference_files& refs);
  // Adds the whole game of write_game, the result files behind `results`.
  void add_game(std::uint64_t seed, game_size size, const std::string& results);
  // Adds the reference files and the result files of turns 1 to `turns` of
  // write_turns, turn t's behind `cwd`/turnTT/.
  void add_turns(std::uint64_t seed, int turns);
};

}  // namespace gamegen

#endif  // GAMEGEN_MEMORY_GAME_H_
