/*
 * Values ships and tallies them as capital ships or freighters, noting whether a component number
 * lies outside its table. Each decoded ship is first reduced to a fitted_ship, whose table lookups
 * are already done, and batches of these pass through the terms of value_ships: components, then
 * damage, then cargo. Values reach the piece in file order, while the tally is gathered ship by
 * ship beside them. A ship with a bad component is still valued and counted; the flag only alters
 * the status that the section ends with.
 */
#include "valuation/ship.h"

#include <algorithm>

#include "valuation/arithmetic.h"
#include "valuation/lanes.h"
#include "valuation/weights.h"

namespace plexrank {

namespace {

template <typename T, std::size_t N>
const T& entry_or_zero(const std::array<T, N>& table, int number) {
  // Static, so that the reference returned for a missing entry outlives the call.
  static constexpr T kNone{};
  const T* entry = component(table, number);
  return entry != nullptr ? *entry : kNone;
}

// A ship as its terms read it: its components looked up in their tables
// once, not once per term, and only the fields its terms use, so that a
// lane's record is small. A number outside its table fits a component of
// all zeros, as an unfilled entry would be.
struct fitted_ship {
  // These point into the component tables or at the shared zero entry, so the tables must outlive
  // every fitted_ship still waiting in a feed.
  const hullspec* hull;
  const engspec* engine;
  const beamspec* beam;
  const torpspec* torp;
  std::int16_t engines, no_beams, torp_launchers, torp_cost, damage, fighters_torps;
  std::int16_t molyibnium, duranium, tritium, neutronium, supplies, credits;
};

fitted_ship fitted(const ship& s, const component_tables& tables) {
  // Held by reference because its address is stored in the result; a local copy would leave that
  // pointer dangling after the return.
  const hullspec& hull = entry_or_zero(tables.my_hull, s.ship_type);
  const torpspec& torp = entry_or_zero(tables.my_torp, s.torp_type);
  return {&hull,
          &entry_or_zero(tables.my_engine, s.engine_type),
          &entry_or_zero(tables.my_beam, s.beam_type),
          &torp,
          hull.engines,
          s.no_beams,
          s.torp_launchers,
          torp.torp_cost,
          s.damage,
          s.fighters_torps,
          s.molyibnium,
          s.duranium,
          s.tritium,
          s.neutronium,
          s.supplies,
          s.credits};
}

// Damage scales down what the ship is built of, never what it carries:
// d in 0..100 keeps (100 - d) percent. A negative damage changes nothing.
double damaged(double value, std::int16_t damage) {
  // A value of 500 at damage 30 becomes 500 * 70 / 100 = 350; damage of 100 or more leaves 0.
  const int d = std::clamp<int>(damage, 0, 100);
  return stored(term(value, 100 - d) / static_cast<extended>(100));
}

template <std::size_t K>
void value_ships(lane_values<fitted_ship, K>& v) {
  // Every component is priced: beams while none are fitted count zero
  // times, and torpedo type 0 names no entry, so their terms are zero and
  // add nothing.
  v.add_component([](const fitted_ship& s) -> const hullspec& { return *s.hull; },
                  [](const fitted_ship&) { return std::tuple(); });
  // The engine count comes from the hull, so a hull number outside its table also makes the
  // engines worth nothing.
  v.add_component([](const fitted_ship& s) -> const engspec& { return *s.engine; },
                  [](const fitted_ship& s) { return std::tuple(s.engines); });
  v.add_component([](const fitted_ship& s) -> const beamspec& { return *s.beam; },
                  [](const fitted_ship& s) { return std::tuple(s.no_beams); });
  v.add_component([](const fitted_ship& s) -> const torpspec& { return *s.torp; },
                  [](const fitted_ship& s) { return std::tuple(s.torp_launchers); });
  // Has to stand between the components and the cargo: it scales whatever has been summed so far,
  // so a term moved across it would gain or lose the damage reduction.
  v.apply([](double value, const fitted_ship& s) {
    return s.damage != 0 ? damaged(value, s.damage) : value;
  });

  // One field holds either torpedoes or fighters, and the launchers decide which. Torpedoes are
  // priced by the ship's torpedo type, so a type outside the table makes them worth zero; without
  // launchers the count is priced as fighters, whether or not the ship has bays.
  v.add([](const fitted_ship& s) {
    return s.torp_launchers > 0 ? term(s.fighters_torps, torpedo_factor, s.torp_cost, mc_weight)
                                : term(s.fighters_torps, fighter_weight);
  });
  v.add([](const fitted_ship& s) { return term(s.molyibnium, molyibnium_weight, stock_factor); });
  v.add([](const fitted_ship& s) { return term(s.duranium, duranium_weight, stock_factor); });
  v.add([](const fitted_ship& s) { return term(s.tritium, tritium_weight, stock_factor); });
  v.add([](const fitted_ship& s) { return term(s.neutronium, neutronium_weight, stock_factor); });
  v.add([](const fitted_ship& s) { return term(s.supplies, supplies_weight, stock_factor); });
  v.add([](const fitted_ship& s) { return term(s.credits, mc_weight, ship_cash_factor); });
}

}  // namespace

double ship_value(const ship& s, const component_tables& tables) {
  const fitted_ship f = fitted(s, tables);
  // The lanes keep a pointer to f, not a copy, so f must live as long as v. Sharing value_ships
  // with the section reader gives a single ship the same value it has there.
  lane_values<fitted_ship, 1> v(&f, 1);
  value_ships(v);
  return v[0];
}

bool ship_components_valid(const ship& s) {
  auto in = [](int number, std::size_t size) {
    // Component numbers start at 1, so 0 is out of range here and the optional parts need their
    // own tests below.
    return number >= 1 && number <= static_cast<int>(size);
  };
  if (!in(s.ship_type, kHulls) || !in(s.engine_type, kEngines)) return false;
  // A beam type is ignored while no beams are fitted, but a nonzero torpedo type must be in range
  // even without launchers.
  if (s.no_beams != 0 && !in(s.beam_type, kBeams)) return false;
  if ((s.torp_type != 0 || s.torp_launchers > 0) && !in(s.torp_type, kTorps)) return false;
  return true;
}

bool is_capital_ship(const ship& s) {
  return s.no_beams != 0 || s.fighter_bays != 0 || s.torp_launchers != 0;
}

void ship_section::tally::add(const tally& t) {
  capital_ships += t.capital_ships;
  freighters += t.freighters;
  // Once set by one piece, the flag stays set for the whole section.
  bad_component = bad_component || t.bad_component;
}

void ship_section::value_records(std::span<const std::uint8_t> records,
                                 const component_tables& tables, piece<ship_section>* out) {
  auto value = [](auto& v) { value_ships(v); };
  auto keep = [out](double v) { out->value[out->values++] = v; };
  lane_feed<fitted_ship, decltype(value), decltype(keep)> feed(value, keep);
  for (std::size_t at = 0; at < records.size(); at += kShipSize) {
    const ship s = decode_ship(record_bytes<kShipSize>(records.data() + at, kShipSize));
    // The ship lasts only for this pass of the loop, so what waits in the feed is its fitted form,
    // with the ship's own numbers copied.
    feed.add(fitted(s, tables));
    if (is_capital_ship(s)) {
      ++out->tally.capital_ships;
    } else {
      ++out->tally.freighters;
    }
    if (!ship_components_valid(s)) out->tally.bad_component = true;
  }
  // Values the last ships when their number is not a multiple of 32; with none pending it adds
  // nothing.
  feed.finish();
}

section_status ship_section::store(const section& sec, double total, const tally& t, score* entry) {
  entry->ship_score = truncate_score(total);
  entry->no_capital_ships = t.capital_ships;
  entry->no_freighters = t.freighters;
  // A bad component is reported only over an ok status, so an earlier problem such as a failed
  // read is not hidden by it.
  return sec.status == section_status::ok && t.bad_component ? section_status::bad_component
                                                             : sec.status;
}

void read_ships(const random_access_file& in, const section& sec, std::int32_t i,
                const component_tables& tables, piece_buffer* buffer, piece<ship_section>* out) {
  value_piece(in, sec, i, tables, buffer, out);
}

}  // namespace plexrank
