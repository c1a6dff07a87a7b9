#include "valuation/ship.h"

#include <algorithm>

#include "valuation/arithmetic.h"
#include "valuation/lanes.h"
#include "valuation/weights.h"

namespace plexrank {

namespace {

template <typename T, std::size_t N>
const T& entry_or_zero(const std::array<T, N>& table, int number) {
  static constexpr T kNone{};
  const T* entry = component(table, number);
  return entry != nullptr ? *entry : kNone;
}

// Damage scales down what the ship is built of, never what it carries:
// d in 0..100 keeps (100 - d) percent. A negative damage changes nothing.
double damaged(double value, std::int16_t damage) {
  const int d = std::clamp<int>(damage, 0, 100);
  return stored(term(value, 100 - d) / static_cast<extended>(100));
}

template <std::size_t K>
void value_ships(lane_values<ship, K>& v, const component_tables& tables) {
  auto hull_of = [&](const ship& s) -> const hullspec& {
    return entry_or_zero(tables.my_hull, s.ship_type);
  };
  auto torp_of = [&](const ship& s) -> const torpspec& {
    return entry_or_zero(tables.my_torp, s.torp_type);
  };
  // Every component is priced: beams while none are fitted count zero
  // times, and torpedo type 0 names no entry, so their terms are zero and
  // add nothing.
  v.add_component(hull_of, [](const ship&) { return std::tuple(); });
  v.add_component(
      [&](const ship& s) -> const engspec& {
        return entry_or_zero(tables.my_engine, s.engine_type);
      },
      [&](const ship& s) { return std::tuple(hull_of(s).engines); });
  v.add_component(
      [&](const ship& s) -> const beamspec& { return entry_or_zero(tables.my_beam, s.beam_type); },
      [](const ship& s) { return std::tuple(s.no_beams); });
  v.add_component(torp_of, [](const ship& s) { return std::tuple(s.torp_launchers); });
  v.apply(
      [](double value, const ship& s) { return s.damage != 0 ? damaged(value, s.damage) : value; });

  v.add([&](const ship& s) {
    return s.torp_launchers > 0
               ? term(s.fighters_torps, torpedo_factor, torp_of(s).torp_cost, mc_weight)
               : term(s.fighters_torps, fighter_weight);
  });
  v.add([](const ship& s) { return term(s.molyibnium, molyibnium_weight, stock_factor); });
  v.add([](const ship& s) { return term(s.duranium, duranium_weight, stock_factor); });
  v.add([](const ship& s) { return term(s.tritium, tritium_weight, stock_factor); });
  v.add([](const ship& s) { return term(s.neutronium, neutronium_weight, stock_factor); });
  v.add([](const ship& s) { return term(s.supplies, supplies_weight, stock_factor); });
  v.add([](const ship& s) { return term(s.credits, mc_weight, ship_cash_factor); });
}

}  // namespace

double ship_value(const ship& s, const component_tables& tables) {
  lane_values<ship, 1> v(&s, 1);
  value_ships(v, tables);
  return v[0];
}

bool ship_components_valid(const ship& s) {
  auto in = [](int number, std::size_t size) {
    return number >= 1 && number <= static_cast<int>(size);
  };
  if (!in(s.ship_type, kHulls) || !in(s.engine_type, kEngines)) return false;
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
  bad_component = bad_component || t.bad_component;
}

void ship_section::value_records(std::span<const std::uint8_t> records,
                                 const component_tables& tables, piece<ship_section>* out) {
  auto value = [&](auto& v) { value_ships(v, tables); };
  auto keep = [out](double v) { out->value[out->values++] = v; };
  lane_feed<ship, decltype(value), decltype(keep)> feed(value, keep);
  for (std::size_t at = 0; at < records.size(); at += kShipSize) {
    const ship s = decode_ship(record_bytes<kShipSize>(records.data() + at, kShipSize));
    feed.add(s);
    if (is_capital_ship(s)) {
      ++out->tally.capital_ships;
    } else {
      ++out->tally.freighters;
    }
    if (!ship_components_valid(s)) out->tally.bad_component = true;
  }
  feed.finish();
}

section_status ship_section::store(const section& sec, double total, const tally& t, score* entry) {
  entry->ship_score = truncate_score(total);
  entry->no_capital_ships = t.capital_ships;
  entry->no_freighters = t.freighters;
  return sec.status == section_status::ok && t.bad_component ? section_status::bad_component
                                                             : sec.status;
}

section read_ships(const result_file* file, const component_tables& tables, score* entry) {
  return read_section<ship_section>(file, tables, entry);
}

}  // namespace plexrank
