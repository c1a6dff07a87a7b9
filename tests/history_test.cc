#include "report/history.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>

#include "driver/run.h"
#include "gamegen/memory_game.h"
#include "report/standings_json.h"
#include "test_util.h"

namespace plexrank {
namespace {

constexpr const char* kHeader =
    "game_day,event_date,rank,player,name,total_score,ship_score,planet_score,starbase_score,"
    "minefield_score,no_starbases,no_planets,no_capital_ships,no_freighters,read\r\n";

// A turn of eleven players; player p has the total 100 * p + day, so the
// ranks fall with the player number.
std::vector<history_row> turn_of(std::int16_t day) {
  std::vector<history_row> rows;
  for (int rank = 1; rank <= 11; ++rank) {
    const int player = 12 - rank;
    history_row r;
    r.game_day = day;
    r.event_date = "01-02-2027";
    r.rank = rank;
    r.player = player;
    r.name = "Empire " + std::to_string(player);
    r.total_score = 100 * player + day;
    r.ship_score = r.total_score;
    r.read = true;
    rows.push_back(r);
  }
  return rows;
}

std::vector<std::int16_t> days_of(const std::vector<history_row>& rows) {
  std::vector<std::int16_t> days;
  for (const history_row& r : rows) days.push_back(r.game_day);
  return days;
}

TEST(HistoryTest, TurnRowsHoldTheValuesOfTheJsonStandings) {
  score_table t{};
  for (std::size_t i = 0; i < kPlayers; ++i) {
    t[i].ship_score = static_cast<std::int64_t>(i * 1000 + 7);
    t[i].planet_score = static_cast<std::int64_t>(i * 3);
    t[i].starbase_score = 5;
    t[i].total_score = t[i].ship_score + t[i].planet_score + t[i].starbase_score;
    t[i].no_starbases = static_cast<std::int32_t>(i);
    t[i].no_planets = 2;
    t[i].no_capital_ships = 3;
    t[i].no_freighters = static_cast<std::int32_t>(i + 4);
  }
  std::memcpy(t[3].name.data(), "K\x84hri, \"Clans\"", 15);
  std::array<bool, kPlayers> read{};
  read.fill(true);
  read[6] = false;
  const ranking order = rank_players(t);
  const date_text date{'0', '8', '-', '2', '3', '-', '2', '0', '2', '7'};

  const auto json = nlohmann::json::parse(format_standings_json(t, order, read, 46, date));
  const std::vector<history_row> rows = turn_rows(t, order, read, 46, date);
  ASSERT_EQ(rows.size(), json["players"].size());
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const history_row& r = rows[k];
    const auto& p = json["players"][k];
    EXPECT_EQ(r.game_day, json["game_day"]);
    EXPECT_EQ(r.event_date, json["event_date"]);
    EXPECT_EQ(r.rank, p["rank"]);
    EXPECT_EQ(r.player, p["player"]);
    EXPECT_EQ(r.name, p["name"]);
    EXPECT_EQ(r.total_score, p["total_score"]);
    EXPECT_EQ(r.ship_score, p["ship_score"]);
    EXPECT_EQ(r.planet_score, p["planet_score"]);
    EXPECT_EQ(r.starbase_score, p["starbase_score"]);
    EXPECT_EQ(r.minefield_score, p["minefield_score"]);
    EXPECT_EQ(r.no_starbases, p["no_starbases"]);
    EXPECT_EQ(r.no_planets, p["no_planets"]);
    EXPECT_EQ(r.no_capital_ships, p["no_capital_ships"]);
    EXPECT_EQ(r.no_freighters, p["no_freighters"]);
    EXPECT_EQ(r.read, p["read"]);
  }
}

TEST(HistoryTest, FormatsRfc4180AndReadsItBack) {
  std::vector<history_row> rows = turn_of(46);
  rows[0].name = "Tom & \"Jerry\", Inc.";
  rows[1].name = "Two\r\nlines";
  rows[2].name = cp437_to_utf8("K\x84hri \xB0");
  rows[3].event_date = "(null)";
  rows[4].read = false;
  rows[5].total_score = -9223372036854775807 - 1;
  const std::string text = format_history(rows);
  EXPECT_TRUE(text.starts_with(kHeader));
  EXPECT_NE(text.find("\r\n46,01-02-2027,1,11,\"Tom & \"\"Jerry\"\", Inc.\",1146,"),
            std::string::npos);
  EXPECT_NE(text.find(",\"Two\r\nlines\","), std::string::npos);
  EXPECT_NE(text.find(",false\r\n"), std::string::npos);
  EXPECT_TRUE(text.ends_with(",true\r\n"));

  const history_parse back = parse_history(text);
  EXPECT_EQ(back.fault, history_fault::none);
  EXPECT_EQ(back.rows, rows);
}

TEST(HistoryTest, ReadsLineFeedsAByteOrderMarkAndNoLastLineEnd) {
  const std::string lf =
      std::string(kHeader).replace(std::strlen(kHeader) - 2, 1, "") +
      "3,d,1,2,\"a\nb\",1,1,0,0,0,0,0,0,0,true\n4,d,1,2,x,1,1,0,0,0,0,0,0,0,false";
  const history_parse p = parse_history("\xEF\xBB\xBF" + lf);
  ASSERT_EQ(p.fault, history_fault::none);
  ASSERT_EQ(p.rows.size(), 2u);
  EXPECT_EQ(p.rows[0].name, "a\nb");
  EXPECT_FALSE(p.rows[1].read);
  EXPECT_TRUE(parse_history("").rows.empty());
  EXPECT_EQ(parse_history(kHeader).fault, history_fault::none);
}

TEST(HistoryTest, RefusesTextThatIsNotAHistory) {
  const std::string row = "46,d,1,2,n,1,1,0,0,0,0,0,0,0,true\r\n";
  struct {
    std::string text;
    history_fault fault;
    std::size_t line, field;
  } cases[] = {
      {"rank,name\r\n", history_fault::bad_header, 1, 0},
      {row, history_fault::bad_header, 1, 0},
      {kHeader + row + "46,d,1,2,n,1,1,0,0,0,0,0,0,true\r\n", history_fault::field_count, 3, 0},
      {kHeader + row + "\r\n", history_fault::field_count, 3, 0},
      {kHeader + std::string("46,d,1,2,n\"x,1,1,0,0,0,0,0,0,0,true\r\n"),
       history_fault::stray_quote, 2, 0},
      {kHeader + std::string("46,d,1,2,\"n\"x,1,1,0,0,0,0,0,0,0,true\r\n"),
       history_fault::stray_quote, 2, 0},
      {kHeader + row + "46,d,1,2,\"n\r\n,1,1,0,0,0,0,0,0,0,true\r\n", history_fault::unclosed_quote,
       3, 0},
      {kHeader + std::string("4x,d,1,2,n,1,1,0,0,0,0,0,0,0,true\r\n"), history_fault::bad_number, 2,
       0},
      {kHeader + std::string("40000,d,1,2,n,1,1,0,0,0,0,0,0,0,true\r\n"), history_fault::bad_number,
       2, 0},
      {kHeader + std::string("46,d,12,2,n,1,1,0,0,0,0,0,0,0,true\r\n"), history_fault::bad_number,
       2, 2},
      {kHeader + std::string("46,d,1,0,n,1,1,0,0,0,0,0,0,0,true\r\n"), history_fault::bad_number, 2,
       3},
      {kHeader + std::string("46,d,1,2,n,1.5,1,0,0,0,0,0,0,0,true\r\n"), history_fault::bad_number,
       2, 5},
      {kHeader + std::string("46,d,1,2,n,1,1,0,0,0,0,0,0,,true\r\n"), history_fault::bad_number, 2,
       13},
      {kHeader + std::string("46,d,1,2,n,1,1,0,0,0,0,0,0,0,yes\r\n"), history_fault::bad_read, 2,
       14},
      {kHeader + row + "46,d,1,2,K\x84hri,1,1,0,0,0,0,0,0,0,true\r\n", history_fault::not_utf8, 3,
       0},
  };
  for (const auto& c : cases) {
    const history_parse p = parse_history(c.text);
    EXPECT_EQ(p.fault, c.fault) << c.text;
    EXPECT_EQ(p.line, c.line) << c.text;
    EXPECT_EQ(p.field, c.field) << c.text;
    EXPECT_TRUE(p.rows.empty()) << c.text;
  }
}

TEST(HistoryTest, MergingReplacesTheTurnsDayAndKeepsDaysInOrder) {
  const std::vector<history_row> one = merge_history({}, turn_of(47));
  EXPECT_EQ(one, turn_of(47));

  // Archived turns merged out of order.
  std::vector<history_row> many = merge_history(one, turn_of(45));
  many = merge_history(many, turn_of(49));
  many = merge_history(many, turn_of(46));
  std::vector<std::int16_t> expected;
  for (const std::int16_t d :
       {std::int16_t{45}, std::int16_t{46}, std::int16_t{47}, std::int16_t{49}})
    expected.insert(expected.end(), 11, d);
  EXPECT_EQ(days_of(many), expected);
  for (std::size_t k = 0; k < many.size(); ++k) {
    EXPECT_EQ(many[k].rank, static_cast<int>(k % 11) + 1);
  }

  // The same turn again, with other values, replaces it.
  std::vector<history_row> again = turn_of(46);
  again[0].total_score = 5;
  const std::vector<history_row> rerun = merge_history(many, again);
  EXPECT_EQ(days_of(rerun), expected);
  EXPECT_EQ(rerun[11].total_score, 5);
  EXPECT_EQ(merge_history(rerun, again), rerun);

  // A history's rows out of rank order come back sorted.
  std::vector<history_row> shuffled = turn_of(50);
  std::swap(shuffled[0], shuffled[10]);
  EXPECT_EQ(merge_history(shuffled, {}), turn_of(50));
}

}  // namespace
}  // namespace plexrank

