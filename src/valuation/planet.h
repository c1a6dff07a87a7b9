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
#include "report/score_table.h"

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

// Values the planets section of the open file into planet_score and
// no_planets of `entry`. A section that cannot be read values nothing and
// holds no records.
section read_planets(const result_file* file, score* entry);

}  // namespace plexrank

#endif  // PLEXRANK_VALUATION_PLANET_H_
