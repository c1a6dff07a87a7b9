// The parts of the fixtures that every system shares; test_util_posix.cc
// and test_util_win32.cc hold the rest.
#include "test_util.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <gtest/gtest.h>

#include "driver/read_game.h"
#include "driver/run.h"
#include "gamegen/game_generator.h"
#include "gamegen/memory_game.h"
#include "system/memory_file_system.h"
#include "system/utf8_path.h"

namespace plexrank::testing {

// The file is opened on in_, so in_ has to be declared before file_ in the class: members are
// initialised in the order of their declaration, whatever order is written here.
opened_result_file::opened_result_file(bytes image)
    : in_(std::move(image)), file_(open_result_file(in_)) {
  read_header(&file_);
}

// Only entry 0 of each table is filled, the one that type number 1 selects in example_ship().
component_tables example_tables() {
  component_tables t;
  hullspec& h = t.my_hull[0];
  h.cost = 120;
  h.tritium = 10;
  h.duranium = 30;
  h.molyibnium = 20;
  h.engines = 2;
  engspec& e = t.my_engine[0];
  e.cost = 30;
  e.tritium = 3;
  e.duranium = 7;
  e.molyibnium = 11;
  beamspec& b = t.my_beam[0];
  b.cost = 12;
  b.tritium = 1;
  b.duranium = 4;
  b.molyibnium = 2;
  torpspec& p = t.my_torp[0];
  // The price of one torpedo and that of its launcher differ on purpose in the result: 5 against 8
  // shows when one is taken for the other.
  p.torp_cost = 5;
  p.cost = 8;
  p.tritium = 1;
  p.duranium = 2;
  p.molyibnium = 4;
  return t;
}

// Fields not named here are zero. The worked value holds for these numbers together with
// example_tables(), so a change to either means working it out again.
ship example_ship() {
  ship s{};
  s.ship_type = 1;
  s.engine_type = 1;
  s.beam_type = 1;
  s.no_beams = 3;
  s.torp_type = 1;
  s.torp_launchers = 2;
  s.fighters_torps = 20;
  s.neutronium = 100;
  s.tritium = 50;
  s.duranium = 40;
  s.molyibnium = 30;
  s.supplies = 60;
  s.credits = 500;
  return s;
}

planet example_planet() {
  planet p{};
  p.empire = 3;
  p.mines = 120;
  p.factories = 100;
  p.defense = 50;
  p.neutronium_mined = 400;
  p.tritium_mined = 300;
  p.duranium_mined = 200;
  p.molyibnium_mined = 100;
  p.supplies = 250;
  p.credits = 1000;
  p.neutronium_ground = 8;
  p.neutronium_density = 40;
  p.tritium_ground = 5;
  p.tritium_density = 10;
  p.duranium_ground = 60;
  p.duranium_density = 75;
  p.molyibnium_ground = 9;
  p.molyibnium_density = 12;
  return p;
}

// No parts are in storage, so the value does not depend on the component tables.
starbase example_starbase() {
  starbase b{};
  b.defense = 100;
  b.fighters = 20;
  b.engine_tech = 5;
  b.hull_tech = 1;
  b.weapon_tech = 3;
  b.torpedo_tech = 1;
  return b;
}

void write_bytes(const std::string& path, const bytes& data) {
  std::ofstream f(utf8_path(path), std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  // One check covers both steps: a stream that failed to open is already in a failed state, and
  // the write then does nothing.
  if (!f) throw std::runtime_error("cannot write " + path);
}

// A file that cannot be opened reads as empty; exists() tells the two cases apart.
bytes read_bytes(const std::string& path) {
  std::ifstream f(utf8_path(path), std::ios::binary);
  return bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

std::string read_text(const std::string& path) {
  const bytes b = read_bytes(path);
  return std::string(b.begin(), b.end());
}

bool exists(const std::string& path) {
  return std::filesystem::exists(utf8_path(path));
}

std::vector<std::string> list_dir(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(utf8_path(path))) {
    names.push_back(utf8_string(e.path().filename()));
  }
  // The order in which a directory is iterated is unspecified, so the names are sorted to let
  // tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

// Makes one level only: the parent must exist. A directory that is already there is no error.
void make_directory(const std::string& path) {
  std::filesystem::create_directory(utf8_path(path));
}

std::string shown(std::string path) {
#ifdef _WIN32
  std::replace(path.begin(), path.end(), '/', '\\');
#endif
  return path;
}

memory_run run_in_memory(gamegen::memory_game* game, std::vector<const char*> args) {
  // args will hold pointers into these strings, so jobs has to live until the run is over.
  const std::vector<std::string> jobs = with_test_jobs({});
  for (const std::string& j : jobs) args.insert(args.begin(), j.c_str());
  // Inserted last so that it ends up first, as argv[0]; with 4 test jobs the list begins plexrank,
  // --jobs=4.
  args.insert(args.begin(), "plexrank");
  memory_run r;
  const output_text text = capture_output([&](std::FILE* out, std::FILE* err) {
    r.status = run(static_cast<int>(args.size()), args.data(), out, err, *game);
  });
  r.out = text.out;
  r.err = text.err;
  return r;
}

void add_mixed_turn(gamegen::memory_game* game, const std::string& dir,
                    const std::function<int(int)>& turn_of) {
  // Generated once and shared, so that all the players' files rest on the same reference data.
  const gamegen::reference_files refs = gamegen::generate_reference_files(1);
  for (int n = 1; n <= 11; ++n) {
    if (const int turn = turn_of(n); turn != 0) {
      game->add(game->cwd() + "/" + dir + "/player" + std::to_string(n) + ".rst",
                gamegen::encode_result_file(gamegen::generate_turn(1, n, turn, refs)));
    }
  }
}

void expect_parallel_pass_agrees(const bytes& image, const component_tables& tables,
                                 const score& want) {
  const char* jobs = std::getenv("PLEXRANK_TEST_JOBS");
  // Without the variable the check passes silently. Text that is no number counts as 0 here and
  // skips it too.
  if (jobs == nullptr || std::atoi(jobs) < 1) return;
  memory_file_system one_file;
  // The name makes this player 1, whose entry is read from pass.player[0] below.
  one_file.add("player1.rst", image);
  pass_result pass;
  capture_output([&](std::FILE* out, std::FILE* err) {
    pass =
        read_game(one_file, game_dir(), tables, static_cast<unsigned>(std::atoi(jobs)), out, err);
  });
  const score& got = pass.player[0];
  EXPECT_EQ(got.ship_score, want.ship_score);
  EXPECT_EQ(got.planet_score, want.planet_score);
  EXPECT_EQ(got.starbase_score, want.starbase_score);
  EXPECT_EQ(got.no_capital_ships, want.no_capital_ships);
  EXPECT_EQ(got.no_freighters, want.no_freighters);
  EXPECT_EQ(got.no_planets, want.no_planets);
  EXPECT_EQ(got.no_starbases, want.no_starbases);
}

// An unset or empty variable leaves the arguments as they are.
std::vector<std::string> with_test_jobs(std::vector<std::string> args) {
  if (const char* jobs = std::getenv("PLEXRANK_TEST_JOBS"); jobs != nullptr && *jobs != '\0') {
    args.insert(args.begin(), std::string("--jobs=") + jobs);
  }
  return args;
}

std::vector<std::string> plexrank_command(const std::vector<std::string>& args,
                                          const std::string& program) {
  std::vector<std::string> command;
  // An empty emulator string adds nothing, so the first element, which is what gets executed, is
  // then the program itself.
  if (*PLEXRANK_EMULATOR != 0) command.push_back(PLEXRANK_EMULATOR);
  command.push_back(program.empty() ? PLEXRANK_BINARY : program);
  command.insert(command.end(), args.begin(), args.end());
  return command;
}

bytes result_file_of(const std::vector<ship>& ships, const std::vector<planet>& planets,
                     const std::vector<starbase>& starbases) {
  gamegen::player_game g;
  g.ships = ships;
  g.planets = planets;
  g.starbases = starbases;
  return gamegen::encode_result_file(g);
}

std::vector<history_row> history_turn(std::int16_t day) {
  std::vector<history_row> rows;
  for (int rank = 1; rank <= 11; ++rank) {
    // Ranks run against the player numbers: on day 100, rank 1 is player 11 with 1200 and rank 11
    // is player 1 with 200.
    const int player = 12 - rank;
    history_row r;
    r.game_day = day;
    r.event_date = "01-02-2027";
    r.rank = rank;
    r.player = player;
    r.name = "Empire " + std::to_string(player);
    r.total_score = 100 * player + day;
    r.ship_score = r.total_score;
    r.read = true;
    rows.push_back(r);
  }
  return rows;
}

// Overwrites two bytes in place, low byte first, so offset + 1 must lie inside the vector: 0x1234
// becomes 34 12, and -1 becomes FF FF.
void put16(bytes* b, std::size_t offset, std::int16_t v) {
  const auto u = static_cast<std::uint16_t>(v);
  (*b)[offset] = static_cast<std::uint8_t>(u & 0xFF);
  (*b)[offset + 1] = static_cast<std::uint8_t>(u >> 8);
}

void put32(bytes* b, std::size_t offset, std::int32_t v) {
  // Shifting the unsigned value keeps the sign out of it: 0x12345678 is stored as 78 56 34 12.
  const auto u = static_cast<std::uint32_t>(v);
  for (int i = 0; i < 4; ++i)
    (*b)[offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(u >> (8 * i));
}

}  // namespace plexrank::testing
