// Costs of the per-record work and of whole runs.
//
//   build/bench/plexrank_bench [--benchmark_filter=REGEX]
//
// The rule's chain of terms in each extended type the processor has (x87's
// long double and soft_extended, or soft_extended alone): a count times a
// weight, both loaded from memory, added to the record's running value and
// stored as a double, with K records in flight, K = 1 to 16; items are
// terms. Per record: decoding a ship, a planet and a starbase from its
// bytes, and valuing each alone (the starbase with every storage slot
// filled); then whole sections of 32767 records, each the one result file
// of a game, read by the program's pass on one thread (decoded, valued side
// by side, summed). Whole runs: the demo and the
// large game, and a run into a 32,767-turn score history that writes the
// page, served from memory so that only the program's own work is timed
// (bench/run.sh takes the long history's memory with GNU time;
// bench/read_floor and hyperfine time the
// real program against the cost of reading the files; see
// docs/performance.md).
#include <benchmark/benchmark.h>

#include <cfloat>
#include <cstdio>
#include <span>
#include <vector>

#include "driver/read_game.h"
#include "driver/run.h"
#include "gamegen/game_generator.h"
#include "gamegen/memory_game.h"
#include "report/history.h"
#include "system/memory_file_system.h"
#include "valuation/planet.h"
#include "valuation/ship.h"
#include "valuation/soft_extended.h"
#include "valuation/starbase.h"
#include "valuation/weights.h"

namespace {

using namespace plexrank;

constexpr std::size_t kRecords = 4096;  // a working set that stays in L2

const gamegen::reference_files& refs() {
  static const gamegen::reference_files r = gamegen::generate_reference_files(7);
  return r;
}

const component_tables& tables() {
  static const component_tables t = gamegen::as_tables(refs());
  return t;
}

const gamegen::player_game& large_player() {
  static const gamegen::player_game g =
      gamegen::generate_player(7, 1, gamegen::game_size::large, refs());
  return g;
}

// Terms of the rule's shape: kChainTerms per record, over kChainRecords
// records, the counts those of a large player's ships.
constexpr std::size_t kChainTerms = 24, kChainRecords = 1024;

struct chain_operands {
  std::vector<std::int16_t> counts;  // record r's term t at r * kChainTerms + t
  std::vector<double> weights;       // term t's weight
};

const chain_operands& chain() {
  static const chain_operands c = [] {
    chain_operands o;
    const double weights[] = {mc_weight,         tritium_weight,  duranium_weight,
                              molyibnium_weight, supplies_weight, fighter_weight};
    for (std::size_t t = 0; t < kChainTerms; ++t) o.weights.push_back(weights[t % 6]);
    const auto& ships = large_player().ships;
    for (std::size_t i = 0; i < kChainRecords * kChainTerms; ++i) {
      const ship& s = ships[i % ships.size()];
      const std::int16_t fields[] = {s.neutronium, s.tritium,  s.duranium,
                                     s.molyibnium, s.supplies, s.credits};
      o.counts.push_back(fields[(i / ships.size()) % 6]);
    }
    return o;
  }();
  return c;
}

// One term, inlined into the chain as the program's are.
[[gnu::always_inline]] inline double add_term_in(long double, double value, std::int16_t count,
                                                 double weight) {
  const long double t = static_cast<long double>(count) * static_cast<long double>(weight);
  return static_cast<double>(static_cast<long double>(value) + t);
}
[[gnu::always_inline]] inline double add_term_in(soft_extended, double value, std::int16_t count,
                                                 double weight) {
  return rounded_sum(value, soft_extended(count) * soft_extended(weight));
}

template <typename T, std::size_t K>
void BM_term_chain(benchmark::State& state) {
  const chain_operands& c = chain();
  for (auto _ : state) {
    double total = 0;
    for (std::size_t r = 0; r < kChainRecords; r += K) {
      double value[K] = {};
      for (std::size_t t = 0; t < kChainTerms; ++t) {
        for (std::size_t k = 0; k < K; ++k) {
          value[k] = add_term_in(T(), value[k], c.counts[(r + k) * kChainTerms + t], c.weights[t]);
        }
      }
      for (std::size_t k = 0; k < K; ++k) total += value[k];
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() *
                          static_cast<std::int64_t>(kChainRecords * kChainTerms));
}

#define PLEXRANK_TERM_CHAINS(T)   \
  BENCHMARK(BM_term_chain<T, 1>); \
  BENCHMARK(BM_term_chain<T, 2>); \
  BENCHMARK(BM_term_chain<T, 4>); \
  BENCHMARK(BM_term_chain<T, 8>); \
  BENCHMARK(BM_term_chain<T, 16>)
#if LDBL_MANT_DIG == 64
PLEXRANK_TERM_CHAINS(long double);
#endif
PLEXRANK_TERM_CHAINS(soft_extended);

template <typename Record, typename Encode>
std::vector<std::uint8_t> encoded(const std::vector<Record>& records, Encode encode) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i < kRecords; ++i) {
    const auto b = encode(records[i]);
    out.insert(out.end(), b.begin(), b.end());
  }
  return out;
}

template <std::size_t N, typename Decode>
void decode_records(benchmark::State& state, const std::vector<std::uint8_t>& bytes,
                    Decode decode) {
  for (auto _ : state) {
    for (std::size_t i = 0; i < kRecords; ++i) {
      auto r = decode(record_bytes<N>(bytes.data() + i * N, N));
      benchmark::DoNotOptimize(r);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kRecords));
}

