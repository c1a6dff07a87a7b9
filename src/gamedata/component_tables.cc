#include "gamedata/component_tables.h"

#include <cstdint>

namespace plexrank {

namespace {

template <std::size_t Size, typename T, std::size_t N>
std::size_t load(std::FILE* f, std::array<T, N>* table, T (*decode)(record_bytes<Size>)) {
  std::array<std::uint8_t, N * Size> bytes;
  const std::size_t records = std::fread(bytes.data(), 1, bytes.size(), f) / Size;
  for (std::size_t i = 0; i < records; ++i) {
    (*table)[i] = decode(record_bytes<Size>(bytes.data() + i * Size, Size));
  }
  return records;
}

}  // namespace

std::size_t read_hull(std::FILE* f, component_tables* tables) {
  return load(f, &tables->my_hull, decode_hullspec);
}

std::size_t read_beam(std::FILE* f, component_tables* tables) {
  return load(f, &tables->my_beam, decode_beamspec);
}

std::size_t read_engine(std::FILE* f, component_tables* tables) {
  return load(f, &tables->my_engine, decode_engspec);
}

std::size_t read_torp(std::FILE* f, component_tables* tables) {
  return load(f, &tables->my_torp, decode_torpspec);
}

}  // namespace plexrank
