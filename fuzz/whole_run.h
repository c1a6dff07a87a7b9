// The harness of the whole-run fuzz targets (run_fuzzer.cc, jobs_fuzzer.cc):
// a game made of the fuzzer's bytes, served to the program's own run.
//
// Input: one byte of run flags, sixteen little-endian 16-bit lengths, then
// the files one after another in the order hullspec.dat, beamspec.dat,
// engspec.dat, torpspec.dat, race.nm, player1.rst ... player11.rst. A
// length of 0xFFFF means the file is missing; a length beyond what is left
// takes the rest. So table sizes, names, dates, sections and missing files
// are attacked together. Flag bit 1 adds --breakdown; each target says what
// it does with bit 0; the other bits are ignored. (--json is left out: its
// formatting costs more than the rest of a run.)
//
// Checks of every run: the exit status is 0 or 1; 0 exactly when every
// reference file is there, and then a bulletin was written with its twenty
// CR LF lines (when no name or date byte is itself a line end), and nothing
// else; stdout holds only the program's own message lines.
//
// The files are served straight from the input's bytes, and what the run
// prints and writes is kept in buffers that live for the whole fuzzing run,
// so that an execution costs little beyond the run itself.
#ifndef PLEXRANK_FUZZ_WHOLE_RUN_H_
#define PLEXRANK_FUZZ_WHOLE_RUN_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace whole_run {

void check(bool ok);

// What the input holds beyond its files.
struct input {
  std::uint8_t flags = 0;
  bool breakdown = false;
  bool references = true;  // every reference file is there
  bool line_ends = false;  // a name or a result file holds a CR or an LF
};

// Serves the input's files to the runs that follow; false when it is too
// short to hold its lengths.
bool load(const std::uint8_t* data, std::size_t size, input* in);

// Runs the loaded game with `jobs` (an option, or nullptr for none) and
// returns its exit status.
int run_game(const char* jobs, const input& in);

// Everything the last run printed and wrote, to compare two runs.
struct outcome {
  int status = 0;
  std::string out, err, bulletin;
  bool wrote = false;
  bool operator==(const outcome&) const = default;
};
outcome kept(int status);

// The checks of every run, on the last run.
void check_run(int status, const input& in);

}  // namespace whole_run

#endif  // PLEXRANK_FUZZ_WHOLE_RUN_H_
