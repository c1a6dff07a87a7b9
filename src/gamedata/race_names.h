// The race name file race.nm: three blocks of eleven names each.
//
//   offset   0: 11 full names,  30 bytes each  -> my_race
//   offset 330: 11 short names, 20 bytes each  -> my_race_msg
//   offset 550: 11 adjectives,  12 bytes each  -> my_race_score
//
// A name is a run of bytes that ends at its first zero byte or at the end of
// its field. The blocks stand at fixed offsets, so a short file loses only
// the names it does not hold in full; those stay empty. Bytes after the
// 682nd are not read. Only the full names reach the bulletin.
#ifndef PLEXRANK_GAMEDATA_RACE_NAMES_H_
#define PLEXRANK_GAMEDATA_RACE_NAMES_H_

#include <array>
#include <cstdint>
#include <span>

#include "gamedata/random_access_file.h"
#include "gamedata/records.h"

namespace plexrank {

struct race_names {
  std::array<race, kRaces> my_race{};
  std::array<race_msg, kRaces> my_race_msg{};
  std::array<race_score, kRaces> my_race_score{};
};

race_names decode_race_names(std::span<const std::uint8_t> bytes);

// Loads race.nm from its file into `names`. A file that fails while it is
// read leaves them empty, and its read's result says so.
read_result read_race(const random_access_file& in, race_names* names);

// A player's name as the bulletin holds it: the full name up to its first
// zero byte, at most 29 bytes, then zero bytes, so it is always terminated.
std::array<char, kRaceNameSize> player_name(const race& r);

}  // namespace plexrank

#endif  // PLEXRANK_GAMEDATA_RACE_NAMES_H_
