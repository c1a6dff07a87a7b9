// A game held in memory and served to a whole run as its file system, so
// that tests, fuzzers and benchmarks drive the program's own run without
// touching a disk.
#ifndef GAMEGEN_MEMORY_GAME_H_
#define GAMEGEN_MEMORY_GAME_H_

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "driver/run.h"
#include "gamegen/game_generator.h"

namespace gamegen {

class memory_game {
 public:
  // The current directory the run sees.
  explicit memory_game(std::string cwd = "/game") : cwd_(std::move(cwd)) {}

  // Adds a file under the name the run's messages give it (prefix + name).
  void add(const std::string& path, std::vector<std::uint8_t> contents);
  // Adds the reference files, in the current directory of the run.
  void add_references(const reference_files& refs);
  // Adds the whole game of write_game, the result files behind `results`.
  void add_game(std::uint64_t seed, game_size size, const std::string& results);

  // Adds the reference files and the result files of turns 1 to `turns` of
  // write_turns, turn t's behind `cwd`/turnTT/.
  void add_turns(std::uint64_t seed, int turns);

  // Serves each file as a view of the bytes held here; a file added again
  // under the same name must not replace one that a run still reads.
  plexrank::file_system file_system();

  // What the run wrote at `path`, if anything.
  const std::string* written(const std::string& path) const;

 private:
  std::string cwd_;
  std::map<std::string, std::vector<std::uint8_t>, std::less<>> files_;
  std::map<std::string, std::string, std::less<>> written_;
};

}  // namespace gamegen

#endif  // GAMEGEN_MEMORY_GAME_H_
