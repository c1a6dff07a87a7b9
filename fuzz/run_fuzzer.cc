// A whole run over a game made of the fuzzer's bytes.
//
// Input: one byte of run flags, sixteen little-endian 16-bit lengths, then
// the files one after another in the order hullspec.dat, beamspec.dat,
// engspec.dat, torpspec.dat, race.nm, player1.rst ... player11.rst. A
// length of 0xFFFF means the file is missing; a length beyond what is left
// takes the rest. So table sizes, names, dates, sections and missing files
// are attacked together, through the program's own run.
//
// Flags: bit 0 runs the game twice, with --jobs=1 and then with --jobs=3
// (otherwise once, with the number of jobs left to the program); bit 1 adds
// --breakdown. The other bits are ignored. (--json is left out: its
// formatting costs more than the rest of a run.)
//
// Checks: the exit status is 0 or 1; 0 exactly when every reference file is
// there, and then a bulletin was written with its twenty CR LF lines (when
// no name or date byte is itself a line end), and nothing else; stdout
// holds only the program's own message lines.
// With bit 0, the run on three threads gives the same exit status, stdout,
// stderr and written files, byte for byte, as the sequential one.
//
// The files are served straight from the input's bytes, and what the run
// prints and writes is kept in buffers that live for the whole fuzzing run,
// so that an execution costs little beyond the run itself.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "driver/run.h"

namespace {

using namespace plexrank;

void check(bool ok) {
  if (!ok) std::abort();
}

constexpr std::size_t kFiles = 16;
constexpr std::size_t kHeader = 1 + 2 * kFiles;
constexpr std::string_view kCwd = "/game";
constexpr std::string_view kResults = "/game/g/";

constexpr std::array<std::string_view, kFiles> kNames = {
    "hullspec.dat", "beamspec.dat", "engspec.dat",  "torpspec.dat", "race.nm",     "player1.rst",
    "player2.rst",  "player3.rst",  "player4.rst",  "player5.rst",  "player6.rst", "player7.rst",
    "player8.rst",  "player9.rst",  "player10.rst", "player11.rst"};
constexpr std::array<std::string_view, 1> kOutputs = {"plexrank.blt"};

// The game of the current input: each file's bytes, or none for a missing
// one; and what the run wrote.
struct game {
  std::array<std::span<const std::uint8_t>, kFiles> file;
  std::array<bool, kFiles> present{};
  std::array<std::string, kOutputs.size()> written;
  std::array<bool, kOutputs.size()> wrote{};
};

game the_game;

// Reference files open in the current directory, result files in the game
// directory; the bulletin is written there.
class game_file_system final : public file_system {
 public:
  std::string current_directory() override { return std::string(kCwd); }
  game_dir open_game_dir(std::string_view, const std::string&) override {
    return game_dir(std::string(kResults), nullptr);
  }
  opened_file open_input(const game_dir& dir, std::string_view name) override {
    const bool in_game = dir.prefix() == kResults;
    check(in_game || dir.prefix().empty());
    for (std::size_t i = in_game ? 5 : 0; i < (in_game ? kFiles : 5); ++i) {
      if (name == kNames[i]) {
        if (!the_game.present[i]) return {};
        return {std::make_unique<memory_file>(the_game.file[i]), open_status::ok};
      }
    }
    return {};
  }
  std::int64_t files_size(const game_dir& dir, std::span<const std::string>) override {
    check(dir.prefix() == kResults);
    std::int64_t bytes = 0;
    for (std::size_t i = 5; i < kFiles; ++i) {
      if (the_game.present[i]) bytes += static_cast<std::int64_t>(the_game.file[i].size());
    }
    return bytes;
  }
  write_result replace_file(const game_dir& dir, std::string_view name,
                            std::string_view contents) override {
    check(dir.prefix() == kResults);
    const auto at = std::find(kOutputs.begin(), kOutputs.end(), name);
    check(at != kOutputs.end());
    const auto i = static_cast<std::size_t>(at - kOutputs.begin());
    the_game.written[i].assign(contents);
    the_game.wrote[i] = true;
    return {};
  }
  // Neither the history nor the page is asked for.
  whole_file_result read_file(const game_dir&, std::string_view, std::string*) override {
    check(false);
    return {whole_file_status::missing, {}};
  }
  std::unique_ptr<held_lock> lock_directory_of(const game_dir&, std::string_view) override {
    check(false);
    return nullptr;
  }
};

game_file_system the_file_system;

// Captures what a run prints, in a buffer kept for the whole fuzzing run.
class capture {
 public:
  capture() : f_(fmemopen(text_.data(), text_.size(), "w")) { check(f_ != nullptr); }
  std::FILE* start() {
    std::rewind(f_);
    return f_;
  }
  // What was printed since start(); it must have fitted in the buffer.
  std::string_view text() {
    std::fflush(f_);
    const long n = std::ftell(f_);
    check(n >= 0 && static_cast<std::size_t>(n) + 1 < text_.size());
    return {text_.data(), static_cast<std::size_t>(n)};
  }

