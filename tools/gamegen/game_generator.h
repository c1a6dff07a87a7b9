// A synthetic game, generated from a seed: the four component files, the
// race name file and eleven result files, every record in its exact layout.
//
// Every game file the tests, benchmarks and fuzzers use comes from here;
// the x87 unit's recorded results (tests/data/x87_results.txt) come from
// tools/x87/record.cc. The values imitate a game in its middle turns:
// varied race names, components whose prices rise with their tech level,
// fleets of warships and freighters, colonised planets, starbases with
// storage, a game day and a date. The pseudo-random numbers are the
// generator's own (splitmix64), so a seed gives the same bytes on every
// platform and with every standard library.
//
// A result file is laid out as
//   section table | ships | sightings | planets | starbases | messages |
//   uninterpreted 4000 bytes | score section
// with the eighth table entry pointing just past the end of the file.
#ifndef GAMEGEN_GAME_GENERATOR_H_
#define GAMEGEN_GAME_GENERATOR_H_

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "gamedata/component_tables.h"
#include "gamedata/race_names.h"
#include "gamedata/records.h"
#include "gamedata/reference_files.h"
#include "gamedata/result_file.h"

namespace gamegen {

enum class game_size {
  demo,       // tens of ships and planets per player
  large,      // every counted section at 32767 records, every term exercised
  precision,  // the demo game, its ships and planets valued at the rounding edges
};

struct player_game {
  std::vector<plexrank::ship> ships;
  std::vector<plexrank::sighting> sightings;
  std::vector<plexrank::planet> planets;
  std::vector<plexrank::starbase> starbases;
  std::vector<std::string> messages;
  std::array<std::uint8_t, plexrank::kUninterpretedSize> uninterpreted{};
  plexrank::date_text date{};
  std::array<char, 8> time{};
  std::array<plexrank::standings, 11> host_standings{};
  std::int16_t player_number = 0;
  std::int16_t game_day = 0;
};

struct reference_files {
  std::vector<plexrank::hullspec> hulls;
  std::vector<plexrank::beamspec> beams;
  std::vector<plexrank::engspec> engines;
  std::vector<plexrank::torpspec> torps;
  std::array<plexrank::race, plexrank::kRaces> races{};
  std::array<plexrank::race_msg, plexrank::kRaces> races_msg{};
  std::array<plexrank::race_score, plexrank::kRaces> races_score{};
};

reference_files generate_reference_files(std::uint64_t seed);

// Player numbers run from 1 to 11.
player_game generate_player(std::uint64_t seed, int player_number, game_size size,
                            const reference_files& refs);

// Turn `turn` (1 to N) of one game over several turns: the demo game of the
// seed, its fleets, planets and starbases a share of a larger pool that
// grows or shrinks from turn to turn along the player's own trend. The game
// day rises by one each turn, and the date by one day.
player_game generate_turn(std::uint64_t seed, int player_number, int turn,
                          const reference_files& refs);

// The tables the program would load from these files.
plexrank::component_tables as_tables(const reference_files& refs);

// File images.
std::vector<std::uint8_t> encode_hullspec_file(const reference_files& refs);
std::vector<std::uint8_t> encode_beamspec_file(const reference_files& refs);
std::vector<std::uint8_t> encode_engspec_file(const reference_files& refs);
std::vector<std::uint8_t> encode_torpspec_file(const reference_files& refs);
std::vector<std::uint8_t> encode_race_file(const reference_files& refs);
// The reference files' images, in the order of plexrank::kReferenceFiles.
std::array<std::vector<std::uint8_t>, plexrank::kReferenceFiles.size()> encode_reference_files(
    const reference_files& refs);
std::vector<std::uint8_t> encode_result_file(const player_game& game);

std::vector<std::uint8_t> encode_ship(const plexrank::ship& s);
std::vector<std::uint8_t> encode_planet(const plexrank::planet& p);
std::vector<std::uint8_t> encode_starbase(const plexrank::starbase& s);

// Where each section of encode_result_file's image starts (0-based).
struct result_layout {
  std::array<std::size_t, plexrank::kSectionCount> offset{};
  std::size_t size = 0;
};
result_layout layout_of(const player_game& game);

// Writes the reference files into `dir` and the result files into
// `dir`/`results_dir` (created when missing). False with a message in `err`
// when a file cannot be written.
bool write_game(std::uint64_t seed, game_size size, const std::string& dir,
                const std::string& results_dir, std::string* err);

// Writes the reference files into `dir` and turn t's result files into
// `dir`/turnTT (turn01, turn02, ...).
bool write_turns(std::uint64_t seed, int turns, const std::string& dir, std::string* err);

// Writes the reference files into `dir`.
bool write_reference_files(const reference_files& refs, const std::string& dir, std::string* err);

bool write_file(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string* err);

}  // namespace gamegen

#endif  // GAMEGEN_GAME_GENERATOR_H_
