#include "valuation/starbase.h"

#include <array>
#include <cstddef>

#include "gamedata/coding.h"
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

// A starbase as its terms read it: only the fields they use, so that a
// lane's record is small, and its storage counts as they are valued: an
// empty slot, or one with a negative count, holds none, so its terms are
// zero and add nothing, as skipping it would. Set once per record here, the
// counts are then read straight from the record by every term.
struct stored_starbase {
  std::int16_t defense, fighters, engine_tech, hull_tech, weapon_tech, torpedo_tech;
  std::array<std::int16_t, kStoredEngines> engine;
  std::array<std::int16_t, kStoredBeams> beam;
  std::array<std::int16_t, kStoredTorps> torp_launcher;
  std::array<std::int16_t, kStoredTorps> torps;
};

std::int16_t stock(std::int16_t count) {
  return count > 0 ? count : std::int16_t{0};
}

stored_starbase stored_counts(const starbase& s) {
  stored_starbase b{
      s.defense, s.fighters, s.engine_tech, s.hull_tech, s.weapon_tech, s.torpedo_tech, {}, {},
      {},        {}};
  auto clamp = [](const auto& from, auto& to) {
    for (std::size_t i = 0; i < from.size(); ++i) to[i] = stock(from[i]);
  };
  clamp(s.engine, b.engine);
  clamp(s.beam, b.beam);
  clamp(s.torp_launcher, b.torp_launcher);
  clamp(s.torps, b.torps);
  return b;
}

// The same straight from a record's bytes, without decoding the fields no
// term reads. Every field of the record is a 16-bit number, in the order
// `starbase` declares them, so a field's place in the record is its place
// in the struct.
static_assert(sizeof(starbase) == kStarbaseSize);

stored_starbase stored_counts(record_bytes<kStarbaseSize> record) {
  auto field = [&](std::size_t offset) { return decode_int16(record.data() + offset); };
  stored_starbase b{field(offsetof(starbase, defense)),
                    field(offsetof(starbase, fighters)),
                    field(offsetof(starbase, engine_tech)),
                    field(offsetof(starbase, hull_tech)),
                    field(offsetof(starbase, weapon_tech)),
                    field(offsetof(starbase, torpedo_tech)),
                    {},
                    {},
                    {},
                    {}};
  auto clamp = [&](std::size_t offset, auto& to) {
    for (std::size_t i = 0; i < to.size(); ++i) to[i] = stock(field(offset + 2 * i));
  };
  clamp(offsetof(starbase, engine), b.engine);
  clamp(offsetof(starbase, beam), b.beam);
  clamp(offsetof(starbase, torp_launcher), b.torp_launcher);
  clamp(offsetof(starbase, torps), b.torps);
  return b;
}

template <std::size_t K>
void value_starbases(lane_values<stored_starbase, K>& v, const component_tables& tables,
                     const stored_prices& prices) {
  v.add([](const stored_starbase& s) { return term(s.defense, base_defense_weight); });
  v.add([](const stored_starbase& s) { return term(s.fighters, fighter_weight); });
  v.add([](const stored_starbase& s) { return term(tech_upgrade(s.engine_tech), mc_weight); });
  v.add([](const stored_starbase& s) { return term(tech_upgrade(s.hull_tech), mc_weight); });
  v.add([](const stored_starbase& s) { return term(tech_upgrade(s.weapon_tech), mc_weight); });
  v.add([](const stored_starbase& s) { return term(tech_upgrade(s.torpedo_tech), mc_weight); });
  // Stored components of every kind, then torpedoes; their counts are
  // stored_counts', none below zero.
  auto store = [&](std::size_t first, std::size_t slots, auto count_of) {
    for (std::size_t i = 0; i < slots; ++i) {
      for (const extended price : prices.slot[first + i]) {
        v.add([&](const stored_starbase& s) { return term(price, count_of(s, i)); });
      }
    }
  };
  store(0, kStoredEngines, [](const stored_starbase& s, std::size_t i) { return s.engine[i]; });
  store(kStoredEngines, kStoredBeams,
        [](const stored_starbase& s, std::size_t i) { return s.beam[i]; });
  store(kStoredEngines + kStoredBeams, kStoredTorps,
        [](const stored_starbase& s, std::size_t i) { return s.torp_launcher[i]; });
  for (std::size_t i = 0; i < kStoredTorps; ++i) {
    const torpspec& torp = tables.my_torp[i];
    v.add([&](const stored_starbase& s) {
      return term(s.torps[i], torpedo_factor, torp.torp_cost, mc_weight, stock_factor);
    });
  }
}

}  // namespace

double starbase_value(const starbase& given, const component_tables& tables) {
  const stored_starbase s = stored_counts(given);
  lane_values<stored_starbase, 1> v(&s, 1);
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
  lane_feed<stored_starbase, decltype(value), decltype(keep)> feed(value, keep);
  for (std::size_t at = 0; at < records.size(); at += kStarbaseSize) {
    feed.add(stored_counts(record_bytes<kStarbaseSize>(records.data() + at, kStarbaseSize)));
  }
  feed.finish();
}

section_status starbase_section::store(const section& sec, double total, const tally&,
                                       score* entry) {
  entry->starbase_score = truncate_score(total);
  entry->no_starbases = sec.records;
  return sec.status;
}

void read_starbases(const random_access_file& in, const section& sec, std::int32_t i,
                    const component_tables& tables, piece_buffer* buffer,
                    piece<starbase_section>* out) {
  value_piece(in, sec, i, tables, buffer, out);
}

}  // namespace plexrank
