// Whole runs over turns whose result files are not all there, not all
// readable or not all of one day, and over the slips a host makes: what each
// output holds, what stderr says and the exit status, with and without
// --strict.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "gamedata/reference_files.h"
#include "gamegen/game_generator.h"
#include "gamegen/memory_game.h"
#include "report/history.h"
#include "test_util.h"

namespace plexrank {
namespace {

using testing::add_mixed_turn;
using testing::run_in_memory;

const char kTitle[] = "\nPlexrank v1.2\n\n";

std::string result_path(const std::string& dir, int n) {
  return "/game/" + dir + "/player" + std::to_string(n) + ".rst";
}

std::string day_of_turn(int turn) {
  return std::to_string(
      gamegen::generate_turn(1, 1, turn, gamegen::generate_reference_files(1)).game_day);
}

// The row of player `player` on `day` in a history.
history_row row_of(const std::string& history, int day, int player) {
  for (const history_row& row : parse_history(history).rows) {
    if (row.game_day == day && row.player == player) return row;
  }
  ADD_FAILURE() << "no row of day " << day << ", player " << player;
  return {};
}

std::string cannot_be_read(const std::string& path, int bytes) {
  return "plexrank: warning: " + path + ": no section of it can be read (file " +
         std::to_string(bytes) + " bytes), so it counts as not read\n";
}

// A run that reads no result file writes nothing, keeps what the last good
// run wrote, and says why in one line; the console keeps its messages.
TEST(TurnFilesTest, ARunThatReadsNoResultFileWritesNothingAndSaysWhy) {
  const struct {
    const char* what;
    std::vector<const char*> args;
    std::function<void(gamegen::memory_game*)> setup;
    std::string err;
  } cases[] = {
      {"a mistyped directory",
       {"trun01"},
       [](gamegen::memory_game*) {},
       "plexrank: /game/trun01: No such file or directory, so nothing is written\n"},
      {"files cut to 10 bytes",
       {"cut"},
       [](gamegen::memory_game* game) {
         const gamegen::reference_files refs = gamegen::generate_reference_files(1);
         for (int n = 1; n <= 11; ++n) {
           std::vector<std::uint8_t> b =
               gamegen::encode_result_file(gamegen::generate_turn(1, n, 1, refs));
           b.resize(10);
           game->add(result_path("cut", n), b);
         }
         game->add("/game/cut/plexrank.blt", {'o', 'l', 'd'});
       },
       [] {
         std::string err;
         for (int n = 1; n <= 11; ++n) err += cannot_be_read(result_path("cut", n), 10);
         return err + "plexrank: /game/cut: no result file could be read, so nothing is written\n";
       }()},
      {"a space for = after --history",
       {"--history", "league.csv"},
       [](gamegen::memory_game* game) { game->add("league.csv", {'x'}); },
       "plexrank: /game/league.csv: Not a directory, so nothing is written (did you mean "
       "--history=league.csv?)\n"},
      {"a space for = after --html",
       {"--html", "standings"},
       [](gamegen::memory_game* game) { game->add("standings", {'x'}); },
       "plexrank: /game/standings: Not a directory, so nothing is written (did you mean "
       "--html=standings?)\n"},
      {"a file for no option",
       {"notes"},
       [](gamegen::memory_game* game) { game->add("notes", {'x'}); },
       "plexrank: /game/notes: Not a directory, so nothing is written\n"},
  };
  for (const auto& c : cases) {
    gamegen::memory_game game;
    game.add_turns(1, 1);
    c.setup(&game);
    std::vector<const char*> args = {"--json", "--html=p.html"};
    if (std::string(c.args[0]) != "--history") args.push_back("--history=h.csv");
    args.insert(args.end(), c.args.begin(), c.args.end());
    const testing::memory_run r = run_in_memory(&game, args);
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(r.err, c.err) << c.what;
    EXPECT_TRUE(r.out.starts_with(kTitle)) << c.what;
    EXPECT_EQ(r.out.find("ERROR: Cannot create"), std::string::npos) << c.what;
    const std::string dir = "/game/" + std::string(c.args.back()) + "/";
    for (const std::string& path :
         {dir + "plexrank.blt", dir + "plexrank.json", std::string("h.csv"),
          std::string("league.csv"), std::string("p.html")}) {
      EXPECT_EQ(game.written(path), nullptr) << c.what << ": " << path;
    }
  }
}

// The hint for a file named where a game directory stands is the same
// whichever of several directories it is.
TEST(TurnFilesTest, TheHintForAFileGivenAsAGameDirectoryIsTheSameBeforeAnother) {
  for (const std::vector<const char*>& args :
       {std::vector<const char*>{"--html", "standings"},
        std::vector<const char*>{"--html", "standings", "turn01"}}) {
    gamegen::memory_game game;
    game.add_turns(1, 1);
    game.add("standings", {'x'});
    const testing::memory_run r = run_in_memory(&game, args);
    EXPECT_EQ(r.status, 1) << args.size();
    EXPECT_TRUE(
        r.err.starts_with("plexrank: /game/standings: Not a directory, so nothing is "
                          "written (did you mean --html=standings?)\n"))
        << r.err;
  }
}

// A failed upload leaves an empty file: the bulletin shows the player's
// zeros as for a missing file, the other outputs say it was not read, and
// one warning names it.
TEST(TurnFilesTest, AnEmptyResultFileIsNotReadAndNamedOnce) {
  gamegen::memory_game game;
  game.add_turns(1, 1);
  add_mixed_turn(&game, "t", [](int) { return 1; });
  game.add(result_path("t", 7), {});
  const testing::memory_run r =
      run_in_memory(&game, {"--json", "--history=h.csv", "--html=p.html", "t"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, std::string(kTitle) + "error\nerror\nerror\nerror\n");
  EXPECT_EQ(r.err, cannot_be_read(result_path("t", 7), 0));
  const auto json = nlohmann::json::parse(*game.written("/game/t/plexrank.json"));
  for (const auto& p : json["players"]) {
    EXPECT_EQ(p["read"], p["player"] != 7) << p["player"];
    if (p["player"] == 7) {
      EXPECT_EQ(p["total_score"], 0);
    }
  }
  const history_row row = row_of(*game.written("h.csv"), std::stoi(day_of_turn(1)), 7);
  EXPECT_FALSE(row.read);
  EXPECT_EQ(row.rank, 11);
  EXPECT_NE(game.written("p.html")->find("not read"), std::string::npos);
}

// A stale copy of an earlier turn's file, cut before its day: the bulletin
// values what it holds, but the history and the page do not take it for
// this turn's.
TEST(TurnFilesTest, AFileWhoseDayCannotBeReadIsNotRecordedAsTheTurns) {
  gamegen::memory_game game;
  game.add_turns(1, 1);
  ASSERT_EQ(run_in_memory(&game, {"--history=h.csv", "turn01"}).status, 0);
  add_mixed_turn(&game, "late", [](int) { return 2; });
  const gamegen::player_game stale =
      gamegen::generate_turn(1, 4, 1, gamegen::generate_reference_files(1));
  std::vector<std::uint8_t> b = gamegen::encode_result_file(stale);
  b.resize(gamegen::layout_of(stale).offset[6]);
  game.add(result_path("late", 4), b);

  const testing::memory_run r =
      run_in_memory(&game, {"--json", "--history=h.csv", "--html=p.html", "late"});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(
      r.err.ends_with("plexrank: warning: /game/late/player4.rst: its day cannot be read, "
                      "so the history and the page take it as not read\n"))
      << r.err;
  const int day = std::stoi(day_of_turn(2));
  const history_row row = row_of(*game.written("h.csv"), day, 4);
  EXPECT_FALSE(row.read);
  EXPECT_EQ(row.total_score, 0);
  EXPECT_EQ(row.rank, 11);
  EXPECT_NE(game.written("p.html")->find("not read"), std::string::npos);
  // The bulletin and the JSON hold what the file holds.
  const auto json = nlohmann::json::parse(*game.written("/game/late/plexrank.json"));
  for (const auto& p : json["players"]) {
    if (p["player"] == 4) {
      EXPECT_TRUE(p["read"].get<bool>());
      EXPECT_GT(p["total_score"].get<int>(), 0);
    }
  }
}

// Without --strict, a turn with a file missing, empty or of another day
// writes its outputs and exits 0 (a file of another day is named all the
// same); with it, the bulletin is written and the run exits 1, each such
// file with its line on stderr and a last line that says why.
TEST(TurnFilesTest, StrictFailsATurnWhoseFilesAreNotAllReadAsItsOwn) {
  const std::string stale = "plexrank: warning: /game/t/player11.rst is of day " + day_of_turn(1) +
                            ", the other result files of day " + day_of_turn(2) + "\n";
  const auto short_of = [](int n) {
    return "plexrank: result files not read as the turn's: " + std::to_string(n) +
           " of 11, so the run fails (--strict)\n";
  };
  const struct {
    const char* what;
    std::function<int(int)> turn_of;
    bool empty_third;
    std::string err, strict_err;
  } cases[] = {
      {"whole", [](int) { return 2; }, false, "", ""},
      {"one missing", [](int n) { return n == 5 ? 0 : 2; }, false, "",
       "plexrank: /game/t/player5.rst: No such file or directory\n" + short_of(1)},
      {"one of another day", [](int n) { return n == 11 ? 1 : 2; }, false, stale,
       stale + short_of(1)},
      {"one empty, one missing", [](int n) { return n == 9 ? 0 : 2; }, true,
       cannot_be_read(result_path("t", 3), 0),
       cannot_be_read(result_path("t", 3), 0) +
           "plexrank: /game/t/player9.rst: No such file or directory\n" + short_of(2)},
  };
  for (const auto& c : cases) {
    for (const bool strict : {false, true}) {
      gamegen::memory_game game;
      game.add_turns(1, 0);
      add_mixed_turn(&game, "t", c.turn_of);
      if (c.empty_third) game.add(result_path("t", 3), {});
      std::vector<const char*> args = {"t"};
      if (strict) args.insert(args.begin(), "--strict");
      const testing::memory_run r = run_in_memory(&game, args);
      const bool fails = strict && !c.strict_err.empty();
      EXPECT_EQ(r.status, fails ? 1 : 0) << c.what << strict;
      EXPECT_EQ(r.err, strict ? c.strict_err : c.err) << c.what << strict;
      EXPECT_NE(game.written("/game/t/plexrank.blt"), nullptr) << c.what << strict;
    }
  }
}

// The component files and race.nm come from the current directory; a host
// who copied them beside the result files is told where they were found.
TEST(TurnFilesTest, AReferenceFileThatDoesNotOpenIsNamedWithItsPathAndReason) {
  gamegen::memory_game game;
  add_mixed_turn(&game, "GAME1", [](int) { return 1; });
  const auto images = gamegen::encode_reference_files(gamegen::generate_reference_files(1));
  for (std::size_t i = 0; i < images.size(); ++i) {
    const std::string name = kReferenceFiles[i].name;
    if (name == "hullspec.dat") {
      game.add(name, images[i]);
    } else if (name != "race.nm") {
      game.add("/game/GAME1/" + name, images[i]);
    }
  }
  const auto found = [](const char* name) {
    return std::string("plexrank: /game/") + name + ": No such file or directory (/game/GAME1/" +
           name + " is there, but this file is read from the current directory)\n";
  };
  // Of several game directories, the first that holds the file is named.
  for (const std::vector<const char*>& args :
       {std::vector<const char*>{"GAME1"}, std::vector<const char*>{"nowhere", "GAME1", "GAME1"}}) {
    const testing::memory_run r = run_in_memory(&game, args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, std::string(kTitle) +
                         "\nERROR: can't open the beam data file beamspec.dat\n"
                         "\nERROR: can't open the engine data file engspec.dat\n"
                         "\nERROR: can't open the torpedo data file torpspec.dat\n"
                         "\nERROR: can't open the race data file race.nm\n");
    EXPECT_EQ(r.err, found("beamspec.dat") + found("engspec.dat") + found("torpspec.dat") +
                         "plexrank: /game/race.nm: No such file or directory\n");
  }
}

TEST(TurnFilesTest, AnEmptyComponentFileIsNamedAndTheRunGoesOn) {
  gamegen::memory_game game;
  game.add_turns(1, 1);
  game.add("torpspec.dat", {});
  const testing::memory_run r = run_in_memory(&game, {"turn01"});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.err.starts_with(
      "plexrank: warning: torpspec.dat: the torpedo data file is empty, so all its entries are "
      "0\n"))
      << r.err;
  EXPECT_NE(game.written("/game/turn01/plexrank.blt"), nullptr);
}

}  // namespace
}  // namespace plexrank
