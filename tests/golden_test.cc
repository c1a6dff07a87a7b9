// The outputs of the two demo games, pinned byte for byte: the bulletins
// (both layouts), the JSON standings, the score history and the standings
// page, each as a run of the program's own run() writes it over the game
// held in memory. A change meant to leave the outputs alone must leave
// every file in tests/golden/ matching.
//
//   demo.blt, demo-breakdown.blt, demo.json   the one-turn demo game (seed 1)
//   turn12.blt, turn12-breakdown.blt          turn 12 of the twelve-turn demo
//   turns-history.csv, turns-page.html        that game's history and page
//                                             after its twelve turns, each run
//                                             as the `demo` target runs it
//
// A change that is meant to change an output rewrites the files instead:
//
//   PLEXRANK_UPDATE_GOLDEN=1 build/default/plexrank_tests --gtest_filter='GoldenTest.*'
//
// and the diff of tests/golden/ then shows what changed, for review.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "gamegen/game_generator.h"
#include "gamegen/memory_game.h"
#include "test_util.h"

namespace plexrank {
namespace {

bool updating() {
  const char* update = std::getenv("PLEXRANK_UPDATE_GOLDEN");
  return update != nullptr && std::string(update) == "1";
}

std::string golden_path(const std::string& name) {
  return std::string(PLEXRANK_GOLDEN_DIR) + "/" + name;
}

// Compares `written` with the golden file `name`, or rewrites the file when
// updating.
void expect_golden(const std::string& name, const std::string* written) {
  ASSERT_NE(written, nullptr) << name << " was not written";
  const std::string path = golden_path(name);
  if (updating()) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << *written;
    return;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << "cannot read " << path;
  const std::string golden{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // The first line that differs says more than two whole pages side by side.
  if (golden != *written) {
    std::size_t at = 0;
    while (at < golden.size() && at < written->size() && golden[at] == (*written)[at]) ++at;
    const std::size_t line =
        golden.rfind('\n', at) == std::string::npos ? 0 : golden.rfind('\n', at) + 1;
    ADD_FAILURE() << name << " differs from " << path << " at byte " << at << ", in the line\n  "
                  << golden.substr(line, golden.find('\n', at) - line) << "\nwritten as\n  "
                  << written->substr(line, written->find('\n', at) - line);
  }
}

void expect_clean(const testing::memory_run& r) {
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "\nPlexrank v1.2\n\n");
  EXPECT_EQ(r.err, "");
}

TEST(GoldenTest, OneTurnDemoGame) {
  gamegen::memory_game game;
  game.add_game(1, gamegen::game_size::demo, "/game/game/");
  expect_clean(testing::run_in_memory(&game, {"--json", "game"}));
  expect_golden("demo.blt", game.written("/game/game/plexrank.blt"));
  expect_golden("demo.json", game.written("/game/game/plexrank.json"));
  expect_clean(testing::run_in_memory(&game, {"--breakdown", "game"}));
  expect_golden("demo-breakdown.blt", game.written("/game/game/plexrank.blt"));
  if (updating()) GTEST_SKIP() << "rewrote the golden files of the one-turn demo game";
}

TEST(GoldenTest, TwelveTurnDemoGame) {
  gamegen::memory_game game;
  game.add_turns(1, 12);
  for (int t = 1; t <= 12; ++t) {
    char turn[16];
    std::snprintf(turn, sizeof turn, "turn%02d", t);
    expect_clean(testing::run_in_memory(
        &game, {"--history=plexrank-history.csv", "--html=plexrank.html", "--json", turn}));
  }
  expect_golden("turn12.blt", game.written("/game/turn12/plexrank.blt"));
  expect_golden("turns-history.csv", game.written("plexrank-history.csv"));
  expect_golden("turns-page.html", game.written("plexrank.html"));
  expect_clean(testing::run_in_memory(&game, {"--breakdown", "turn12"}));
  expect_golden("turn12-breakdown.blt", game.written("/game/turn12/plexrank.blt"));
  if (updating()) GTEST_SKIP() << "rewrote the golden files of the twelve-turn demo game";
}

}  // namespace
}  // namespace plexrank
