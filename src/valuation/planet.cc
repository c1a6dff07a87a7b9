/*
 * Turns planet records into values and writes a section's total and count into a player's score
 * entry. Bytes handed over by value_piece are decoded one record at a time, unowned planets are
 * dropped, and the rest go through a lane_feed that runs the list of terms in value_planets over
 * up to 32 planets at once. The values land in the piece in file order, which the section total
 * relies on to add them in that order. The first term rests on the mine allowance, worked out from
 * the four deposits still in the ground.
 */
#include "valuation/planet.h"

#include <algorithm>
#include <cmath>

#include "valuation/arithmetic.h"
#include "valuation/lanes.h"
#include "valuation/weights.h"

namespace plexrank {

std::int16_t mines_required(std::int16_t no_mines, std::int32_t minerals, std::int16_t density) {
  // With 200 mines and 15 units at density 40, the deposit calls for 45 mines and 45 is returned;
  // at density 10 it calls for 150, and with 30 units there for 300, so all 200 count.
  const double mine_rate = density <= 12 ? 10.0 : density <= 70 ? 3.0 : 1.0;
  // Exact: a 32-bit amount times 10 needs at most 36 bits.
  const double required = std::ceil(static_cast<double>(minerals) * mine_rate);
  if (no_mines <= required) return no_mines;
  // The cast cannot overflow upward, since required is below no_mines here; only a large negative
  // amount needs the bound.
  return static_cast<std::int16_t>(std::max(required, -32768.0));
}

std::int16_t mines_needed(std::int16_t no_mines, std::int32_t neut_min, std::int32_t trit_min,
                          std::int32_t dura_min, std::int32_t moly_min, std::int16_t neut_den,
                          std::int16_t trit_den, std::int16_t dura_den, std::int16_t moly_den) {
  // Starting from 0 keeps negative mines or minerals from giving a negative allowance.
  std::int16_t valid_mines = 0;
  for (const std::int16_t needed :
       {mines_required(no_mines, neut_min, neut_den), mines_required(no_mines, trit_min, trit_den),
        mines_required(no_mines, dura_min, dura_den),
        mines_required(no_mines, moly_min, moly_den)}) {
    valid_mines = std::max(valid_mines, needed);
  }
  return valid_mines;
}

namespace {

template <std::size_t K>
void value_planets(lane_values<planet, K>& v) {
  // The order of the terms is part of the result: each sum is rounded before the next term, so
  // moving a line can change the last bits of a score.
  v.add([](const planet& p) {
    return term(mines_needed(p.mines, p.neutronium_ground, p.tritium_ground, p.duranium_ground,
                             p.molyibnium_ground, p.neutronium_density, p.tritium_density,
                             p.duranium_density, p.molyibnium_density),
                mine_weight);
  });
  v.add([](const planet& p) { return term(p.factories, factory_weight); });
  v.add([](const planet& p) { return term(p.defense, defense_weight); });
  v.add([](const planet& p) { return term(p.neutronium_mined, neutronium_weight, mined_factor); });
  v.add([](const planet& p) { return term(p.tritium_mined, tritium_weight, mined_factor); });
  v.add([](const planet& p) { return term(p.duranium_mined, duranium_weight, mined_factor); });
  v.add([](const planet& p) { return term(p.molyibnium_mined, molyibnium_weight, mined_factor); });
  v.add(
      [](const planet& p) { return term(p.neutronium_ground, neutronium_weight, ground_factor); });
  v.add([](const planet& p) { return term(p.tritium_ground, tritium_weight, ground_factor); });
  v.add([](const planet& p) { return term(p.duranium_ground, duranium_weight, ground_factor); });
  v.add(
      [](const planet& p) { return term(p.molyibnium_ground, molyibnium_weight, ground_factor); });
  v.add([](const planet& p) { return term(p.supplies, supplies_weight, mined_factor); });
  v.add([](const planet& p) { return term(p.credits, mc_weight, stock_factor); });
}

}  // namespace

double planet_value(const planet& p) {
  lane_values<planet, 1> v(&p, 1);
  value_planets(v);
  return v[0];
}

void planet_section::value_records(std::span<const std::uint8_t> records, const component_tables&,
                                   piece<planet_section>* out) {
  auto value = [](auto& v) { value_planets(v); };
  // Appends rather than starting at 0, because value_piece may call this several times for one
  // piece, once per read, after resetting the count itself.
  auto keep = [out](double v) { out->value[out->values++] = v; };
  lane_feed<planet, decltype(value), decltype(keep)> feed(value, keep);
  for (std::size_t at = 0; at < records.size(); at += kPlanetSize) {
    const planet p = decode_planet(record_bytes<kPlanetSize>(records.data() + at, kPlanetSize));
    // Skipped before both the feed and the tally, so the number of values and the number of
    // planets stay equal.
    if (p.empire == 0) continue;
    feed.add(p);
    ++out->tally.planets;
  }
  // The feed values a batch only when 32 planets are pending; without this call the last, partly
  // filled batch would be lost.
  feed.finish();
}

section_status planet_section::store(const section& sec, double total, const tally& t,
                                     score* entry) {
  entry->planet_score = truncate_score(total);
  entry->no_planets = t.planets;
  return sec.status;
}

void read_planets(const random_access_file& in, const section& sec, std::int32_t i,
                  const component_tables& tables, piece_buffer* buffer,
                  piece<planet_section>* out) {
  value_piece(in, sec, i, tables, buffer, out);
}

}  // namespace plexrank
