// Writes the fuzzers' seed corpus from generated games:
//   make_seeds DIR   ->  DIR/result_file/, DIR/loaders/, DIR/run/, DIR/jobs/,
//                        DIR/soft_extended/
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

// soft_extended_fuzzer's steps (see there): a term of a field and weights,
// added to the running value, as a record's terms are.
struct steps {
  std::vector<std::uint8_t> bytes;
  void field(std::int32_t v) {  // starts a term
    bytes.push_back(0x40);
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  void weight(std::uint8_t index) { bytes.insert(bytes.end(), {0x71, index}); }
  void half() { bytes.push_back(0xA1); }  // times the stock factor
  void add() { bytes.push_back(0xA4); }
  void damage(std::uint8_t percent) { bytes.insert(bytes.end(), {0x05, percent, 0}); }
};

// The soft_extended seeds: a planet's terms, a damaged ship's, and a
// starbase's stored components, from the seed's generated player.
std::vector<std::vector<std::uint8_t>> arithmetic_seeds(std::uint64_t seed,
                                                        const gamegen::reference_files& refs) {
  const gamegen::player_game g = gamegen::generate_player(seed, 1, gamegen::game_size::demo, refs);
  steps planet, ship, starbase;
  const plexrank::planet& p = g.planets.at(0);
  for (const std::int32_t v : {p.neutronium_mined, p.tritium_mined, p.supplies, p.credits}) {
    planet.field(v);
    planet.weight(static_cast<std::uint8_t>(v & 0xF));
    planet.weight(7);
    planet.add();
  }
  const plexrank::ship& s = g.ships.at(0);
  for (const std::int16_t v : {s.neutronium, s.tritium, s.duranium, s.credits}) {
    ship.field(v);
    ship.weight(static_cast<std::uint8_t>(v & 0xF));
    ship.half();
    ship.add();
  }
  ship.damage(static_cast<std::uint8_t>(s.damage));
  const plexrank::starbase& b = g.starbases.at(0);
  for (std::size_t i = 0; i < b.engine.size(); ++i) {
    starbase.field(refs.engines.at(i).cost);
    starbase.weight(0);
    starbase.half();
    starbase.bytes.push_back(0x01);  // times the stored count
    starbase.bytes.push_back(static_cast<std::uint8_t>(b.engine[i]));
    starbase.bytes.push_back(static_cast<std::uint8_t>(b.engine[i] >> 8));
    starbase.add();
  }
  return {planet.bytes, ship.bytes, starbase.bytes};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string dir = argv[1];
  for (const char* sub : {"", "/result_file", "/loaders", "/run", "/jobs", "/soft_extended"}) {
    mkdir((dir + sub).c_str(), 0777);
  }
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
    const auto records = arithmetic_seeds(seed, refs);
    for (std::size_t r = 0; r < records.size(); ++r) {
      gamegen::write_file(dir + "/soft_extended/record" + s + std::to_string(r), records[r], &err);
    }
  }
  if (!err.empty()) {
    std::fprintf(stderr, "make_seeds: %s\n", err.c_str());
    return 1;
  }
  return 0;
}
