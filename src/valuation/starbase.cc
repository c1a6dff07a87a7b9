#include "valuation/starbase.h"

#include "valuation/arithmetic.h"
#include "valuation/weights.h"

namespace plexrank {

std::int64_t tech_upgrade(std::int16_t tech) {
  if (tech < 2) return 0;
  return 50 * static_cast<std::int64_t>(tech) * (tech - 1);
}

double starbase_value(const starbase& s, const component_tables& tables) {
  double value = add_term(0.0, term(s.defense, base_defense_weight));
  value = add_term(value, term(s.fighters, fighter_weight));
  for (const std::int16_t tech : {s.engine_tech, s.hull_tech, s.weapon_tech, s.torpedo_tech}) {
    value = add_term(value, term(tech_upgrade(tech), mc_weight));
  }
  for (std::size_t i = 0; i < s.engine.size(); ++i) {
    if (s.engine[i] > 0) {
      value = add_component(value, tables.my_engine[i], stock_factor, s.engine[i]);
    }
  }
  for (std::size_t i = 0; i < s.beam.size(); ++i) {
    if (s.beam[i] > 0) value = add_component(value, tables.my_beam[i], stock_factor, s.beam[i]);
  }
  for (std::size_t i = 0; i < s.torp_launcher.size(); ++i) {
    if (s.torp_launcher[i] > 0) {
      value = add_component(value, tables.my_torp[i], stock_factor, s.torp_launcher[i]);
    }
  }
  for (std::size_t i = 0; i < s.torps.size(); ++i) {
    if (s.torps[i] > 0) {
      value = add_term(value, term(s.torps[i], torpedo_factor, tables.my_torp[i].torp_cost,
                                   mc_weight, stock_factor));
    }
  }
  return value;
}

section_status read_starbases(result_file* file, const component_tables& tables, score* entry) {
  const section sec = open_section(file, kStarbasesSection, kStarbaseSize);
  // The fixed part is formed from the records the file holds, before any
  // record's value is added.
  double total_value = static_cast<double>(term(sec.records, starbase_weight));
  const bool complete = for_each_record<kStarbaseSize>(file->frst, sec.records, [&](auto bytes) {
    total_value = add_term(starbase_value(decode_starbase(bytes), tables), total_value);
  });
  if (!complete) {
    entry->starbase_score = 0;
    entry->no_starbases = 0;
    return section_status::read_failed;
  }
  entry->starbase_score = truncate_score(total_value);
  entry->no_starbases = sec.records;
  return sec.status;
}

}  // namespace plexrank
