// The component file and race name loaders, each fed the same bytes.
// Checks that each loads exactly the whole records its table can take and
// that every race name loaded is the file's bytes at its fixed offset.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "gamedata/component_tables.h"
#include "gamedata/race_names.h"
#include "gamedata/random_access_file.h"

namespace {

using namespace plexrank;

void check(bool ok) {
  if (!ok) std::abort();
}

std::size_t expected(std::size_t size, std::size_t record, std::size_t table) {
  return size / record < table ? size / record : table;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const memory_file f(std::span<const std::uint8_t>(data, size));
  component_tables t;
  check(read_hull(f, &t).records == expected(size, kHullspecSize, kHulls));
  check(read_beam(f, &t).records == expected(size, kBeamspecSize, kBeams));
  check(read_engine(f, &t).records == expected(size, kEngspecSize, kEngines));
  check(read_torp(f, &t).records == expected(size, kTorpspecSize, kTorps));
  const std::size_t loaded = expected(size, kHullspecSize, kHulls);
  if (loaded < kHulls) check(t.my_hull[loaded].cost == 0 && t.my_hull[loaded].name[0] == 0);

  race_names names;
  check(read_race(f, &names).status == read_status::ok);
  for (std::size_t i = 0; i < kRaces; ++i) {
    const std::size_t at = i * kRaceNameSize;
    if (at + kRaceNameSize <= size) {
      check(std::memcmp(names.my_race[i].name.data(), data + at, kRaceNameSize) == 0);
    } else {
      check(names.my_race[i].name[0] == 0);
    }
    const std::array<char, kRaceNameSize> name = player_name(names.my_race[i]);
    check(name[kRaceNameSize - 1] == 0);
  }
  return 0;
}
