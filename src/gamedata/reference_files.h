// The reference files: what a run loads from the current directory before
// it reads any result file. kReferenceFiles is the one list of them, in the
// order a run loads them and reports those it cannot; a new reference file
// is one entry here, its loader and its tests (the game generator does not
// compile until it writes the file too).
#ifndef PLEXRANK_GAMEDATA_REFERENCE_FILES_H_
#define PLEXRANK_GAMEDATA_REFERENCE_FILES_H_

#include <array>
#include <cstddef>
#include <string>

#include "gamedata/component_tables.h"
#include "gamedata/race_names.h"
#include "gamedata/random_access_file.h"

namespace plexrank {

// Everything the reference files hold.
struct references {
  component_tables tables;
  race_names races;
};

// What a loader made of its file: loaded, or the failed read's status and
// the system's words for why (empty when it gave none).
struct reference_load {
  read_status status = read_status::ok;
  std::string reason = {};
};

struct reference_file {
  const char* name;  // the file's name in the current directory
  const char* what;  // what it holds, as messages name it: "the hull data file"
  // Reads the file from the start into its part of `into`.
  reference_load (*load)(const random_access_file& in, references* into);
};

namespace reference_detail {
// A loader of the table: Read into the part Part of the references.
template <auto Read, auto Part>
reference_load load(const random_access_file& in, references* into) {
  const auto r = Read(in, &(into->*Part));
  return {r.status, r.reason};
}
}  // namespace reference_detail

inline constexpr auto kReferenceFiles = std::to_array<reference_file>({
    {"hullspec.dat", "hull", reference_detail::load<read_hull, &references::tables>},
    {"beamspec.dat", "beam", reference_detail::load<read_beam, &references::tables>},
    {"engspec.dat", "engine", reference_detail::load<read_engine, &references::tables>},
    {"torpspec.dat", "torpedo", reference_detail::load<read_torp, &references::tables>},
    {"race.nm", "race", reference_detail::load<read_race, &references::races>},
});

}  // namespace plexrank

#endif  // PLEXRANK_GAMEDATA_REFERENCE_FILES_H_
