// The four component specification tables, loaded from hullspec.dat,
// beamspec.dat, engspec.dat and torpspec.dat.
//
// Each file is a plain run of fixed-size records, no header: the record at
// 1-based position n describes component number n and fills entry n - 1.
// A file may hold fewer records than its table (the rest stays zero, and a
// zero entry prices its component at nothing) or more (the rest is not
// read). A trailing piece shorter than one record is dropped. A file that
// fails while it is read loads nothing, and says so: such a file is not a
// short one, and a table valued from it would price everything at nothing.
#ifndef PLEXRANK_GAMEDATA_COMPONENT_TABLES_H_
#define PLEXRANK_GAMEDATA_COMPONENT_TABLES_H_

#include <array>
#include <cstddef>
#include <string>

#include "gamedata/random_access_file.h"
#include "gamedata/records.h"

namespace plexrank {

constexpr std::size_t kHulls = 200;
constexpr std::size_t kBeams = 10;
constexpr std::size_t kEngines = 10;
constexpr std::size_t kTorps = 12;

struct component_tables {
  std::array<hullspec, kHulls> my_hull{};
  std::array<beamspec, kBeams> my_beam{};
  std::array<engspec, kEngines> my_engine{};
  std::array<torpspec, kTorps> my_torp{};
};

// What a loader made of its file: the whole records loaded, or none and
// the failed read's status and the system's words for why.
struct table_load {
  std::size_t records = 0;
  read_status status = read_status::ok;
  std::string reason = {};
};

// Each loader reads its file from the start into its table.
table_load read_hull(const random_access_file& in, component_tables* tables);
table_load read_beam(const random_access_file& in, component_tables* tables);
table_load read_engine(const random_access_file& in, component_tables* tables);
table_load read_torp(const random_access_file& in, component_tables* tables);

// Table entry for a 1-based component number, or nullptr when the number
// lies outside the table.
template <typename T, std::size_t N>
const T* component(const std::array<T, N>& table, int number) {
  if (number < 1 || number > static_cast<int>(N)) return nullptr;
  return &table[static_cast<std::size_t>(number - 1)];
}

}  // namespace plexrank

#endif  // PLEXRANK_GAMEDATA_COMPONENT_TABLES_H_
