// gamegen: writes a synthetic game.
//
//   gamegen [--seed N] [--size demo|large|precision] [--results SUBDIR] DIR
//   gamegen [--seed N] --turns N DIR
//
// The component files and race.nm go into DIR, player1.rst to player11.rst
// into DIR/SUBDIR (default "game"; "." puts them beside the others). With
// --turns, one demo game over N turns: turn t's result files go into
// DIR/turnTT (turn01, turn02, ...).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "gamegen/game_generator.h"
#include "system/entry.h"

namespace {

int usage() {
  std::fputs(
      "usage: gamegen [--seed N] [--size demo|large|precision] [--results SUBDIR] DIR\n"
      "       gamegen [--seed N] --turns N DIR\n",
      stderr);
  return 2;
}

}  // namespace

int program_main(int argc, char** argv) {
  std::uint64_t seed = 1;
  gamegen::game_size size = gamegen::game_size::demo;
  std::string results = "game";
  std::string dir;
  int turns = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--seed" && i + 1 < argc) {
      seed = std::strtoull(argv[++i], nullptr, 10);
    } else if (arg == "--size" && i + 1 < argc) {
      const std::string value = argv[++i];
      if (value == "demo") {
        size = gamegen::game_size::demo;
      } else if (value == "large") {
        size = gamegen::game_size::large;
      } else if (value == "precision") {
        size = gamegen::game_size::precision;
      } else {
        return usage();
      }
    } else if (arg == "--turns" && i + 1 < argc) {
      turns = std::atoi(argv[++i]);
      if (turns < 1 || turns > 999) return usage();
    } else if (arg == "--results" && i + 1 < argc) {
      results = argv[++i];
    } else if (!arg.empty() && arg[0] != '-' && dir.empty()) {
      dir = arg;
    } else {
      return usage();
    }
  }
  if (dir.empty()) return usage();
  std::string err;
  const bool written = turns > 0 ? gamegen::write_turns(seed, turns, dir, &err)
                                 : gamegen::write_game(seed, size, dir, results, &err);
  if (!written) {
    std::fprintf(stderr, "gamegen: %s\n", err.c_str());
    return 1;
  }
  return 0;
}
