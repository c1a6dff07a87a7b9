// Writes the fuzzers' seed corpus from generated games:
//   make_seeds DIR   ->  DIR/result_file/, DIR/loaders/, DIR/run/, DIR/jobs/,
//                        DIR/soft_extended/, DIR/history/, DIR/posix_faults/
// Seeds are kept small (a few records a section) so that mutations reach
// every section quickly; the whole-run seeds add a game that one grown file
// makes large enough for the threads, one with a history and a page, and
// one whose file system fails.
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <type_traits>
#include <vector>

#include "driver/run.h"
#include "gamedata/reference_files.h"
#include "gamegen/game_generator.h"
#include "gamegen/memory_game.h"
#include "leb128.h"
#include "report/history.h"
#include "valuation/section_pieces.h"
#include "whole_run.h"

namespace {

gamegen::player_game small_player(std::uint64_t seed, int n, const gamegen::reference_files& refs) {
  gamegen::player_game g = gamegen::generate_player(seed, n, gamegen::game_size::demo, refs);
  g.ships.resize(std::min<std::size_t>(g.ships.size(), 3));
  for (auto& s : g.ships) s.ship_type = static_cast<std::int16_t>(1 + s.ship_type % 12);
  g.planets.resize(std::min<std::size_t>(g.planets.size(), 3));
  g.starbases.resize(std::min<std::size_t>(g.starbases.size(), 2));
  g.sightings.resize(std::min<std::size_t>(g.sightings.size(), 1));
  g.messages.resize(std::min<std::size_t>(g.messages.size(), 1));
  return g;
}

// The uninterpreted section's 4000 bytes are never read; seeds leave them
// out (its table entry then points at the score section) so that every
// mutation lands on bytes that a reader looks at.
std::vector<std::uint8_t> without_uninterpreted(const gamegen::player_game& g) {
  std::vector<std::uint8_t> b = gamegen::encode_result_file(g);
  const gamegen::result_layout l = gamegen::layout_of(g);
  const auto at =
      b.begin() + static_cast<std::ptrdiff_t>(l.offset[plexrank::kUninterpretedSection]);
  b.erase(at, at + static_cast<std::ptrdiff_t>(plexrank::kUninterpretedSize));
  for (std::size_t k : {std::size_t{plexrank::kScoreSection}, std::size_t{7}}) {
    const std::uint32_t pos =
        static_cast<std::uint32_t>(l.offset[k] - plexrank::kUninterpretedSize + 1);
    for (int i = 0; i < 4; ++i)
      b[4 * k + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(pos >> (8 * i));
  }
  return b;
}

void put16(std::vector<std::uint8_t>* b, std::size_t v) {
  b->push_back(static_cast<std::uint8_t>(v & 0xFF));
  b->push_back(static_cast<std::uint8_t>(v >> 8));
}

// One file of a whole-run seed: its bytes, and how many more bytes it
// grows by, repeating its last `period` bytes.
struct packed_file {
  std::vector<std::uint8_t> bytes;
  bool present = true;
  std::size_t grown = 0, period = 0;
};

// A whole-run input (fuzz/whole_run.h): the flags, the eighteen files and,
// when given, the failures block.
std::vector<std::uint8_t> pack_game(std::uint8_t flags, const std::vector<packed_file>& files,
                                    const std::vector<std::uint8_t>& failures = {}) {
  std::vector<std::uint8_t> packed = {flags};
  for (const packed_file& f : files) {
    leb128::write(&packed, f.present ? f.bytes.size() + 1 : 0);
    if (!f.present) continue;
    leb128::write(&packed, f.grown);
    if (f.grown != 0) leb128::write(&packed, f.period);
  }
  packed.insert(packed.end(), failures.begin(), failures.end());
  for (const packed_file& f : files) packed.insert(packed.end(), f.bytes.begin(), f.bytes.end());
  return packed;
}

// A result file whose ships section, moved to its end, holds `count` ships
// of which only the first is stored: the rest grow from it.
packed_file grown_ships(std::vector<std::uint8_t> file, std::size_t count) {
  const std::size_t at = file.size();
  const auto pos = static_cast<std::uint32_t>(at + 1);
  for (int i = 0; i < 4; ++i) {
    file[4 * plexrank::kShipsSection + static_cast<std::size_t>(i)] =
        static_cast<std::uint8_t>(pos >> (8 * i));
  }
  const std::vector<std::uint8_t> ship(
      file.begin() + plexrank::kHeaderSize + plexrank::kCountSize,
      file.begin() + plexrank::kHeaderSize + plexrank::kCountSize + plexrank::kShipSize);
  put16(&file, count);
  file.insert(file.end(), ship.begin(), ship.end());
  return {file, true, (count - 1) * plexrank::kShipSize, plexrank::kShipSize};
}

// The history that the program's own runs record over `turns` turns.
std::string recorded_history(std::uint64_t seed, int turns) {
  gamegen::memory_game game;
  game.add_turns(seed, turns);
  std::FILE* quiet = std::fopen("/dev/null", "w");
  for (int t = 1; t <= turns; ++t) {
    char dir[16];
    std::snprintf(dir, sizeof dir, "turn%02d", t);
    const char* argv[] = {"plexrank", "--history=h.csv", dir};
    plexrank::run(3, argv, quiet, quiet, game);
  }
  std::fclose(quiet);
  const std::string* text = game.written("h.csv");
  return text != nullptr ? *text : std::string();
}

// A history_fuzzer input: the turn of `rows` (one day's, in rank order)
// recorded as day `day`, then `text`.
std::vector<std::uint8_t> history_seed(const std::vector<plexrank::history_row>& rows,
                                       std::int16_t day, const std::string& text) {
  std::vector<std::uint8_t> turn;
  leb128::write_signed(&turn, day);
  unsigned mask = 0;
  for (const auto& r : rows) mask |= (r.read ? 1u : 0u) << (r.player - 1);
  if (day % 2 != 0) mask |= 0x8000;  // the page, for some seeds
  put16(&turn, mask);
  for (std::size_t i = 0; i < plexrank::kEventDateSize; ++i) {
    turn.push_back(rows.empty() || i >= rows[0].event_date.size()
                       ? 0
                       : static_cast<std::uint8_t>(rows[0].event_date[i]));
  }
  for (int player = 1; player <= static_cast<int>(plexrank::kPlayers); ++player) {
    const auto r = std::find_if(rows.begin(), rows.end(),
                                [&](const plexrank::history_row& h) { return h.player == player; });
    const plexrank::history_row row = r != rows.end() ? *r : plexrank::history_row{};
    const std::string name = row.name.substr(0, 29);
    turn.push_back(static_cast<std::uint8_t>(name.size()));
    turn.insert(turn.end(), name.begin(), name.end());
    plexrank::for_each_row_field([&](const auto& f) {  // as history_fuzzer reads them
      using field = std::remove_cvref_t<decltype(f)>;
      if constexpr (!std::is_null_pointer_v<decltype(field::source)>) {
        leb128::write_signed(&turn, row.*field::member);
      }
    });
  }
  std::vector<std::uint8_t> seed;
  put16(&seed, turn.size());
  seed.insert(seed.end(), turn.begin(), turn.end());
  seed.insert(seed.end(), text.begin(), text.end());
  return seed;
}

// soft_extended_fuzzer's steps (see there): a term of a field and weights,
// added to the running value, as a record's terms are.
struct steps {
  std::vector<std::uint8_t> bytes;
  void field(std::int32_t v) {  // starts a term
    bytes.push_back(0x40);
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  void weight(std::uint8_t index) { bytes.insert(bytes.end(), {0x71, index}); }
  void half() { bytes.push_back(0xA1); }  // times the stock factor
  void add() { bytes.push_back(0xA4); }
  void damage(std::uint8_t percent) { bytes.insert(bytes.end(), {0x05, percent, 0}); }
};

// The soft_extended seeds: a planet's terms, a damaged ship's, and a
// starbase's stored components, from the seed's generated player.
std::vector<std::vector<std::uint8_t>> arithmetic_seeds(std::uint64_t seed,
                                                        const gamegen::reference_files& refs) {
  const gamegen::player_game g = gamegen::generate_player(seed, 1, gamegen::game_size::demo, refs);
  steps planet, ship, starbase;
  const plexrank::planet& p = g.planets.at(0);
  for (const std::int32_t v : {p.neutronium_mined, p.tritium_mined, p.supplies, p.credits}) {
    planet.field(v);
    planet.weight(static_cast<std::uint8_t>(v & 0xF));
    planet.weight(7);
    planet.add();
  }
  const plexrank::ship& s = g.ships.at(0);
  for (const std::int16_t v : {s.neutronium, s.tritium, s.duranium, s.credits}) {
    ship.field(v);
    ship.weight(static_cast<std::uint8_t>(v & 0xF));
    ship.half();
    ship.add();
  }
  ship.damage(static_cast<std::uint8_t>(s.damage));
  const plexrank::starbase& b = g.starbases.at(0);
  for (std::size_t i = 0; i < b.engine.size(); ++i) {
    starbase.field(refs.engines.at(i).cost);
    starbase.weight(0);
    starbase.half();
    starbase.bytes.push_back(0x01);  // times the stored count
    starbase.bytes.push_back(static_cast<std::uint8_t>(b.engine[i]));
    starbase.bytes.push_back(static_cast<std::uint8_t>(b.engine[i] >> 8));
    starbase.add();
  }
  return {planet.bytes, ship.bytes, starbase.bytes};
}

// The positions of the reference files whose bytes seed the loaders.
constexpr std::size_t kHullFile = whole_run::reference_index("hull");
constexpr std::size_t kRaceFile = whole_run::reference_index("race");

// A game's files: the reference files, then player 1's to player 11's.
constexpr std::size_t player(int n) {
  return plexrank::kReferenceFiles.size() + static_cast<std::size_t>(n - 1);
}

// The posix_faults seeds (see posix_faults_fuzzer.cc): a clean run of each
// game over each state of its outputs, then one fault of each kind of call,
// the layouts and the ways of failing taken in turn.
void write_fault_seeds(const std::string& dir, std::string* err) {
  constexpr std::array<const char*, 9> kKinds = {
      "open", "read", "pwrite", "rename", "fdatasync", "fsync-dir", "unlink", "ftruncate", "fstat"};
  for (std::uint8_t game = 0; game < 3; ++game) {
    for (std::uint8_t before = 0; before < 3; ++before) {
      const std::vector<std::uint8_t> clean = {static_cast<std::uint8_t>(game | before << 2),
                                               static_cast<std::uint8_t>(before == 1 ? 1 : 0)};
      gamegen::write_file(
          dir + "/posix_faults/clean" + std::to_string(game) + std::to_string(before), clean, err);
    }
  }
  // Layouts: a hard link to the history, the history a symbolic link, a
  // hard link to the page and the bulletin, no unnamed temporaries.
  constexpr std::array<std::uint8_t, 5> kLayouts = {0x01, 0x04, 0x82, 0x40, 0x00};
  for (std::uint8_t kind = 0; kind < kKinds.size(); ++kind) {
    const std::vector<std::uint8_t> seed = {
        static_cast<std::uint8_t>(kind % 3 | 1 << 2), kLayouts[kind % kLayouts.size()], kind,
        static_cast<std::uint8_t>(kind % 4), static_cast<std::uint8_t>(kind % 8)};
    gamegen::write_file(dir + "/posix_faults/" + kKinds[kind], seed, err);
  }
}

// A loader seed is named after its reference file and the seed: hullspec1.dat.
std::string loader_seed_name(std::size_t reference, const std::string& seed) {
  std::string name = plexrank::kReferenceFiles[reference].name;
  return name.insert(name.find('.'), seed);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string dir = argv[1];
  for (const char* sub : {"", "/result_file", "/loaders", "/run", "/jobs", "/soft_extended",
                          "/history", "/posix_faults"}) {
    mkdir((dir + sub).c_str(), 0777);
  }
  std::string err;
  for (std::uint64_t seed = 1; seed <= 3; ++seed) {
    gamegen::reference_files refs = gamegen::generate_reference_files(seed);
    refs.hulls.resize(12);  // enough for the seeds' ships to name real hulls
    if (seed == 3) {
      // Names holding each byte that breaks a line, which the bulletin
      // writes as a space.
      for (std::size_t i = 0; i < 4; ++i) refs.races[i].name[3] = "\n\v\f\r"[i];
    }
    const std::string s = std::to_string(seed);
    const auto references = gamegen::encode_reference_files(refs);
    std::vector<std::vector<std::uint8_t>> files(references.begin(), references.end());
    for (int n = 1; n <= 11; ++n)
      files.push_back(without_uninterpreted(small_player(seed, n, refs)));
    if (!gamegen::write_file(dir + "/result_file/player" + s + ".rst", files[player(1)], &err)) {
      break;
    }
    for (const std::size_t r : {kHullFile, kRaceFile}) {
      gamegen::write_file(dir + "/loaders/" + loader_seed_name(r, s), files[r], &err);
    }
    // Run flags: each seed sets others (see whole_run.h); the whole-run
    // targets start from the same games.
    std::vector<packed_file> game;
    for (const auto& f : files) game.push_back({f});
    const std::string history = recorded_history(seed, 3);
    game.push_back({std::vector<std::uint8_t>(history.begin(), history.end())});
    game.push_back({{}, false});  // no page yet
    const auto flags = static_cast<std::uint8_t>(seed == 1 ? 0 : seed == 2 ? 3 : 1);
    std::vector<std::vector<std::uint8_t>> games = {pack_game(flags, game)};
    // Player 5's file padded to a mebibyte: a game whose jobs the program
    // chooses starts its threads.
    std::vector<packed_file> large = game;
    large[player(5)].grown = std::size_t{1} << 20;
    large[player(5)].period = 1;
    games.push_back(pack_game(flags, large));
    // Player 5's ships span two pieces.
    std::vector<packed_file> pieces = game;
    pieces[player(5)] =
        grown_ships(files[player(5)], plexrank::kPieceBytes / plexrank::kShipSize + 10);
    games.push_back(pack_game(flags, pieces));
    // The history, the page and the JSON asked for, the history there.
    games.push_back(pack_game(static_cast<std::uint8_t>(flags | 0x1C), game));
    // Failures: at most three input files open at once, the first thread
    // start failing; player 3's file failing from its byte 200 (EIO),
    // player 4's cut 100 bytes short of its size, and the JSON not
    // written (ENOSPC).
    std::vector<std::uint8_t> failures;
    leb128::write(&failures, 4);
    leb128::write(&failures, 1);
    leb128::write(&failures, 3);
    for (const auto& [target, kind, v, error] :
         {std::array<std::size_t, 4>{player(3), 0, 200, 0}, {player(4), 1, 100, 0}, {1, 5, 0, 1}}) {
      failures.push_back(static_cast<std::uint8_t>(target));
      failures.push_back(static_cast<std::uint8_t>(kind));
      leb128::write(&failures, v);
      failures.push_back(static_cast<std::uint8_t>(error));
    }
    games.push_back(pack_game(static_cast<std::uint8_t>(flags | 0x3C), pieces, failures));
    for (std::size_t k = 0; k < games.size(); ++k) {
      const std::string name = "/game" + s + (k == 0 ? "" : "-" + std::to_string(k));
      gamegen::write_file(dir + "/run" + name, games[k], &err);
      gamegen::write_file(dir + "/jobs" + name, games[k], &err);
    }
    // The history fuzzer: the history's last day recorded again (in
    // place), a day after it, and the first day into the history with LF
    // line ends (rewritten whole).
    const std::vector<plexrank::history_row> rows = plexrank::parse_history(history).rows;
    const std::vector<plexrank::history_row> last(
        rows.end() - std::min<std::ptrdiff_t>(11, std::ssize(rows)), rows.end());
    std::string text = history;
    std::int16_t day = last.empty() ? 1 : last.front().game_day;
    if (seed == 2) ++day;
    if (seed == 3) {
      std::erase(text, '\r');
      day = rows.empty() ? 1 : rows.front().game_day;
    }
    gamegen::write_file(dir + "/history/history" + s, history_seed(last, day, text), &err);
    if (seed == 1) {  // a row of seven thousand fields, which must cost no more than a row
      const std::string wide = history.substr(0, history.find('\n') + 1) + std::string(7000, ',');
      gamegen::write_file(dir + "/history/wide", history_seed(last, day, wide), &err);
    }
    if (seed == 2) {  // as a spreadsheet saves it, and without its last column
      std::string saved = "\xEF\xBB\xBF", fewer;
      for (std::size_t at = 0; at < history.size();) {
        const std::size_t end = history.find('\n', at) + 1;
        std::string line = history.substr(at, end - at);
        fewer += line.substr(0, line.rfind(',')) + "\r\n";
        if (line.ends_with(",true\r\n")) line.replace(line.size() - 6, 4, "TRUE");
        saved += line;
        at = end;
      }
      gamegen::write_file(dir + "/history/saved", history_seed(last, day, saved), &err);
      gamegen::write_file(dir + "/history/fewer", history_seed(last, day, fewer), &err);
    }
    const auto records = arithmetic_seeds(seed, refs);
    for (std::size_t r = 0; r < records.size(); ++r) {
      gamegen::write_file(dir + "/soft_extended/record" + s + std::to_string(r), records[r], &err);
    }
  }
  write_fault_seeds(dir, &err);
  if (!err.empty()) {
    std::fprintf(stderr, "make_seeds: %s\n", err.c_str());
    return 1;
  }
  return 0;
}
