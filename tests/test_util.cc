#include "test_util.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <gtest/gtest.h>

#include "driver/parallel_pass.h"
#include "driver/run.h"
#include "gamegen/game_generator.h"
#include "gamegen/memory_game.h"
#include "system/memory_file_system.h"

namespace plexrank::testing {

opened_result_file::opened_result_file(bytes image)
    : in_(std::move(image)), file_(open_result_file(in_)) {
  read_header(&file_);
}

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
  p.torp_cost = 5;
  p.cost = 8;
  p.tritium = 1;
  p.duranium = 2;
  p.molyibnium = 4;
  return t;
}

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

temp_dir::temp_dir() {
  std::string pattern = std::filesystem::temp_directory_path().string() + "/plexrank-test-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

temp_dir::~temp_dir() {
  std::error_code ec;
  namespace fs = std::filesystem;
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  for (fs::recursive_directory_iterator it(path_, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code entry_ec;
    if (it->symlink_status(entry_ec).type() == fs::file_type::directory) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, entry_ec);
    }
  }
  std::filesystem::remove_all(path_, ec);
}

void write_bytes(const std::string& path, const bytes& data) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  if (!f) throw std::runtime_error("cannot write " + path);
}

bytes read_bytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

std::string read_text(const std::string& path) {
  const bytes b = read_bytes(path);
  return std::string(b.begin(), b.end());
}

bool exists(const std::string& path) {
  return std::filesystem::exists(path);
}

std::vector<std::string> list_dir(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(path)) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

int run_in_child(const std::function<int()>& body, bool unprivileged) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (unprivileged && geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) {
      _exit(kCannotDropPrivileges);
    }
    _exit(body());
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool change_directory(const std::string& path) {
  if (chdir(path.c_str()) == 0) return true;
  if (errno != ENAMETOOLONG || (path.front() == '/' && chdir("/") != 0)) return false;
  for (std::size_t at = 0; at < path.size();) {
    const std::size_t end = std::min(path.find('/', at), path.size());
    if (end > at && chdir(path.substr(at, end - at).c_str()) != 0) return false;
    at = end + 1;
  }
  return true;
}

output_text capture_output(const std::function<void(std::FILE* out, std::FILE* err)>& body) {
  char* out_text = nullptr;
  char* err_text = nullptr;
  std::size_t out_size = 0, err_size = 0;
  std::FILE* out = open_memstream(&out_text, &out_size);
  std::FILE* err = open_memstream(&err_text, &err_size);
  body(out, err);
  std::fclose(out);
  std::fclose(err);
  output_text text{out_text, err_text};
  std::free(out_text);
  std::free(err_text);
  return text;
}

memory_run run_in_memory(gamegen::memory_game* game, std::vector<const char*> args) {
  const std::vector<std::string> jobs = with_test_jobs({});
  for (const std::string& j : jobs) args.insert(args.begin(), j.c_str());
  args.insert(args.begin(), "plexrank");
  memory_run r;
  const output_text text = capture_output([&](std::FILE* out, std::FILE* err) {
    r.status = run(static_cast<int>(args.size()), args.data(), out, err, *game);
  });
  r.out = text.out;
  r.err = text.err;
  return r;
}

void expect_parallel_pass_agrees(const bytes& image, const component_tables& tables,
                                 const score& want) {
  const char* jobs = std::getenv("PLEXRANK_TEST_JOBS");
  if (jobs == nullptr || std::atoi(jobs) < 1) return;
  memory_file_system one_file;
  one_file.add("player1.rst", image);
  pass_result pass;
  capture_output([&](std::FILE* out, std::FILE* err) {
    pass = process_in_parallel(one_file, game_dir(), tables, static_cast<unsigned>(std::atoi(jobs)),
                               out, err);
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

std::vector<std::string> with_test_jobs(std::vector<std::string> args) {
  if (const char* jobs = std::getenv("PLEXRANK_TEST_JOBS"); jobs != nullptr && *jobs != '\0') {
    args.insert(args.begin(), std::string("--jobs=") + jobs);
  }
  return args;
}

std::vector<std::string> plexrank_command(const std::vector<std::string>& args) {
  std::vector<std::string> command;
  if (*PLEXRANK_EMULATOR != 0) command.push_back(PLEXRANK_EMULATOR);
  command.push_back(PLEXRANK_BINARY);
  command.insert(command.end(), args.begin(), args.end());
  return command;
}

run_result run_plexrank(const std::string& cwd, const std::vector<std::string>& given_args,
                        long file_size_limit, int open_files_limit, long data_limit) {
  const std::vector<std::string> args = with_test_jobs(given_args);
  temp_dir capture;
  const std::string out_path = capture / "out", err_path = capture / "err";
  const pid_t pid = fork();
  if (pid == 0) {
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || err < 0 || !change_directory(cwd)) _exit(127);
    dup2(out, 1);
    dup2(err, 2);
    close(out);
    close(err);
    if (open_files_limit > 0) {
      // Descriptors the test process left open do not count against it.
      for (int fd = 3; fd < 1024; ++fd) close(fd);
      const rlimit limit{static_cast<rlim_t>(open_files_limit),
                         static_cast<rlim_t>(open_files_limit)};
      setrlimit(RLIMIT_NOFILE, &limit);
    }
    if (file_size_limit > 0) {
      signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{static_cast<rlim_t>(file_size_limit),
                         static_cast<rlim_t>(file_size_limit)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (data_limit > 0) {
      const rlimit limit{static_cast<rlim_t>(data_limit), static_cast<rlim_t>(data_limit)};
      setrlimit(RLIMIT_DATA, &limit);
    }
    std::vector<std::string> command = plexrank_command(args);
    std::vector<char*> argv;
    for (auto& a : command) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  run_result r;
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = read_text(out_path);
  r.err = read_text(err_path);
  return r;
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

void put16(bytes* b, std::size_t offset, std::int16_t v) {
  const auto u = static_cast<std::uint16_t>(v);
  (*b)[offset] = static_cast<std::uint8_t>(u & 0xFF);
  (*b)[offset + 1] = static_cast<std::uint8_t>(u >> 8);
}

void put32(bytes* b, std::size_t offset, std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  for (int i = 0; i < 4; ++i)
    (*b)[offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(u >> (8 * i));
}

}  // namespace plexrank::testing