// ---- The history kept by whole runs ---------------------------------------

namespace plexrank {
namespace {

using testing::read_text;
using testing::run_plexrank;
using testing::temp_dir;

struct run_output {
  int status = 0;
  std::string out, err;
};

run_output run_in(gamegen::memory_game* game, std::vector<const char*> args) {
  const std::vector<std::string> jobs = testing::with_test_jobs({});
  for (const std::string& j : jobs) args.insert(args.begin(), j.c_str());
  args.insert(args.begin(), "plexrank");
  run_output r;
  const testing::output_text text = testing::capture_output([&](std::FILE* out, std::FILE* err) {
    r.status = run(static_cast<int>(args.size()), args.data(), out, err, game->file_system());
  });
  r.out = text.out;
  r.err = text.err;
  return r;
}

TEST(HistoryRunTest, TurnsRunInAnyOrderAndAgainKeepOneRowPerPlayerPerDay) {
  gamegen::memory_game game;
  game.add_turns(1, 3);
  for (const char* turn : {"turn02", "turn01", "turn03", "turn02"}) {
    const run_output r = run_in(&game, {"--json", "--history=league.csv", turn});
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
  ASSERT_EQ(run_in(&game, {"--history", "turn01"}).status, 0);
  ASSERT_EQ(run_in(&game, {"--history", "--html", "turn02"}).status, 0);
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
  const run_output r = run_in(&game, {"--history=league.csv", "empty"});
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
      {format_history(turn_of(3)) + "3,d,1,2,n,12x,1,0,0,0,0,0,0,0,true\r\n",
       "plexrank: league.csv:13: the field total_score is not a whole number in its range\n"},
      {format_history(turn_of(3)) + "4,\"open\r\n",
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
  temp_dir dir;
  std::string error;
  ASSERT_TRUE(gamegen::write_turns(1, 1, dir.path(), &error)) << error;
  ASSERT_EQ(mkfifo((dir / "league.csv").c_str(), 0600), 0);
  const auto r = run_plexrank(dir.path(), {"--history=league.csv", "turn01"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "plexrank: league.csv: cannot read the score history\n");
}

TEST(HistoryRunTest, RunsAtOnceIntoOneHistoryLoseNoTurn) {
  temp_dir dir;
  std::string error;
  constexpr int kTurns = 32;
  ASSERT_TRUE(gamegen::write_turns(1, kTurns, dir.path(), &error)) << error;
  // Every run is started before any is waited for, each by posix_spawn
  // from this one thread: a fork from several threads can deadlock its
  // child before the exec.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, dir.path().c_str());
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<pid_t> runs;
  for (int t = 1; t <= kTurns; ++t) {
    char turn[16];
    std::snprintf(turn, sizeof turn, "turn%02d", t);
    std::vector<std::string> command = testing::plexrank_command({"--history=league.csv", turn});
    std::vector<char*> argv;
    for (auto& a : command) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    runs.push_back(pid);
  }
  posix_spawn_file_actions_destroy(&actions);
  for (const pid_t pid : runs) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const history_parse parsed = parse_history(read_text(dir / "league.csv"));
  EXPECT_EQ(parsed.fault, history_fault::none);
  EXPECT_EQ(parsed.rows.size(), 11u * kTurns);
}

}  // namespace
}  // namespace plexrank
