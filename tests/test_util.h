// Fixtures shared by the tests: result file images, temporary directories,
// and running the built program as a child process.
#ifndef PLEXRANK_TESTS_TEST_UTIL_H_
#define PLEXRANK_TESTS_TEST_UTIL_H_

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <span>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "driver/player_file.h"
#include "gamedata/component_tables.h"
#include "gamedata/random_access_file.h"
#include "gamedata/records.h"
#include "gamedata/result_file.h"
#include "report/history.h"
#include "system/errno_text.h"
#include "system/system_calls.h"
#include "valuation/score.h"

namespace gamegen {
class memory_game;
}

namespace plexrank::testing {

using bytes = std::vector<std::uint8_t>;

// A fresh directory, removed with everything in it at the end of the test
// (write-protected directories in it included).
class temp_dir {
 public:
  temp_dir();
  ~temp_dir();
  temp_dir(const temp_dir&) = delete;
  temp_dir& operator=(const temp_dir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Paths are UTF-8 (system/utf8_path.h), and may use "/" on every system.
void write_bytes(const std::string& path, const bytes& data);
bytes read_bytes(const std::string& path);
std::string read_text(const std::string& path);
bool exists(const std::string& path);
std::vector<std::string> list_dir(const std::string& path);
void make_directory(const std::string& path);

// A path as the program's messages name it: every "/" written "\" on
// Windows, as it stands elsewhere.
std::string shown(std::string path);

// The system's device that takes every byte written to it.
extern const char* const kNullDevice;

struct run_result {
  int exit_code = -1;
  std::string out, err;
};

#ifndef _WIN32
// Runs `body` in a forked child and returns its exit status, or 128 + the
// signal that ended it. With `unprivileged`, a child of a root test process
// first becomes the user nobody (user and group 65534, no supplementary
// groups), and ends with kCannotDropPrivileges when it cannot.
constexpr int kCannotDropPrivileges = 125;
int run_in_child(const std::function<int()>& body, bool unprivileged = false);

// A whole run in a forked child, in `dir`, on the program's files making
// `calls`, its standard output and error kept in `dir`/out and `dir`/err;
// its exit status.
int run_in(const std::string& dir, const std::vector<std::string>& args,
           system_calls& calls = native_system_calls());

// chdir, also to a directory whose path is longer than the system allows in
// one call (one component at a time).
bool change_directory(const std::string& path);

// Starts the built plexrank (or a non-empty `program` in its place) in
// `cwd` with `args`, its output discarded, and returns at once: its process
// id, or -1 when it did not start. Then wait_for_exit(pid) gives its exit
// status, or 128 + the signal that ended it (-1 when it cannot be waited
// for).
int start_plexrank(const std::string& cwd, const std::vector<std::string>& args,
                   const std::string& program = "");
int wait_for_exit(int pid);
#endif

// The command line that starts the built plexrank with `args`: the program
// itself, or in a cross build the emulator (PLEXRANK_EMULATOR) running it.
// A non-empty `program` stands for the built one (a copy of it, say).
std::vector<std::string> plexrank_command(const std::vector<std::string>& args,
                                          const std::string& program = "");

#ifndef _WIN32
// A copy of the built plexrank in `dir`, executable by every user: a run as
// another user (nobody) cannot always reach the build tree, which may lie
// in a home directory of mode 0700.
std::string copy_of_plexrank(const std::string& dir);
#endif

// Runs the built plexrank in `cwd` with `args`. A nonzero `file_size_limit`
// caps the size of files it may write (SIGXFSZ ignored, so writes fail); a
// nonzero `open_files_limit` caps its descriptors (as `ulimit -n` does),
// with only standard input, output and error open when it starts; a
// nonzero `data_limit` caps the bytes of memory it may allocate (as
// `ulimit -d` does: the heap and every private mapping, thread stacks
// among them), so that needing more fails the run. Windows has none of
// these limits (kHasProcessLimits): a test that needs one skips there.
#ifdef _WIN32
constexpr bool kHasProcessLimits = false;
#else
constexpr bool kHasProcessLimits = true;
#endif
run_result run_plexrank(const std::string& cwd, const std::vector<std::string>& args,
                        long file_size_limit = 0, int open_files_limit = 0, long data_limit = 0);

#ifdef _WIN32
// Runs the built plexrank in `cwd` with `args` (PLEXRANK_TEST_JOBS not
// applied), its standard output and error on the handles given (HANDLE; a
// null one for none); its exit code, or -1 when it did not start.
int run_plexrank_on(const std::string& cwd, const std::vector<std::string>& args, void* out,
                    void* err);

// Under Wine, this machine's side of a test: the host's path of a Windows
// path (empty when there is none, as when not under Wine), and a host
// program run to its end, found on the host's PATH (`command` is its name,
// then its arguments): its exit code, or -1 when not under Wine or when it
// did not end within a minute.
std::string host_path_of(const std::string& path);
int run_on_host(const std::vector<std::string>& command);
#endif

// Starts a run of the built plexrank in `cwd` for each argument list, every
// one before any is waited for, their output discarded; their exit codes.
// A non-empty `program` runs in place of the built one.
std::vector<int> run_plexrank_at_once(const std::string& cwd,
                                      const std::vector<std::vector<std::string>>& runs,
                                      const std::string& program = "");

// One player's result file read as the pass reads each one (player_file.h):
// opened, then every piece of its valued sections valued, here in file
// order on the calling thread, then finished. When the environment's
// PLEXRANK_TEST_JOBS asks for threads, the image form also has the whole
// pass (read_game) read a game of that one file on that many threads, and
// expects the same entry.
struct file_read {
  score entry;
  score_fields fields;  // the day and the date the file gave
  file_report report;   // what was found of each section

  // What was found of the valued section of `Kind` (ship_section, ...).
  template <typename Kind>
  const section& of() const {
    return report.valued[index_of<Kind>(valued_sections{})];
  }

 private:
  template <typename Kind, typename... Kinds>
  static constexpr std::size_t index_of(std::tuple<Kinds...>) {
    std::size_t i = 0;
    (void)((std::is_same_v<Kind, Kinds> || (++i, false)) || ...);
    return i;
  }
};
file_read read_player_file(const random_access_file& in, const component_tables& tables);
file_read read_player_file(const bytes& image, const component_tables& tables);

// The worked examples of the valuations: tables with hull, engine, beam and
// torpedo 1 filled; a ship built of them worth 3.558452025; a planet of 120
// mines of which 90 count, worth 13.0993156 (owned by player 3); a starbase
// worth 22.828571 beside its fixed part.
component_tables example_tables();
ship example_ship();
planet example_planet();
starbase example_starbase();

// A well-formed result file holding these sections (and empty others).
bytes result_file_of(const std::vector<ship>& ships, const std::vector<planet>& planets,
                     const std::vector<starbase>& starbases);

// A file with one unreadable byte: every read that takes it fails, as a
// bad block on a disk would.
class failing_file final : public random_access_file {
 public:
  failing_file(bytes data, std::int64_t bad) : in_(std::move(data)), bad_(bad) {}
  std::int64_t size() const override { return in_.size(); }
  read_result read_at(std::int64_t offset, std::span<std::uint8_t> out) const override {
    if (offset <= bad_ && bad_ < offset + static_cast<std::int64_t>(out.size())) {
      return {read_status::failed, 0, errno_text(EIO)};
    }
    return in_.read_at(offset, out);
  }

 private:
  memory_file in_;
  std::int64_t bad_;
};

// The arguments with "--jobs=N" put first when the environment's
// PLEXRANK_TEST_JOBS asks every run of the suite to use N threads (the
// thread-sanitizer and many-jobs runs of the suite set it).
std::vector<std::string> with_test_jobs(std::vector<std::string> args);

// What body(out, err) wrote to its two streams, which keep their text in
// memory: a run's standard output and error.
struct output_text {
  std::string out, err;
};
output_text capture_output(const std::function<void(std::FILE* out, std::FILE* err)>& body);

// A whole run of the program's own run() over the game held in memory,
// with "plexrank" and with_test_jobs put before `args`: its exit status and
// what it wrote to its standard output and error.
struct memory_run {
  int status = 0;
  std::string out, err;
};
memory_run run_in_memory(gamegen::memory_game* game, std::vector<const char*> args);

// Fills `dir` (in the game's current directory) with player n's result
// file of turn turn_of(n) of seed 1's game, or with none where that is 0.
void add_mixed_turn(gamegen::memory_game* game, const std::string& dir,
                    const std::function<int(int)>& turn_of);

// A turn of the score history, eleven players read on `day`: player p has
// the total (and ship score) 100 * p + day, so the ranks fall with the
// player number; every name is "Empire p", every date 01-02-2027.
std::vector<history_row> history_turn(std::int16_t day);

// A history of `days` such turns, from day 100 on.
std::string history_of(int days);

// Rows of text of at least `size` bytes, each starting with `mark`, so
// that a torn file shows where its halves meet.
std::string rows_of(char mark, std::size_t size);

// Little-endian builders for hand-made records.
void put16(bytes* b, std::size_t offset, std::int16_t v);
void put32(bytes* b, std::size_t offset, std::int32_t v);

}  // namespace plexrank::testing

#endif  // PLEXRANK_TESTS_TEST_UTIL_H_
