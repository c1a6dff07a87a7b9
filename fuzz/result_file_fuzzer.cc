// One result file, read and valued for a player with fixed component
// tables, exactly as a run reads it.
//
// Beyond running clean under the sanitizers, the results are checked against
// a small independent reading of the same bytes: the ship classes add up to
// the ship records held in full, every starbase record held in full counts,
// and no count is negative.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "driver/process.h"
#include "gamegen/game_generator.h"
#include "gamegen/memory_game.h"

namespace {

using namespace plexrank;

std::int64_t field(const std::uint8_t* data, std::size_t size, std::size_t at, int bytes) {
  if (at + static_cast<std::size_t>(bytes) > size) return -1;
  std::uint32_t v = 0;
  for (int i = 0; i < bytes; ++i)
    v |= static_cast<std::uint32_t>(data[at + static_cast<std::size_t>(i)]) << (8 * i);
  return bytes == 2 ? static_cast<std::int16_t>(v) : static_cast<std::int32_t>(v);
}

// Records of `record` bytes that section k holds in full, read afresh.
std::int64_t whole_records(const std::uint8_t* data, std::size_t size, std::size_t k,
                           std::size_t record) {
  if (size < 4 * k + 4) return 0;
  const std::int64_t entry = field(data, size, 4 * k, 4);
  const std::int64_t pos = static_cast<std::int32_t>(static_cast<std::uint32_t>(entry) - 1u);
  if (pos < 0) return 0;
  const std::int64_t count = field(data, size, static_cast<std::size_t>(pos), 2);
  if (count <= 0) return 0;
  const std::int64_t room =
      (static_cast<std::int64_t>(size) - pos - 2) / static_cast<std::int64_t>(record);
  return count < room ? count : room;
}

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const component_tables tables = gamegen::as_tables(gamegen::generate_reference_files(1));
  static std::FILE* null = std::fopen("/dev/null", "w");
  const std::vector<std::uint8_t> bytes(data, data + size);
  std::FILE* f = gamegen::open_memory(bytes);
  score entry;
  std::int16_t game_day = 0;
  date_text event_date{};
  read_result_file(f, "fuzz.rst", tables, &entry, &game_day, &event_date, null, null);
  std::fclose(f);

  check(entry.no_capital_ships >= 0 && entry.no_freighters >= 0);
  check(entry.no_planets >= 0 && entry.no_starbases >= 0);
  check(entry.no_capital_ships + entry.no_freighters ==
        whole_records(data, size, kShipsSection, kShipSize));
  check(entry.no_planets <= whole_records(data, size, kPlanetsSection, kPlanetSize));
  check(entry.no_starbases == whole_records(data, size, kStarbasesSection, kStarbaseSize));
  check(entry.minefield_score == 0 && entry.total_score == 0);
  return 0;
}
