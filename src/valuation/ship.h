// Ship valuation and ship classes.
//
// A ship is worth its hull, engines, beams and torpedo launchers, priced
// through the component tables, then its ammunition (torpedoes when it has
// launchers, otherwise fighters), its cargo and its money. A ship with any
// beam, fighter bay or launcher is a capital ship; any other is a freighter.
#ifndef PLEXRANK_VALUATION_SHIP_H_
#define PLEXRANK_VALUATION_SHIP_H_

#include <cstdint>
#include <span>

#include "gamedata/component_tables.h"
#include "gamedata/records.h"
#include "gamedata/result_file.h"
#include "valuation/score.h"
#include "valuation/section_pieces.h"

namespace plexrank {

// The ship's value. A component number outside its table prices that
// component at nothing, as an unfilled table entry would.
double ship_value(const ship& s, const component_tables& tables);

// False when the ship names a component outside its table: the hull and the
// engine always, the beam when beams are fitted, the torpedo when a torpedo
// type is set or launchers are fitted.
bool ship_components_valid(const ship& s);

bool is_capital_ship(const ship& s);

struct ship_section;

// Reads piece i of the ships section `sec` of `in` through `buffer` and
// values it into `out` (section_pieces.h): every ship's value in file
// order, the ships' classes and whether one names a component outside the
// tables. The pass calls it for every piece of the section, from any thread.
void read_ships(const random_access_file& in, const section& sec, std::int32_t i,
                const component_tables& tables, piece_buffer* buffer, piece<ship_section>* out);

// The ships section, valued a piece at a time (section_pieces.h).
struct ship_section {
  static constexpr std::size_t kSection = kShipsSection;
  static constexpr std::size_t kRecordSize = kShipSize;
  static constexpr const char* kName = "ships section";
  static constexpr auto kReader = read_ships;
  struct tally {
    std::int32_t capital_ships = 0;
    std::int32_t freighters = 0;
    bool bad_component = false;  // a ship names a component outside its table
    void add(const tally& t);
  };
  static double initial_total(const section&) { return 0.0; }
  static void value_records(std::span<const std::uint8_t> records, const component_tables& tables,
                            piece<ship_section>* out);
  static section_status store(const section& sec, double total, const tally& t, score* entry);
};

}  // namespace plexrank

#endif  // PLEXRANK_VALUATION_SHIP_H_
