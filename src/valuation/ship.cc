#include "valuation/ship.h"

#include <algorithm>

#include "valuation/arithmetic.h"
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
  return static_cast<double>(static_cast<extended>(value) * (100 - d) / 100);
}

}  // namespace

double ship_value(const ship& s, const component_tables& tables) {
  const hullspec& hull = entry_or_zero(tables.my_hull, s.ship_type);
  const engspec& engine = entry_or_zero(tables.my_engine, s.engine_type);
  const torpspec& torp = entry_or_zero(tables.my_torp, s.torp_type);

  double value = add_component(0.0, hull);
  value = add_component(value, engine, hull.engines);
  if (s.no_beams != 0) {
    value = add_component(value, entry_or_zero(tables.my_beam, s.beam_type), s.no_beams);
  }
  if (s.torp_type != 0) value = add_component(value, torp, s.torp_launchers);
  if (s.damage != 0) value = damaged(value, s.damage);

  if (s.torp_launchers > 0) {
    value = add_term(value, term(s.fighters_torps, torpedo_factor, torp.torp_cost, mc_weight));
  } else {
    value = add_term(value, term(s.fighters_torps, fighter_weight));
  }
  value = add_term(value, term(s.molyibnium, molyibnium_weight, stock_factor));
  value = add_term(value, term(s.duranium, duranium_weight, stock_factor));
  value = add_term(value, term(s.tritium, tritium_weight, stock_factor));
  value = add_term(value, term(s.neutronium, neutronium_weight, stock_factor));
  value = add_term(value, term(s.supplies, supplies_weight, stock_factor));
  value = add_term(value, term(s.credits, mc_weight, ship_cash_factor));
  return value;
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

section_status read_ships(result_file* file, const component_tables& tables, score* entry) {
  const section sec = open_section(file, kShipsSection, kShipSize);
  section_status status = sec.status;
  double total_value = 0.0;
  std::int32_t capital_ships = 0, freighters = 0;
  const bool complete = for_each_record<kShipSize>(file->frst, sec.records, [&](auto bytes) {
    const ship s = decode_ship(bytes);
    total_value = add_term(ship_value(s, tables), total_value);
    if (is_capital_ship(s)) {
      ++capital_ships;
    } else {
      ++freighters;
    }
    if (status == section_status::ok && !ship_components_valid(s)) {
      status = section_status::bad_component;
    }
  });
  if (!complete) {
    total_value = 0.0;
    capital_ships = freighters = 0;
    status = section_status::read_failed;
  }
  entry->ship_score = truncate_score(total_value);
  entry->no_capital_ships = capital_ships;
  entry->no_freighters = freighters;
  return status;
}

}  // namespace plexrank