 private:
  std::array<char, 1 << 20> text_{};  // far more than eleven files' messages
  std::FILE* f_;
};

capture out_capture, err_capture;

struct outcome {
  int status = 0;
  std::string out, err;
  std::array<std::string, kOutputs.size()> written;
  std::array<bool, kOutputs.size()> wrote{};
  bool operator==(const outcome&) const = default;
};

int run_game(const char* jobs, bool breakdown) {
  std::vector<const char*> argv = {"plexrank"};
  if (jobs != nullptr) argv.push_back(jobs);
  if (breakdown) argv.push_back("--breakdown");
  argv.push_back("g");
  the_game.wrote = {};
  return run(static_cast<int>(argv.size()), argv.data(), out_capture.start(), err_capture.start(),
             the_file_system);
}

outcome kept(int status) {
  return {status, std::string(out_capture.text()), std::string(err_capture.text()),
          the_game.written, the_game.wrote};
}

bool has_line_end(std::span<const std::uint8_t> b) {
  return std::find(b.begin(), b.end(), '\r') != b.end() ||
         std::find(b.begin(), b.end(), '\n') != b.end();
}

bool allowed_line(std::string_view line) {
  return line.empty() || line == "Plexrank v1.2" || line == "error" ||
         line.starts_with("ERROR: Cannot open the result file /game/g/player");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kHeader) return 0;
  const std::uint8_t flags = data[0];
  const bool twice = (flags & 1) != 0, breakdown = (flags & 2) != 0;
  std::size_t at = kHeader;
  bool references = true, line_ends = false;
  for (std::size_t i = 0; i < kFiles; ++i) {
    const std::size_t length = data[1 + 2 * i] | (static_cast<std::size_t>(data[2 + 2 * i]) << 8);
    the_game.present[i] = length != 0xFFFF;
    if (!the_game.present[i]) {
      references = references && i >= 5;
      the_game.file[i] = {};
      continue;
    }
    const std::size_t n = std::min(length, size - at);
    the_game.file[i] = std::span<const std::uint8_t>(data + at, n);
    at += n;
    line_ends = line_ends || (i >= 4 && has_line_end(the_game.file[i]));
  }

  const int status = run_game(twice ? "--jobs=1" : nullptr, breakdown);
  if (twice) {
    const outcome sequential = kept(status);
    check(kept(run_game("--jobs=3", breakdown)) == sequential);
  }

  check(status == (references ? 0 : 1));
  check(the_game.wrote[0] == references);
  const std::string& bulletin = the_game.written[0];
  if (references && !line_ends) {
    std::size_t lines = 0;
    for (std::size_t p = 0; (p = bulletin.find("\r\n", p)) != std::string::npos; p += 2) ++lines;
    check(lines == 20 && bulletin.ends_with("\r\n"));
    check(bulletin.find('\n') == bulletin.find("\r\n") + 1);
  }
  if (references) {
    const std::string_view text = out_capture.text();
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
      check(allowed_line(text.substr(start, end - start)));
    }
  }
  return 0;
}
