// Writes the fuzzers' seed corpus from generated games:
//   make_seeds DIR   ->  DIR/result_file/, DIR/loaders/, DIR/run/, DIR/jobs/
// Seeds are kept small (a few records a section) so that mutations reach
// every section quickly.
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "gamegen/game_generator.h"

namespace {

gamegen::player_game small_player(std::uint64_t seed, int n, const gamegen::reference_files& refs) {
  gamegen::player_game g = gamegen::generate_player(seed, n, gamegen::game_size::demo, refs);
  g.ships.resize(std::min<std::size_t>(g.ships.size(), 3));
  for (auto& s : g.ships) s.ship_type = static_cast<std::int16_t>(1 + s.ship_type % 12);
  g.planets.resize(std::min<std::size_t>(g.planets.size(), 3));
  g.starbases.resize(std::min<std::size_t>(g.starbases.size(), 2));
  g.sightings.resize(std::min<std::size_t>(g.sightings.size(), 1));
  g.messages.resize(std::min<std::size_t>(g.messages.size(), 1));
  return g;
}

// The 4000-byte block is never read; seeds leave it out (its table entry
// then points at the score section) so that every mutation lands on bytes
// that a reader looks at.
std::vector<std::uint8_t> without_block(const gamegen::player_game& g) {
  std::vector<std::uint8_t> b = gamegen::encode_result_file(g);
  const gamegen::result_layout l = gamegen::layout_of(g);
  const auto at = b.begin() + static_cast<std::ptrdiff_t>(l.offset[plexrank::kBlockSection]);
  b.erase(at, at + static_cast<std::ptrdiff_t>(plexrank::kBlockSize));
  for (std::size_t k : {std::size_t{plexrank::kScoreSection}, std::size_t{7}}) {
    const std::uint32_t pos = static_cast<std::uint32_t>(l.offset[k] - plexrank::kBlockSize + 1);
    for (int i = 0; i < 4; ++i)
      b[4 * k + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(pos >> (8 * i));
  }
  return b;
}

void put16(std::vector<std::uint8_t>* b, std::size_t v) {
  b->push_back(static_cast<std::uint8_t>(v & 0xFF));
  b->push_back(static_cast<std::uint8_t>(v >> 8));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string dir = argv[1];
  for (const char* sub : {"", "/result_file", "/loaders", "/run", "/jobs"})
    mkdir((dir + sub).c_str(), 0777);
  std::string err;
  for (std::uint64_t seed = 1; seed <= 3; ++seed) {
    gamegen::reference_files refs = gamegen::generate_reference_files(seed);
    refs.hulls.resize(12);  // enough for the seeds' ships to name real hulls
    const std::string s = std::to_string(seed);
    std::vector<std::vector<std::uint8_t>> files = {
        gamegen::encode_hullspec_file(refs), gamegen::encode_beamspec_file(refs),
        gamegen::encode_engspec_file(refs), gamegen::encode_torpspec_file(refs),
        gamegen::encode_race_file(refs)};
    for (int n = 1; n <= 11; ++n) files.push_back(without_block(small_player(seed, n, refs)));
    if (!gamegen::write_file(dir + "/result_file/player" + s + ".rst", files[5], &err)) break;
    gamegen::write_file(dir + "/loaders/hullspec" + s + ".dat", files[0], &err);
    gamegen::write_file(dir + "/loaders/race" + s + ".nm", files[4], &err);
    // Run flags: each seed sets others (see whole_run.h); the whole-run
    // targets start from the same games.
    std::vector<std::uint8_t> packed = {static_cast<std::uint8_t>(seed == 1   ? 0
                                                                  : seed == 2 ? 3
                                                                              : 1)};
    for (const auto& f : files) put16(&packed, f.size());
    for (const auto& f : files) packed.insert(packed.end(), f.begin(), f.end());
    gamegen::write_file(dir + "/run/game" + s, packed, &err);
    gamegen::write_file(dir + "/jobs/game" + s, packed, &err);
  }
  if (!err.empty()) {
    std::fprintf(stderr, "make_seeds: %s\n", err.c_str());
    return 1;
  }
  return 0;
}
