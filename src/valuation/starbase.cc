#include "valuation/starbase.h"

#include <array>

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

// The first three factors of a stored component's four terms (its price
// and its three minerals, each times its weight and the stock factor),
// for every storage slot: the same for every starbase, so formed once for
// many records. A record's term is one of them times the slot's count,
// which is term(amount, weight, stock_factor, count) to the bit: the same
// products in the same order.
struct stored_prices {
  std::array<std::array<extended, 4>, kStoredEngines + kStoredBeams + kStoredTorps> slot;

  explicit stored_prices(const component_tables& tables) {
    std::size_t j = 0;
    for (std::size_t i = 0; i < kStoredEngines; ++i) slot[j++] = prices_of(tables.my_engine[i]);
    for (std::size_t i = 0; i < kStoredBeams; ++i) slot[j++] = prices_of(tables.my_beam[i]);
    for (std::size_t i = 0; i < kStoredTorps; ++i) slot[j++] = prices_of(tables.my_torp[i]);
  }

  template <typename Spec>
  static std::array<extended, 4> prices_of(const Spec& c) {
    return {term(c.cost, mc_weight, stock_factor),
            term(c.molyibnium, molyibnium_weight, stock_factor),
            term(c.duranium, duranium_weight, stock_factor),
            term(c.tritium, tritium_weight, stock_factor)};
  }
};

template <std::size_t K>
void value_starbases(lane_values<starbase, K>& v, const component_tables& tables,
                     const stored_prices& prices) {
  v.add([](const starbase& s) { return term(s.defense, base_defense_weight); });
  v.add([](const starbase& s) { return term(s.fighters, fighter_weight); });
  v.add([](const starbase& s) { return term(tech_upgrade(s.engine_tech), mc_weight); });
  v.add([](const starbase& s) { return term(tech_upgrade(s.hull_tech), mc_weight); });
  v.add([](const starbase& s) { return term(tech_upgrade(s.weapon_tech), mc_weight); });
  v.add([](const starbase& s) { return term(tech_upgrade(s.torpedo_tech), mc_weight); });
  // Stored components of every kind, then torpedoes; their counts are
  // stored_counts', none below zero.
  auto store = [&](std::size_t first, std::size_t slots, auto count_of) {
    for (std::size_t i = 0; i < slots; ++i) {
      for (const extended price : prices.slot[first + i]) {
        v.add([&](const starbase& s) { return term(price, count_of(s, i)); });
      }
    }
  };
  store(0, kStoredEngines, [](const starbase& s, std::size_t i) { return s.engine[i]; });
  store(kStoredEngines, kStoredBeams, [](const starbase& s, std::size_t i) { return s.beam[i]; });
  store(kStoredEngines + kStoredBeams, kStoredTorps,
        [](const starbase& s, std::size_t i) { return s.torp_launcher[i]; });
  for (std::size_t i = 0; i < kStoredTorps; ++i) {
    const torpspec& torp = tables.my_torp[i];
    v.add([&](const starbase& s) {
      return term(s.torps[i], torpedo_factor, torp.torp_cost, mc_weight, stock_factor);
    });
  }
}

// The starbase as its storage is valued: an empty slot, or one with a
// negative count, holds none, so its terms are zero and add nothing, as
// skipping it would. Set once per record here, the counts are then read
// straight from the record by every term.
starbase stored_counts(starbase s) {
  auto clamp = [](auto& counts) {
    for (std::int16_t& n : counts) n = n > 0 ? n : std::int16_t{0};
  };
  clamp(s.engine);
  clamp(s.beam);
  clamp(s.torp_launcher);
  clamp(s.torps);
  return s;
}

}  // namespace

double starbase_value(const starbase& given, const component_tables& tables) {
  const starbase s = stored_counts(given);
  lane_values<starbase, 1> v(&s, 1);
  value_starbases(v, tables, stored_prices(tables));
  return v[0];
}

double starbase_section::initial_total(const section& sec) {
  return stored(term(sec.records, starbase_weight));
}

void starbase_section::value_records(std::span<const std::uint8_t> records,
                                     const component_tables& tables, piece<starbase_section>* out) {
  const stored_prices prices(tables);
  auto value = [&](auto& v) { value_starbases(v, tables, prices); };
  auto keep = [out](double v) { out->value[out->values++] = v; };
  lane_feed<starbase, decltype(value), decltype(keep)> feed(value, keep);
  for (std::size_t at = 0; at < records.size(); at += kStarbaseSize) {
    feed.add(stored_counts(
        decode_starbase(record_bytes<kStarbaseSize>(records.data() + at, kStarbaseSize))));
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
