// The game of the whole-run fuzz targets (whole_run.h), held in memory: the
// input files as the input gave and grew them, the failures it chose for
// them and for the outputs, and what a run wrote. the_file_system serves it
// to the program's own run: an input file opened holds one of the handles
// the input allows until it closes, and the first thread starts of a run
// fail while thread_starts_to_fail says so.
#ifndef PLEXRANK_FUZZ_SERVED_GAME_H_
#define PLEXRANK_FUZZ_SERVED_GAME_H_

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "gamedata/reference_files.h"
#include "system/file_system.h"
#include "valuation/score.h"

namespace whole_run {

// The input files: the reference files, then the result files; then the
// history and the page as they stand before the run.
constexpr std::size_t kReferences = plexrank::kReferenceFiles.size();
constexpr std::size_t kInputs = kReferences + plexrank::kPlayers;
constexpr std::size_t kFiles = kInputs + 2;
constexpr std::size_t kHistoryFile = kInputs, kPageFile = kInputs + 1;

constexpr std::array<std::string_view, 4> kOutputs = {"plexrank.blt", "plexrank.json",
                                                      "plexrank-history.csv", "plexrank.html"};
constexpr std::size_t kBulletin = 0, kJson = 1, kHistory = 2, kPage = 3;

// One file of the game: its bytes in the input, grown as the input says,
// and the failures chosen for it.
struct game_file {
  bool present = false;
  std::span<const std::uint8_t> stored;
  std::size_t size = 0;    // the bytes it delivers
  std::size_t period = 1;  // how far back a grown byte repeats
  std::int64_t claimed_extra = 0;
  std::optional<std::int64_t> bad_from;  // reads reaching this byte fail
  bool never_opens = false;
  int error = 0;
};

enum class output_failure { none, read, create, write, lock };

// The game of the current input and what the run wrote.
struct game {
  std::array<game_file, kFiles> file;
  std::array<output_failure, kOutputs.size()> failure{};
  std::array<int, kOutputs.size()> failure_error{};
  std::optional<std::size_t> handle_limit;
  std::array<std::string, kOutputs.size()> written;
  std::array<bool, kOutputs.size()> wrote{};
};

extern game the_game;

// Input files open at once, against the game's handle_limit; read it only
// between runs, when no thread of one can open or close a file.
extern std::size_t handles_open;

// Thread starts fail while this is above 0, each taking one off it.
extern std::atomic<unsigned> thread_starts_to_fail;

// Reference files open in the current directory, "/game", result files in
// the game directory, "/game/g/"; the outputs stand beside the bulletin.
extern plexrank::file_system& the_file_system;

}  // namespace whole_run

#endif  // PLEXRANK_FUZZ_SERVED_GAME_H_
