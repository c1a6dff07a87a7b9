// Starbase valuation.
//
// Every starbase is worth starbase_weight, added for the whole section in
// one product before any record, plus its defense posts, its fighters, the
// money its four tech levels represent, and the engines, beams, launchers
// and torpedoes in its storage. Storage element i holds component number
// i + 1; hulls in storage are not valued.
#ifndef PLEXRANK_VALUATION_STARBASE_H_
#define PLEXRANK_VALUATION_STARBASE_H_

#include <cstdint>

#include "gamedata/component_tables.h"
#include "gamedata/records.h"
#include "gamedata/result_file.h"
#include "valuation/score.h"
#include "valuation/section_pieces.h"

namespace plexrank {

// The money spent to reach tech level t: 100 + 200 + ... + 100 (t - 1);
// 0 for levels of 1 or less.
std::int64_t tech_upgrade(std::int16_t tech);

// One starbase's value, without the fixed part.
double starbase_value(const starbase& s, const component_tables& tables);

struct starbase_section;

// Reads piece i of the starbases section `sec` of `in` through `buffer` and
// values it into `out` (section_pieces.h): every starbase's value beside
// its fixed part, in file order. The pass calls it for every piece of the
// section, from any thread.
void read_starbases(const random_access_file& in, const section& sec, std::int32_t i,
                    const component_tables& tables, piece_buffer* buffer,
                    piece<starbase_section>* out);

// The starbases section, valued a piece at a time (section_pieces.h). The
// fixed part of every starbase the file holds is the total's start, and
// every record counts, whatever it holds.
struct starbase_section {
  static constexpr std::size_t kSection = kStarbasesSection;
  static constexpr std::size_t kRecordSize = kStarbaseSize;
  static constexpr const char* kName = "starbases section";
  static constexpr auto kReader = read_starbases;
  struct tally {
    void add(const tally&) {}
  };
  static double initial_total(const section& sec);
  static void value_records(std::span<const std::uint8_t> records, const component_tables& tables,
                            piece<starbase_section>* out);
  static section_status store(const section& sec, double total, const tally& t, score* entry);
};

}  // namespace plexrank

#endif  // PLEXRANK_VALUATION_STARBASE_H_
