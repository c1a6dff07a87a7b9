/*
 * Fills the in-memory file system with the same generated images that write_game and write_turns
 * put on disk, the reference files first and then the players' results.
 */
#include "gamegen/memory_game.h"

#include <cstdio>

namespace gamegen {

void memory_game::add_references(const reference_files& refs) {
  const auto images = encode_reference_files(refs);
  for (std::size_t i = 0; i < images.size(); ++i) add(plexrank::kReferenceFiles[i].name, images[i]);
}

// `results` is put straight before the file name, so a directory must bring its own trailing
// slash: "game/" gives game/player1.rst.
void memory_game::add_game(std::uint64_t seed, game_size size, const std::string& results) {
  const reference_files refs = generate_reference_files(seed);
  add_references(refs);
  for (int n = 1; n <= static_cast<int>(plexrank::kRaces); ++n) {
    const player_game g = generate_player(seed, n, size, refs);
    add(results + "player" + std::to_string(n) + ".rst", encode_result_file(g));
  }
}

void memory_game::add_turns(std::uint64_t seed, int turns) {
  const reference_files refs = generate_reference_files(seed);
  add_references(refs);
  for (int t = 1; t <= turns; ++t) {
    char dir[32];
    // Carries both slashes, since cwd() goes directly before it and the file name directly after.
    std::snprintf(dir, sizeof dir, "/turn%02d/", t % 1000);
    for (int n = 1; n <= static_cast<int>(plexrank::kRaces); ++n) {
      add(cwd() + dir + "player" + std::to_string(n) + ".rst",
          encode_result_file(generate_turn(seed, n, t, refs)));
    }
  }
}

}  // namespace gamegen
