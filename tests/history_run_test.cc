// The score history kept by whole runs: turns run in any order and again,
// the defaults beside the bulletin, a history or a page that is not to be
// replaced, and runs at once into one history.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <cstdio>
#include <nlohmann/json.hpp>

#include "gamegen/game_generator.h"
#include "gamegen/memory_game.h"
#include "report/history.h"
#include "test_util.h"

namespace plexrank {
namespace {

using testing::history_turn;
using testing::read_text;
using testing::run_plexrank;
using testing::temp_dir;

TEST(HistoryRunTest, TurnsRunInAnyOrderAndAgainKeepOneRowPerPlayerPerDay) {
  gamegen::memory_game game;
  game.add_turns(1, 3);
  for (const char* turn : {"turn02", "turn01", "turn03", "turn02"}) {
    const testing::memory_run r =
        testing::run_in_memory(&game, {"--json", "--history=league.csv", turn});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
  }
  const history_parse p = parse_history(*game.written("league.csv"));
  ASSERT_EQ(p.fault, history_fault::none);
  ASSERT_EQ(p.rows.size(), 33u);
  for (std::size_t k = 0; k < 33; ++k) {
    EXPECT_EQ(p.rows[k].game_day, p.rows[0].game_day + static_cast<int>(k / 11));
    EXPECT_EQ(p.rows[k].rank, static_cast<int>(k % 11) + 1);
  }
  // The last turn run holds the values of its JSON standings.
  const auto json = nlohmann::json::parse(*game.written("/game/turn02/plexrank.json"));
  for (std::size_t k = 0; k < 11; ++k) {
    const history_row& r = p.rows[11 + k];
    EXPECT_EQ(r.game_day, json["game_day"]);
    EXPECT_EQ(r.player, json["players"][k]["player"]);
    EXPECT_EQ(r.name, json["players"][k]["name"]);
    EXPECT_EQ(r.total_score, json["players"][k]["total_score"]);
    EXPECT_EQ(r.no_freighters, json["players"][k]["no_freighters"]);
  }
}

TEST(HistoryRunTest, DefaultsLieBesideTheBulletinAndThePageChartsTheirTurns) {
  gamegen::memory_game game;
  game.add_turns(1, 2);
  ASSERT_EQ(testing::run_in_memory(&game, {"--history", "turn01"}).status, 0);
  ASSERT_EQ(testing::run_in_memory(&game, {"--history", "--html", "turn02"}).status, 0);
  ASSERT_NE(game.written("/game/turn01/plexrank-history.csv"), nullptr);
  // Each turn's default history lies beside its own bulletin.
  EXPECT_EQ(parse_history(*game.written("/game/turn02/plexrank-history.csv")).rows.size(), 11u);
  const std::string* page = game.written("/game/turn02/plexrank.html");
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(page->starts_with("<!doctype html>"));
}

TEST(HistoryRunTest, ARunThatReadNoResultFileRecordsNothing) {
  gamegen::memory_game game;
  game.add_turns(1, 1);
  const testing::memory_run r = testing::run_in_memory(&game, {"--history=league.csv", "empty"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err,
            "plexrank: warning: league.csv: no result file was read, so no turn is recorded\n");
  EXPECT_EQ(game.written("league.csv"), nullptr);
}

TEST(HistoryRunTest, AHistoryThatDoesNotParseIsLeftByteForByte) {
  temp_dir dir;
  std::string error;
  ASSERT_TRUE(gamegen::write_turns(1, 1, dir.path(), &error)) << error;
  struct {
    std::string contents, message;
  } cases[] = {
      {"name,score\r\nKethri,12\r\n",
       "plexrank: league.csv:1: the first line is not the history's header row\n"},
      {format_history(history_turn(3)) + "3,d,1,2,n,12x,1,0,0,0,0,0,0,0,true\r\n",
       "plexrank: league.csv:13: the field total_score is not a whole number in its range\n"},
      {format_history(history_turn(3)) + "4,\"open\r\n",
       "plexrank: league.csv:13: a quoted field is never closed\n"},
  };
  for (const auto& c : cases) {
    testing::write_bytes(dir / "league.csv", testing::bytes(c.contents.begin(), c.contents.end()));
    const auto r = run_plexrank(dir.path(), {"--history=league.csv", "--html=page.html", "turn01"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, c.message);
    EXPECT_EQ(read_text(dir / "league.csv"), c.contents);
    EXPECT_TRUE(testing::exists(dir / "turn01/plexrank.blt"));
    EXPECT_FALSE(testing::exists(dir / "page.html"));
    EXPECT_EQ(testing::list_dir(dir.path()).size(), 7u) << "no temporary left behind";
  }
}

TEST(HistoryRunTest, ThePageReplacesOnlyAPage) {
  temp_dir dir;
  std::string error;
  ASSERT_TRUE(gamegen::write_turns(1, 1, dir.path(), &error)) << error;
  const testing::bytes result = testing::read_bytes(dir / "turn01/player1.rst");
  ASSERT_EQ(run_plexrank(dir.path(), {"--history=league.csv", "turn01"}).exit_code, 0);
  const std::string history = read_text(dir / "league.csv");
  // A page mistyped onto the history or a result file leaves them as they are.
  for (const char* target : {"league.csv", "turn01/player1.rst"}) {
    const auto r = run_plexrank(
        dir.path(), {"--history=league.csv", std::string("--html=") + target, "turn01"});
    EXPECT_EQ(r.exit_code, 1) << target;
    EXPECT_EQ(r.err, "plexrank: " + std::string(target) +
                         ": not a standings page, so it is left as it is\n");
  }
  EXPECT_EQ(read_text(dir / "league.csv"), history);
  EXPECT_EQ(testing::read_bytes(dir / "turn01/player1.rst"), result);
  // A page, or an empty file, is replaced.
  ASSERT_EQ(run_plexrank(dir.path(), {"--html=page.html", "turn01"}).exit_code, 0);
  EXPECT_EQ(run_plexrank(dir.path(), {"--html=page.html", "turn01"}).exit_code, 0);
  testing::write_bytes(dir / "empty.html", {});
  EXPECT_EQ(run_plexrank(dir.path(), {"--html=empty.html", "turn01"}).exit_code, 0);
  EXPECT_TRUE(read_text(dir / "empty.html").starts_with("<!doctype html>"));
}

TEST(HistoryRunTest, AFifoAtTheHistoryIsRefusedNotWaitedOn) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows has no FIFO that a directory can hold";
#else
  temp_dir dir;
  std::string error;
  ASSERT_TRUE(gamegen::write_turns(1, 1, dir.path(), &error)) << error;
  ASSERT_EQ(mkfifo((dir / "league.csv").c_str(), 0600), 0);
  const auto r = run_plexrank(dir.path(), {"--history=league.csv", "turn01"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "plexrank: league.csv: cannot read the score history\n");
#endif
}

TEST(HistoryRunTest, RunsAtOnceIntoOneHistoryLoseNoTurn) {
  temp_dir dir;
  std::string error;
  constexpr int kTurns = 32;
  ASSERT_TRUE(gamegen::write_turns(1, kTurns, dir.path(), &error)) << error;
  std::vector<std::vector<std::string>> runs;
  for (int t = 1; t <= kTurns; ++t) {
    char turn[16];
    std::snprintf(turn, sizeof turn, "turn%02d", t);
    runs.push_back({"--history=league.csv", turn});
  }
  for (const int code : testing::run_plexrank_at_once(dir.path(), runs)) EXPECT_EQ(code, 0);
  const history_parse parsed = parse_history(read_text(dir / "league.csv"));
  EXPECT_EQ(parsed.fault, history_fault::none);
  EXPECT_EQ(parsed.rows.size(), 11u * kTurns);
}

}  // namespace
}  // namespace plexrank
