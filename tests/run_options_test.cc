// Whole runs with the options a host's script uses: several game
// directories in one run, a quiet run, and outputs on standard output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "gamegen/game_generator.h"
#include "gamegen/memory_game.h"
#include "test_util.h"

namespace plexrank {
namespace {

using testing::run_in_memory;

const char kTitle[] = "\nPlexrank v1.2\n\n";

// Turns 1 to 3 of seed 1's game; "partial": turn 2 without the files of
// players 3 and 7; "stale": turn 2 with player 1's file of turn 1.
void add_game(gamegen::memory_game* game) {
  game->add_turns(1, 3);
  const gamegen::reference_files refs = gamegen::generate_reference_files(1);
  for (int n = 1; n <= 11; ++n) {
    const std::vector<std::uint8_t> turn2 =
        gamegen::encode_result_file(gamegen::generate_turn(1, n, 2, refs));
    const std::string file = "/player" + std::to_string(n) + ".rst";
    if (n != 3 && n != 7) game->add(game->cwd() + "/partial" + file, turn2);
    game->add(game->cwd() + "/stale" + file,
              n == 1 ? gamegen::encode_result_file(gamegen::generate_turn(1, n, 1, refs)) : turn2);
  }
}

std::string written(const gamegen::memory_game& game, const std::string& path) {
  const std::string* text = game.written(path);
  return text != nullptr ? *text : "(not written)";
}

// One run over several game directories prints and writes what a run over
// each in turn would, and its status is the worst of theirs: a directory
// that reads no result file ("nowhere") writes nothing and stops only
// itself, and --strict checks each turn on its own.
TEST(RunOptionsTest, SeveralGameDirectoriesAreEachWhatItsOwnRunWouldWrite) {
  const struct {
    std::vector<const char*> options;
    std::vector<const char*> turns;
    int status;
  } cases[] = {
      {{"--json", "--history=league.csv", "--html=league.html"},
       {"turn02", "partial", "turn01", "turn03"},
       0},
      {{"--strict", "--text", "--json", "--history=league.csv"},
       {"partial", "nowhere", "turn01", "stale", "turn03"},
       1},
  };
  for (const auto& c : cases) {
    gamegen::memory_game one_by_one, at_once;
    add_game(&one_by_one);
    add_game(&at_once);
    std::string out = kTitle, err;
    int worst = 0;
    for (const char* turn : c.turns) {
      std::vector<const char*> args = c.options;
      args.push_back(turn);
      const testing::memory_run r = run_in_memory(&one_by_one, args);
      worst = std::max(worst, r.status);
      out += r.out.substr(std::string(kTitle).size());
      err += r.err;
    }
    ASSERT_EQ(worst, c.status) << c.turns.size();
    std::vector<const char*> args = c.options;
    args.insert(args.end(), c.turns.begin(), c.turns.end());
    const testing::memory_run r = run_in_memory(&at_once, args);
    EXPECT_EQ(r.status, c.status) << c.turns.size();
    EXPECT_EQ(r.out, out) << "one title, then each turn's messages in order";
    EXPECT_EQ(r.err, err);
    for (const char* turn : c.turns) {
      for (const char* file : {"/plexrank.blt", "/plexrank.json", "/plexrank.txt"}) {
        const std::string path = one_by_one.cwd() + "/" + turn + file;
        EXPECT_EQ(written(at_once, path), written(one_by_one, path)) << path;
      }
    }
    EXPECT_EQ(written(at_once, "league.csv"), written(one_by_one, "league.csv"));
    EXPECT_EQ(written(at_once, "league.html"), written(one_by_one, "league.html"));
  }
}

// The page is the last directory's, as its run would draw it: where that
// one reads no result file, no page is drawn, though the turns before it
// are recorded.
TEST(RunOptionsTest, ALastGameDirectoryThatReadsNothingDrawsNoPage) {
  gamegen::memory_game game;
  add_game(&game);
  const testing::memory_run r =
      run_in_memory(&game, {"--history=h.csv", "--html=p.html", "turn01", "nowhere"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "plexrank: /game/nowhere: No such file or directory, so nothing is written\n");
  EXPECT_EQ(game.written("p.html"), nullptr);
  gamegen::memory_game one_run;
  add_game(&one_run);
  ASSERT_EQ(run_in_memory(&one_run, {"--history=h.csv", "turn01"}).status, 0);
  EXPECT_EQ(written(game, "h.csv"), written(one_run, "h.csv"));
}

TEST(RunOptionsTest, AFailingGameDirectoryStopsOnlyItselfAndThePageIsDrawnOnceAtTheEnd) {
  gamegen::memory_game game;
  add_game(&game);
  const testing::memory_run r =
      run_in_memory(&game, {"--history=h.csv", "--html=p.html", "turn01", "stale", "turn02"});
  EXPECT_EQ(r.status, 1);
  // The stale directory's turn is not recorded; no page is drawn for it, so
  // no line says the page is left as it is.
  EXPECT_NE(r.err.find("h.csv: the result files are not all of one day"), std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("p.html"), std::string::npos) << r.err;
  gamegen::memory_game two_runs;
  add_game(&two_runs);
  for (const char* turn : {"turn01", "turn02"}) {
    ASSERT_EQ(run_in_memory(&two_runs, {"--history=h.csv", "--html=p.html", turn}).status, 0);
  }
  EXPECT_EQ(written(game, "h.csv"), written(two_runs, "h.csv"));
  EXPECT_EQ(written(game, "p.html"), written(two_runs, "p.html"));
}

TEST(RunOptionsTest, AQuietRunPrintsAllButTheTitle) {
  for (const char* turn : {"turn01", "partial", "stale"}) {
    gamegen::memory_game plain_game, quiet_game;
    add_game(&plain_game);
    add_game(&quiet_game);
    const testing::memory_run plain = run_in_memory(&plain_game, {"--json", turn});
    const testing::memory_run quiet = run_in_memory(&quiet_game, {"--json", "-q", turn});
    ASSERT_TRUE(plain.out.starts_with(kTitle));
    EXPECT_EQ(quiet.out, plain.out.substr(std::string(kTitle).size())) << turn;
    EXPECT_EQ(quiet.err, plain.err) << turn;
    EXPECT_EQ(quiet.status, plain.status) << turn;
    const std::string json = std::string("/game/") + turn + "/plexrank.json";
    EXPECT_EQ(written(quiet_game, json), written(plain_game, json)) << turn;
  }
  gamegen::memory_game game;
  add_game(&game);
  EXPECT_EQ(run_in_memory(&game, {"--quiet", "turn01"}).out, "");
}

TEST(RunOptionsTest, AnOutputOnStandardOutputHasItToItself) {
  struct {
    const char* option;
    const char* file_option;
    const char* file;
  } cases[] = {
      {"--json=-", "--json=standings.json", "standings.json"},
      {"--html=-", "--html=page.html", "page.html"},
      {"--text=-", "--text=bulletin.txt", "bulletin.txt"},
  };
  for (const auto& c : cases) {
    gamegen::memory_game to_file, to_stdout;
    add_game(&to_file);
    add_game(&to_stdout);
    const testing::memory_run file = run_in_memory(&to_file, {c.file_option, "partial"});
    const testing::memory_run r = run_in_memory(&to_stdout, {c.option, "partial"});
    EXPECT_EQ(r.status, 0) << c.option;
    EXPECT_EQ(r.out, written(to_file, c.file)) << c.option;
    // The console's messages, the title left out, go to standard error.
    EXPECT_EQ(r.err, file.out.substr(std::string(kTitle).size()) + file.err) << c.option;
    EXPECT_EQ(to_stdout.written("-"), nullptr);
    EXPECT_EQ(written(to_stdout, "/game/partial/plexrank.blt"),
              written(to_file, "/game/partial/plexrank.blt"));
  }
}

}  // namespace
}  // namespace plexrank
