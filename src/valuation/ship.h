// Ship valuation and ship classes.
//
// A ship is worth its hull, engines, beams and torpedo launchers, priced
// through the component tables, then its ammunition (torpedoes when it has
// launchers, otherwise fighters), its cargo and its money. A ship with any
// beam, fighter bay or launcher is a capital ship; any other is a freighter.
#ifndef PLEXRANK_VALUATION_SHIP_H_
#define PLEXRANK_VALUATION_SHIP_H_

#include "gamedata/component_tables.h"
#include "gamedata/records.h"
#include "gamedata/result_file.h"
#include "report/score_table.h"

namespace plexrank {

// The ship's value. A component number outside its table prices that
// component at nothing, as an unfilled table entry would.
double ship_value(const ship& s, const component_tables& tables);

// False when the ship names a component outside its table: the hull and the
// engine always, the beam when beams are fitted, the torpedo when a torpedo
// type is set or launchers are fitted.
bool ship_components_valid(const ship& s);

bool is_capital_ship(const ship& s);

// Values the ships section of the open file into ship_score,
// no_capital_ships and no_freighters of `entry`. A section that cannot be
// read values nothing and holds no records.
section read_ships(const result_file* file, const component_tables& tables, score* entry);

}  // namespace plexrank

#endif  // PLEXRANK_VALUATION_SHIP_H_
