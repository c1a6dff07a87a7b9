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
//   large.blt, large-breakdown.blt, large.json   the large game (seed 2):
//                                             every section at its greatest
//                                             count, every term of the
//                                             valuation in play
//
// The built program, run on the same games written to disk, must write the
// same files, on one thread and on eight: so a build for another system
// (the Windows one, run under Wine) is held to the bytes of this one, its
// file calls, console and threads included.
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

// Compares the file at `path` with the golden file `name`.
void expect_golden_file(const std::string& name, const std::string& path) {
  ASSERT_TRUE(testing::exists(path)) << path << " was not written";
  const std::string written = testing::read_text(path);
  expect_golden(name, &written);
}

void expect_clean(const testing::memory_run& r) {
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "\nPlexrank v1.2\n\n");
  EXPECT_EQ(r.err, "");
}

void expect_clean(const testing::run_result& r) {
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "\nPlexrank v1.2\n\n");
  EXPECT_EQ(r.err, "");
}

constexpr const char* kJobs[] = {"--jobs=1", "--jobs=8"};

// The game of write_game in a fresh directory, run with --json and then
// with --breakdown, on one thread and on eight.
void expect_golden_game_on_disk(std::uint64_t seed, gamegen::game_size size,
                                const std::string& golden) {
  if (updating()) GTEST_SKIP() << "the runs in memory rewrite the golden files";
  testing::temp_dir dir;
  std::string error;
  ASSERT_TRUE(gamegen::write_game(seed, size, dir.path(), "game", &error)) << error;
  for (const char* jobs : kJobs) {
    SCOPED_TRACE(jobs);
    expect_clean(testing::run_plexrank(dir.path(), {jobs, "--json", "game"}));
    expect_golden_file(golden + ".blt", dir / "game/plexrank.blt");
    expect_golden_file(golden + ".json", dir / "game/plexrank.json");
    expect_clean(testing::run_plexrank(dir.path(), {jobs, "--breakdown", "game"}));
    expect_golden_file(golden + "-breakdown.blt", dir / "game/plexrank.blt");
  }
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

TEST(GoldenTest, LargeGame) {
  gamegen::memory_game game;
  game.add_game(2, gamegen::game_size::large, "/game/game/");
  expect_clean(testing::run_in_memory(&game, {"--json", "game"}));
  expect_golden("large.blt", game.written("/game/game/plexrank.blt"));
  expect_golden("large.json", game.written("/game/game/plexrank.json"));
  expect_clean(testing::run_in_memory(&game, {"--breakdown", "game"}));
  expect_golden("large-breakdown.blt", game.written("/game/game/plexrank.blt"));
  if (updating()) GTEST_SKIP() << "rewrote the golden files of the large game";
}

TEST(GoldenTest, OneTurnDemoGameOnDisk) {
  expect_golden_game_on_disk(1, gamegen::game_size::demo, "demo");
}

TEST(GoldenTest, LargeGameOnDisk) {
  expect_golden_game_on_disk(2, gamegen::game_size::large, "large");
}

TEST(GoldenTest, TwelveTurnDemoGameOnDisk) {
  if (updating()) GTEST_SKIP() << "the runs in memory rewrite the golden files";
  for (const char* jobs : kJobs) {
    SCOPED_TRACE(jobs);
    testing::temp_dir dir;
    std::string error;
    ASSERT_TRUE(gamegen::write_turns(1, 12, dir.path(), &error)) << error;
    for (int t = 1; t <= 12; ++t) {
      char turn[16];
      std::snprintf(turn, sizeof turn, "turn%02d", t);
      expect_clean(testing::run_plexrank(dir.path(), {jobs, "--history=plexrank-history.csv",
                                                      "--html=plexrank.html", "--json", turn}));
    }
    expect_golden_file("turn12.blt", dir / "turn12/plexrank.blt");
    expect_golden_file("turns-history.csv", dir / "plexrank-history.csv");
    expect_golden_file("turns-page.html", dir / "plexrank.html");
    expect_clean(testing::run_plexrank(dir.path(), {jobs, "--breakdown", "turn12"}));
    expect_golden_file("turn12-breakdown.blt", dir / "turn12/plexrank.blt");
  }
}

}  // namespace
}  // namespace plexrank
