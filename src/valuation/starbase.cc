#include "valuation/starbase.h"

#include "valuation/arithmetic.h"
#include "valuation/lanes.h"
#include "valuation/weights.h"

namespace plexrank {

std::int64_t tech_upgrade(std::int16_t tech) {
  if (tech < 2) return 0;
  return 50 * static_cast<std::int64_t>(tech) * (tech - 1);
}

namespace {

constexpr std::size_t kStoredEngines = starbase{}.engine.size();
constexpr std::size_t kStoredBeams = starbase{}.beam.size();
constexpr std::size_t kStoredTorps = starbase{}.torps.size();

template <std::size_t K>
void value_starbases(lane_values<starbase, K>& v, const component_tables& tables) {
  v.add([](const starbase& s) { return term(s.defense, base_defense_weight); });
  v.add([](const starbase& s) { return term(s.fighters, fighter_weight); });
  v.add([](const starbase& s) { return term(tech_upgrade(s.engine_tech), mc_weight); });
  v.add([](const starbase& s) { return term(tech_upgrade(s.hull_tech), mc_weight); });
  v.add([](const starbase& s) { return term(tech_upgrade(s.weapon_tech), mc_weight); });
  v.add([](const starbase& s) { return term(tech_upgrade(s.torpedo_tech), mc_weight); });
  // Stored components of every kind, then torpedoes. An empty slot, or one
  // with a negative count, counts as holding none: its terms are zero and
  // add nothing, exactly as skipping it would.
  auto store = [&](const auto& spec, auto count_of) {
    v.add_component(
        [&](const starbase&) -> const auto& { return spec; },
        [&](const starbase& s) {
          const std::int16_t n = count_of(s);
          return std::tuple(stock_factor, n > 0 ? n : std::int16_t{0});
        });
  };
  for (std::size_t i = 0; i < kStoredEngines; ++i) {
    store(tables.my_engine[i], [i](const starbase& s) { return s.engine[i]; });
  }
  for (std::size_t i = 0; i < kStoredBeams; ++i) {
    store(tables.my_beam[i], [i](const starbase& s) { return s.beam[i]; });
  }
  for (std::size_t i = 0; i < kStoredTorps; ++i) {
    store(tables.my_torp[i], [i](const starbase& s) { return s.torp_launcher[i]; });
  }
  for (std::size_t i = 0; i < kStoredTorps; ++i) {
    const torpspec& torp = tables.my_torp[i];
    v.add([&](const starbase& s) {
      const std::int16_t n = s.torps[i] > 0 ? s.torps[i] : std::int16_t{0};
      return term(n, torpedo_factor, torp.torp_cost, mc_weight, stock_factor);
    });
  }
}

}  // namespace

double starbase_value(const starbase& s, const component_tables& tables) {
  lane_values<starbase, 1> v({&s});
  value_starbases(v, tables);
  return v[0];
}

double starbase_section::initial_total(const section& sec) {
  return static_cast<double>(term(sec.records, starbase_weight));
}

void starbase_section::value_records(std::span<const std::uint8_t> records,
                                     const component_tables& tables, piece<starbase_section>* out) {
  auto value = [&](auto& v) { value_starbases(v, tables); };
  auto keep = [out](double v) { out->value[out->values++] = v; };
  lane_feed<starbase, decltype(value), decltype(keep)> feed(value, keep);
  for (std::size_t at = 0; at < records.size(); at += kStarbaseSize) {
    feed.add(decode_starbase(record_bytes<kStarbaseSize>(records.data() + at, kStarbaseSize)));
  }
  feed.finish();
}

section_status starbase_section::store(const section& sec, double total, const tally&,
                                       score* entry) {
  entry->starbase_score = truncate_score(total);
  entry->no_starbases = sec.records;
  return sec.status;
}

section read_starbases(const result_file* file, const component_tables& tables, score* entry) {
  return read_section<starbase_section>(file, tables, entry);
}

}  // namespace plexrank
