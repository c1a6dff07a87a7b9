// The harness of the whole-run fuzz targets (run_fuzzer.cc, jobs_fuzzer.cc):
// a game made of the fuzzer's bytes, served to the program's own run by a
// file system whose failures the input chooses (served_game.h).
//
// Input, numbers unsigned LEB128 (7 bits a byte, low first):
//   a byte of run flags: bit 1 adds --breakdown, bit 2 --json, bit 3
//     --history, bit 4 --html, bit 5 says the failures follow; each target
//     says what it does with bit 0;
//   for each file (the reference files in the order of kReferenceFiles,
//     gamedata/reference_files.h; player1.rst ... player11.rst; and beside
//     the bulletin plexrank-history.csv and plexrank.html as they stand
//     before the run) a number n: 0 for a missing file, else the file has n - 1
//     bytes of the input; then, for a file that is there, a number g, and
//     when g is not 0 a number p: the file goes on for g bytes more, each
//     the byte p bytes before it (p from 1 to the file's bytes), so that a
//     few bytes make a file of megabytes whose records repeat: a section
//     spans pieces, and a game of a mebibyte starts the threads. A file
//     grows to at most kMaxFile bytes (the history and the page to
//     kMaxText), a game to kMaxGame;
//   with flag bit 5, the failures: a number h (0: no limit, else at most
//     h - 1 input files are open at once; opening another fails as when
//     the process has no handle left), a number t (the first t thread
//     starts of a run fail), a number k of failures (at most 16), then k
//     times a target byte, a kind byte, a number v and an error byte:
//       kind 0  input file (target mod the number of reference and result
//               files): a read that reaches byte v fails
//       kind 1  input file: its size says v bytes more than it delivers, as
//               a file cut short after it was opened
//       kind 2  input file: it never opens, the process having no handle left
//       kind 3  output (target mod 4: the bulletin, the JSON, the history,
//               the page): reading it fails
//       kind 4  output: it cannot be created
//       kind 5  output: it cannot be written
//       kind 6  output: it cannot be locked
//     (other kinds are none); the error byte chooses the system's error
//     number, or none;
//   then the files' bytes, one after another (a length beyond what is left
//   takes the rest).
//
// Checks of every run: the exit status is 0 or 1; standard output holds
// only the program's own message lines; every line of standard error is one
// whole "plexrank: " message; a bulletin written has its twenty CR LF lines
// (when no name or date byte is itself a line end), and no file is written
// that the run was not asked for; a history written reads back, a page
// written is one, a JSON written is UTF-8. A run that meets no failure and
// writes nothing but the bulletin exits 0 exactly when every reference file
// is there, and then writes the bulletin.
//
// The files are served from the input's bytes, and what the run prints and
// writes is kept in buffers that live for the whole fuzzing run, so that an
// execution costs little beyond the run itself.
#ifndef PLEXRANK_FUZZ_WHOLE_RUN_H_
#define PLEXRANK_FUZZ_WHOLE_RUN_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "gamedata/reference_files.h"

namespace whole_run {

// The position in kReferenceFiles of the file that holds `what`; one that
// no file holds does not compile.
consteval std::size_t reference_index(std::string_view what) {
  for (std::size_t i = 0; i < plexrank::kReferenceFiles.size(); ++i) {
    if (what == plexrank::kReferenceFiles[i].what) return i;
  }
  throw "no reference file holds this";
}

// Ends the fuzzing run, as a failed check, unless ok.
inline void check(bool ok) {
  if (!ok) std::abort();
}

// A file of a mebibyte is enough to start the threads; two such files
// are the most one execution values. A history or a page grows to a
// quarter of one: thousands of rows, read, merged and drawn in half a
// second under the sanitizers.
constexpr std::size_t kMaxFile = (std::size_t{17} << 20) / 16;
constexpr std::size_t kMaxGame = std::size_t{2} << 20;
constexpr std::size_t kMaxText = std::size_t{1} << 18;

// What the input holds beyond its files.
struct input {
  std::uint8_t flags = 0;
  bool breakdown = false, json = false, history = false, html = false;
  bool references = true;  // every reference file is there
  bool failures = false;   // the input chose failures
  unsigned failed_thread_starts = 0;
};

// Serves the input's files to the runs that follow; false when it is too
// short to hold its header.
bool load(const std::uint8_t* data, std::size_t size, input* in);

// Runs the loaded game with `jobs` (an option, or nullptr for none), the
// thread starts failing as the input chose, and returns its exit status.
int run_game(const char* jobs, const input& in);

// Everything the last run printed and wrote, to compare two runs.
struct outcome {
  int status = 0;
  std::string out, err;
  std::array<std::string, 4> written;
  std::array<bool, 4> wrote{};
  bool operator==(const outcome&) const = default;
};
outcome kept(int status);

// The checks of every run, on the last run.
void check_run(int status, const input& in);

}  // namespace whole_run

#endif  // PLEXRANK_FUZZ_WHOLE_RUN_H_