void BM_decode_ship(benchmark::State& state) {
  const auto bytes = encoded(large_player().ships, gamegen::encode_ship);
  decode_records<kShipSize>(state, bytes, decode_ship);
}
void BM_decode_planet(benchmark::State& state) {
  const auto bytes = encoded(large_player().planets, gamegen::encode_planet);
  decode_records<kPlanetSize>(state, bytes, decode_planet);
}
void BM_decode_starbase(benchmark::State& state) {
  const auto bytes = encoded(large_player().starbases, gamegen::encode_starbase);
  decode_records<kStarbaseSize>(state, bytes, decode_starbase);
}

template <typename Record, typename Value>
void value_records(benchmark::State& state, const std::vector<Record>& records, Value value) {
  for (auto _ : state) {
    double total = 0;
    for (std::size_t i = 0; i < kRecords; ++i) total += value(records[i]);
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kRecords));
}

void BM_value_ship(benchmark::State& state) {
  value_records(state, large_player().ships, [](const ship& s) { return ship_value(s, tables()); });
}
void BM_value_planet(benchmark::State& state) {
  value_records(state, large_player().planets, planet_value);
}
void BM_value_starbase(benchmark::State& state) {
  value_records(state, large_player().starbases,
                [](const starbase& s) { return starbase_value(s, tables()); });
}

// A whole section of 32767 records read from memory by the program's pass
// on one thread: opening the file, decoding, valuing records side by side
// and summing, as a run does it; the game holds that one result file.
void read_section(benchmark::State& state, const gamegen::player_game& g, std::int32_t records) {
  memory_file_system game;
  game.add("player1.rst", gamegen::encode_result_file(g));
  std::FILE* null = std::fopen("/dev/null", "w");
  for (auto _ : state) {
    const pass_result pass = read_game(game, game_dir(), tables(), 1, null, null);
    benchmark::DoNotOptimize(pass.player[0]);
  }
  std::fclose(null);
  state.SetItemsProcessed(state.iterations() * records);
}

void BM_read_ships(benchmark::State& state) {
  gamegen::player_game g;
  g.ships = large_player().ships;
  read_section(state, g, 32767);
}
void BM_read_planets(benchmark::State& state) {
  gamegen::player_game g;
  g.planets = large_player().planets;
  read_section(state, g, 32767);
}
void BM_read_starbases(benchmark::State& state) {
  gamegen::player_game g;
  g.starbases = large_player().starbases;
  read_section(state, g, 32767);
}

void whole_run(benchmark::State& state, gamegen::game_size size) {
  gamegen::memory_game game;
  game.add_game(7, size, "/game/game/");  // the run's prefix for "game" in "/game"
  std::FILE* null = std::fopen("/dev/null", "w");
  const char* argv[] = {"plexrank", "game"};
  for (auto _ : state) {
    if (plexrank::run(2, argv, null, null, game) != 0 ||
        game.written("/game/game/plexrank.blt") == nullptr) {
      state.SkipWithError("run failed");
      break;
    }
  }
  std::fclose(null);
}

void BM_run_demo(benchmark::State& state) {
  whole_run(state, gamegen::game_size::demo);
}
void BM_run_large(benchmark::State& state) {
  whole_run(state, gamegen::game_size::large);
}

// A run into a score history of 32,767 turns (every day the day field can
// hold, some 22 MB) that also writes the page: the history read, merged
// and written back, the page drawn from it, all in memory. The history's
// and the page's sizes are reported beside the time.
std::string long_history() {
  std::string text = format_history({});
  for (int day = 1; day <= 32767; ++day) {
    std::vector<history_row> turn;
    for (int rank = 1; rank <= 11; ++rank) {
      const int player = 12 - rank;
      const std::int64_t total = 100 * player + day;
      turn.push_back({static_cast<std::int16_t>(day), "01-02-2027", rank, player,
                      "Empire " + std::to_string(player), total, total, 0, 0, 0, 0, 0, 0, 0, true});
    }
    const std::string rows = format_history(turn);
    text.append(rows, rows.find('\n') + 1);
  }
  return text;
}

void BM_run_long_history(benchmark::State& state) {
  gamegen::memory_game game;
  game.add_turns(7, 1);
  const std::string history = long_history();
  game.add("league.csv", std::vector<std::uint8_t>(history.begin(), history.end()));
  std::FILE* null = std::fopen("/dev/null", "w");
  const char* argv[] = {"plexrank", "--history=league.csv", "--html=page.html", "turn01"};
  for (auto _ : state) {
    if (plexrank::run(4, argv, null, null, game) != 0) {
      state.SkipWithError("run failed");
      break;
    }
  }
  std::fclose(null);
  state.counters["history_bytes"] = static_cast<double>(history.size());
  if (const std::string* page = game.written("page.html")) {
    state.counters["page_bytes"] = static_cast<double>(page->size());
  }
}

BENCHMARK(BM_decode_ship);
BENCHMARK(BM_decode_planet);
BENCHMARK(BM_decode_starbase);
BENCHMARK(BM_value_ship);
BENCHMARK(BM_value_planet);
BENCHMARK(BM_value_starbase);
BENCHMARK(BM_read_ships)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_read_planets)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_read_starbases)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_run_demo)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_run_large)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_run_long_history)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
