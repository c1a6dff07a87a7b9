/*
 * Reads the file once into a fixed buffer, then decodes three blocks from the bytes actually held.
 */
#include "gamedata/race_names.h"

#include <algorithm>
#include <cstring>

namespace plexrank {

namespace {

template <std::size_t N, typename T>
void decode_block(std::span<const std::uint8_t> bytes, std::size_t offset,
                  std::array<T, kRaces>* block) {
  for (std::size_t i = 0; i < kRaces; ++i) {
    const std::size_t start = offset + i * N;
    // Only a whole field is copied: of 400 bytes, the short names from 330 give three (to 390), as
    // the fourth would need 410.
    if (start + N > bytes.size()) return;
    std::memcpy((*block)[i].name.data(), bytes.data() + start, N);
  }
}

}  // namespace

race_names decode_race_names(std::span<const std::uint8_t> bytes) {
  race_names names;
  decode_block<kRaceNameSize>(bytes, 0, &names.my_race);
  decode_block<kRaceMsgSize>(bytes, kRaceMsgOffset, &names.my_race_msg);
  decode_block<kRaceScoreSize>(bytes, kRaceScoreOffset, &names.my_race_score);
  return names;
}

read_result read_race(const random_access_file& in, race_names* names) {
  std::array<std::uint8_t, kRaceFileSize> bytes;
  const read_result got = in.read_at(0, bytes);
  // A failed read decodes as zero bytes, so names loaded earlier are replaced by empty ones.
  const std::size_t held = got.status == read_status::ok ? got.bytes : 0;
  *names = decode_race_names(std::span<const std::uint8_t>(bytes.data(), held));
  return got;
}

std::array<char, kRaceNameSize> player_name(const race& r) {
  std::array<char, kRaceNameSize> name{};
  // The search stops before the field's last byte, so a name filling all 30 is cut to 29 and the
  // zero set above ends it.
  const auto end = std::find(r.name.begin(), r.name.begin() + (kRaceNameSize - 1), '\0');
  std::copy(r.name.begin(), end, name.begin());
  return name;
}

}  // namespace plexrank
