#include "whole_run.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "driver/run.h"

namespace whole_run {

using namespace plexrank;

void check(bool ok) {
  if (!ok) std::abort();
}

namespace {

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
  write_result replace_file(const game_dir& dir, std::string_view name, std::string_view contents,
                            durability) override {
    check(dir.prefix() == kResults);
    const auto at = std::find(kOutputs.begin(), kOutputs.end(), name);
    check(at != kOutputs.end());
    const auto i = static_cast<std::size_t>(at - kOutputs.begin());
    the_game.written[i].assign(contents);
    the_game.wrote[i] = true;
    return {};
  }
  // Neither the history nor the page is asked for.
  whole_file_result read_file(const game_dir&, std::string_view, read_limit,
                              std::string*) override {
    check(false);
    return {whole_file_status::missing, {}};
  }
  lock_result lock_file(const game_dir&, std::string_view, lock_use) override {
    check(false);
    return {};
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

bool has_line_end(std::span<const std::uint8_t> b) {
  return std::find(b.begin(), b.end(), '\r') != b.end() ||
         std::find(b.begin(), b.end(), '\n') != b.end();
}

bool allowed_line(std::string_view line) {
  return line.empty() || line == "Plexrank v1.2" || line == "error" ||
         line.starts_with("ERROR: Cannot open the result file /game/g/player");
}

}  // namespace

bool load(const std::uint8_t* data, std::size_t size, input* in) {
  if (size < kHeader) return false;
  in->flags = data[0];
  in->breakdown = (in->flags & 2) != 0;
  std::size_t at = kHeader;
  for (std::size_t i = 0; i < kFiles; ++i) {
    const std::size_t length = data[1 + 2 * i] | (static_cast<std::size_t>(data[2 + 2 * i]) << 8);
    the_game.present[i] = length != 0xFFFF;
    if (!the_game.present[i]) {
      in->references = in->references && i >= 5;
      the_game.file[i] = {};
      continue;
    }
    const std::size_t n = std::min(length, size - at);
    the_game.file[i] = std::span<const std::uint8_t>(data + at, n);
    at += n;
    in->line_ends = in->line_ends || (i >= 4 && has_line_end(the_game.file[i]));
  }
  return true;
}

int run_game(const char* jobs, const input& in) {
  std::array<const char*, 4> argv{};
  std::size_t argc = 0;
  argv[argc++] = "plexrank";
  if (jobs != nullptr) argv[argc++] = jobs;
  if (in.breakdown) argv[argc++] = "--breakdown";
  argv[argc++] = "g";
  the_game.wrote = {};
  return run(static_cast<int>(argc), argv.data(), out_capture.start(), err_capture.start(),
             the_file_system);
}

outcome kept(int status) {
  return {status, std::string(out_capture.text()), std::string(err_capture.text()),
          the_game.written[0], the_game.wrote[0]};
}

void check_run(int status, const input& in) {
  check(status == (in.references ? 0 : 1));
  check(the_game.wrote[0] == in.references);
  const std::string& bulletin = the_game.written[0];
  if (in.references && !in.line_ends) {
    std::size_t lines = 0;
    for (std::size_t p = 0; (p = bulletin.find("\r\n", p)) != std::string::npos; p += 2) ++lines;
    check(lines == 20 && bulletin.ends_with("\r\n"));
    check(bulletin.find('\n') == bulletin.find("\r\n") + 1);
  }
  if (in.references) {
    const std::string_view text = out_capture.text();
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
      check(allowed_line(text.substr(start, end - start)));
    }
  }
}

}  // namespace whole_run
