/*
 * Fills each component table from its own file with a single read at offset 0, then decodes the
 * fixed-size records in order.
 */
#include "gamedata/component_tables.h"

#include <cstdint>

namespace plexrank {

namespace {

// Size is deduced from the decoder's parameter, T and N from the table.
template <std::size_t Size, typename T, std::size_t N>
table_load load(const random_access_file& in, std::array<T, N>* table,
                T (*decode)(record_bytes<Size>)) {
  // Room for exactly N records, so a longer file cannot push the loop past the table.
  std::array<std::uint8_t, N * Size> bytes;
  const read_result got = in.read_at(0, bytes);
  if (got.status != read_status::ok) return {0, got.status, got.reason};
  // Division drops a partial last record: 25 bytes at Size 10 give 2. Later entries keep their
  // values.
  const std::size_t records = got.bytes / Size;
  for (std::size_t i = 0; i < records; ++i) {
    (*table)[i] = decode(record_bytes<Size>(bytes.data() + i * Size, Size));
  }
  return {records, read_status::ok, {}};
}

}  // namespace

table_load read_hull(const random_access_file& in, component_tables* tables) {
  return load(in, &tables->my_hull, decode_hullspec);
}

table_load read_beam(const random_access_file& in, component_tables* tables) {
  return load(in, &tables->my_beam, decode_beamspec);
}

table_load read_engine(const random_access_file& in, component_tables* tables) {
  return load(in, &tables->my_engine, decode_engspec);
}

table_load read_torp(const random_access_file& in, component_tables* tables) {
  return load(in, &tables->my_torp, decode_torpspec);
}

}  // namespace plexrank
