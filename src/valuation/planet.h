// Planet valuation and the mine allowance.
//
// A planet is worth its mines, factories and defense, its mined minerals,
// the minerals still in the ground, its supplies and its money. Mines count
// only up to the mine allowance: each deposit calls for a number of mines
// (its amount in the ground times a rate chosen by its density), and the
// planet's mines count up to the largest of the four numbers.
//
//   density <= 12     10 mines per unit
//   density 13..70     3 mines per unit
//   density >= 71      1 mine per unit
//
// Planets whose owner field is 0 are skipped: neither valued nor counted.
#ifndef PLEXRANK_VALUATION_PLANET_H_
#define PLEXRANK_VALUATION_PLANET_H_

#include <cstdint>

#include "gamedata/records.h"
#include "gamedata/result_file.h"
#include "valuation/score.h"
#include "valuation/section_pieces.h"

namespace plexrank {

// The mines that one deposit lets count: no_mines when the deposit calls for
// at least that many, else the number it calls for (never below -32768).
std::int16_t mines_required(std::int16_t no_mines, std::int32_t minerals, std::int16_t density);

// The planet's mine allowance: the largest of 0 and the four deposits'
// results, minerals in the order neutronium, tritium, duranium, molyibnium.
std::int16_t mines_needed(std::int16_t no_mines, std::int32_t neut_min, std::int32_t trit_min,
                          std::int32_t dura_min, std::int32_t moly_min, std::int16_t neut_den,
                          std::int16_t trit_den, std::int16_t dura_den, std::int16_t moly_den);

double planet_value(const planet& p);

struct planet_section;

// Reads piece i of the planets section `sec` of `in` through `buffer` and
// values it into `out` (section_pieces.h): the owned planets' values in
// file order and their number; planets are priced without the tables. The
// pass calls it for every piece of the section, from any thread.
void read_planets(const random_access_file& in, const section& sec, std::int32_t i,
                  const component_tables& tables, piece_buffer* buffer, piece<planet_section>* out);

// The planets section, valued a piece at a time (section_pieces.h). Only
// owned planets (empire not 0) are valued and counted.
struct planet_section {
  static constexpr std::size_t kSection = kPlanetsSection;
  static constexpr std::size_t kRecordSize = kPlanetSize;
  static constexpr const char* kName = "planets section";
  static constexpr auto kReader = read_planets;
  struct tally {
    std::int32_t planets = 0;
    void add(const tally& t) { planets += t.planets; }
  };
  static double initial_total(const section&) { return 0.0; }
  static void value_records(std::span<const std::uint8_t> records, const component_tables& tables,
                            piece<planet_section>* out);
  static section_status store(const section& sec, double total, const tally& t, score* entry);
};

}  // namespace plexrank

#endif  // PLEXRANK_VALUATION_PLANET_H_
