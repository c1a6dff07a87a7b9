// End-to-end runs of the built program in temporary directories.
#include "driver/run.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "gamedata/reference_files.h"
#include "gamegen/game_generator.h"
#include "gamegen/memory_game.h"
#include "system/utf8_path.h"
#include "test_util.h"

namespace plexrank {
namespace {

using testing::exists;
using testing::list_dir;
using testing::read_text;
using testing::run_plexrank;
using testing::shown;
using testing::temp_dir;
using testing::write_bytes;

// What a run prints on stdout before its messages. Tests expecting messages append them to this
// text, and usage errors are expected to leave stdout empty, title included.
const char kTitle[] = "\nPlexrank v1.2\n\n";

// The reference tables of the worked examples, as files, and race names
// "Race 1" to "Race 11".
gamegen::reference_files example_references() {
  // Each component table gets a single record, so type number 1, which example_player gives its
  // freighters, is the one hull and engine they can use.
  const component_tables t = testing::example_tables();
  gamegen::reference_files r;
  r.hulls = {t.my_hull[0]};
  r.engines = {t.my_engine[0]};
  r.beams = {t.my_beam[0]};
  r.torps = {t.my_torp[0]};
  for (std::size_t i = 0; i < kRaces; ++i) {
    const std::string name = "Race " + std::to_string(i + 1);
    // Copies the characters without a terminating zero. The text must fit the fixed-size name
    // field; "Race 11", the longest, takes 7 bytes.
    std::memcpy(r.races[i].name.data(), name.data(), name.size());
  }
  return r;
}

// The ASSERT_TRUE makes this a void function, and a failure there returns from this helper alone.
// The calling test goes on, so a failed write shows up first here and then as missing files in the
// run.
void write_references(const std::string& dir, const gamegen::reference_files& r) {
  std::string err;
  ASSERT_TRUE(gamegen::write_reference_files(r, dir, &err)) << err;
}

// Player 1 of the hand-made game holds the worked examples' ship, planet
// and starbase:
//   ship      3.558452025                        -> ship_score 3, 1 capital ship
//   planet    13.0993156 (90 of 120 mines count)  -> planet_score 13, 1 planet
//   starbase  11.3714257 + 22.828571 = 34.1999967 -> starbase_score 34, 1 base
// for a total of 3 + 13 + 34 = 50. Player 2 has two freighters of
// 1.6542856 + 0.6 each (hull and engines, 400 credits): 4.5085712, so 4.
gamegen::player_game example_player(int number) {
  // Players 3 to 11 match neither branch below and keep empty lists, which gives them the rows of
  // zeros in the expected bulletins.
  gamegen::player_game g;
  g.player_number = static_cast<std::int16_t>(number);
  g.game_day = 51;
  // The date field is copied as exactly 10 characters with no terminator, so a replacement date
  // must also be 10 bytes long.
  std::memcpy(g.date.data(), "12-22-2026", 10);
  if (number == 1) {
    g.ships = {testing::example_ship()};
    planet p = testing::example_planet();
    // Gives the planet to player 1, the owner of the file it is put in.
    p.empire = 1;
    g.planets = {p};
    g.starbases = {testing::example_starbase()};
  } else if (number == 2) {
    // Value-initialization zeroes the other fields, so hull, engines and credits are what gives a
    // freighter its score. Two of them make 2 x (1.6542856 + 0.6) = 4.5085712, cut to 4, where
    // cutting each first would give 2 + 2, the same.
    ship s{};
    s.ship_type = s.engine_type = 1;
    s.credits = 400;
    g.ships = {s, s};
  }
  return g;
}

// Gives each test a directory of its own: the reference files lie at its root, which is handed to
// run_plexrank as the directory to run in, and the result files lie in its subdirectory "game".
// Tests first write a whole game with write_example_game, then damage, rename or remove single
// files, run the program and compare exit code, both streams and the files left behind.
class RunTest : public ::testing::Test {
 protected:
  // GoogleTest calls this before every test body, so a test that writes no game still has an empty
  // game directory to name.
  void SetUp() override { testing::make_directory(dir_ / "game"); }

  // Leaves 11 files in the game directory. The counts that tests make with list_dir start from
  // that number: 11 result files and a bulletin are 12.
  void write_example_game() {
    write_references(dir_.path(), example_references());
    for (int n = 1; n <= 11; ++n) write_result(n, gamegen::encode_result_file(example_player(n)));
  }
  // Tests call this again after write_example_game to replace one player's file, so the order
  // matters: writing the example game last would undo the change.
  void write_result(int n, const testing::bytes& b) {
    write_bytes(dir_ / ("game/player" + std::to_string(n) + ".rst"), b);
  }
  std::string bulletin() const { return read_text(dir_ / "game/plexrank.blt"); }

  // Runs the program on a well-formed game: exit 0, the title alone on
  // stdout, nothing on stderr.
  void run_clean(const std::vector<std::string>& args) {
    // These are EXPECTs, so a failed run still reaches the caller's comparison of the bulletin and
    // both failures are reported.
    const auto r = run_plexrank(dir_.path(), args);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, kTitle);
    EXPECT_EQ(r.err, "");
  }

  // GoogleTest builds a new fixture object for each test, so no files carry over from one test to
  // the next.
  temp_dir dir_;
};

// The bulletin of the hand-made game, written out whole.
const char kExampleBulletin[] =
    "\r\n"
    "                               DAY 51  (12-22-2026)\r\n"
    "\r\n"
    "\r\n"
    "                                             STAR           CAPITAL  CARGO\r\n"
    "    EMPIRE                         SCORE    BASES  PLANETS   SHIPS   SHIPS\r\n"
    "\r\n"
    " 1  Race 1                            50       1       1       1       0\r\n"
    " 2  Race 2                             4       0       0       0       2\r\n"
    " 3  Race 3                             0       0       0       0       0\r\n"
    " 4  Race 4                             0       0       0       0       0\r\n"
    " 5  Race 5                             0       0       0       0       0\r\n"
    " 6  Race 6                             0       0       0       0       0\r\n"
    " 7  Race 7                             0       0       0       0       0\r\n"
    " 8  Race 8                             0       0       0       0       0\r\n"
    " 9  Race 9                             0       0       0       0       0\r\n"
    "10  Race 10                            0       0       0       0       0\r\n"
    "11  Race 11                            0       0       0       0       0\r\n"
    "\r\n"
    "                                               1       1       1       2\r\n";

// Covers the whole path from files to bulletin. Player 1's row shows 50 = 3 + 13 + 34, and the
// last line adds up the count columns, not the scores.
TEST_F(RunTest, HandMadeGameBulletinIsPinnedByteForByte) {
  write_example_game();
  run_clean({"game"});
  EXPECT_EQ(bulletin(), kExampleBulletin);
  // 11 result files and the bulletin. A thirteenth entry would be something the run failed to
  // clean up.
  EXPECT_EQ(list_dir(dir_ / "game").size(), 12u) << "no temporary file left";
}

// With no directory named, the result files are looked for beside the reference files, and the
// bulletin is written there too.
TEST_F(RunTest, WithoutAnArgumentEverythingIsInTheCurrentDirectory) {
  write_example_game();
  for (int n = 1; n <= 11; ++n) {
    const std::string name = "player" + std::to_string(n) + ".rst";
    // Moves the result files up to the root, leaving "game" empty, so the run cannot pass by
    // finding them in the subdirectory.
    std::rename((dir_ / ("game/" + name)).c_str(), (dir_ / name).c_str());
  }
  const auto r = run_plexrank(dir_.path(), {});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, kTitle);
  EXPECT_EQ(read_text(dir_ / "plexrank.blt"), kExampleBulletin);
}

// On a file system that tells case apart, the program has to find both the reference files and the
// result files under names it does not spell that way itself.
TEST_F(RunTest, UpperCaseFileNamesAreFound) {
  write_example_game();
  auto upper_case_names = [](const std::string& dir) {
    for (const std::string& name : list_dir(dir)) {
      std::string upper = name;
      // std::toupper is undefined for negative values other than EOF, hence the cast to unsigned
      // char, as plain char may be signed.
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      std::rename((dir + "/" + name).c_str(), (dir + "/" + upper).c_str());
    }
  };
  // The root has to be renamed first, because the next call reaches the result files through the
  // new name GAME.
  upper_case_names(dir_.path());  // the game directory becomes GAME
  upper_case_names(dir_ / "GAME");
  const auto r = run_plexrank(dir_.path(), {"GAME"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, kTitle);
  // The input names are matched in upper case, but the bulletin is still created under its own
  // lower-case name.
  EXPECT_EQ(read_text(dir_ / "GAME/plexrank.blt"), kExampleBulletin);
}

// Two files are removed, not one, to show that the run goes on checking after the first missing
// file and names both before it gives up.
TEST_F(RunTest, MissingReferenceFilesAreAllReportedAndTheOldBulletinStays) {
  write_example_game();
  // A short text no run would produce, so any write to the bulletin, even an empty one, shows in
  // the last check.
  write_bytes(dir_ / "game/plexrank.blt", {'o', 'l', 'd'});
  std::remove((dir_ / "hullspec.dat").c_str());
  std::remove((dir_ / "torpspec.dat").c_str());
  const auto r = run_plexrank(dir_.path(), {"game"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, std::string(kTitle) +
                       "\nERROR: can't open the hull data file hullspec.dat\n"
                       "\nERROR: can't open the torpedo data file torpspec.dat\n");
  EXPECT_EQ(bulletin(), "old");
}

// Files not unpacked yet: a bulletin of zeros would replace the last good one.
TEST_F(RunTest, NoResultFileGivesElevenMessagesAndLeavesTheBulletin) {
  // Writes the reference files but no result files, so the run gets past loading the tables and
  // fails on the game itself.
  write_references(dir_.path(), example_references());
  write_bytes(dir_ / "game/plexrank.blt", {'o', 'l', 'd'});
  const auto r = run_plexrank(dir_.path(), {"--json", "game"});
  EXPECT_EQ(r.exit_code, 1);
  std::string want = kTitle;
  // The messages come in player order on stdout, while the one line that sums them up goes to
  // stderr.
  for (int n = 1; n <= 11; ++n) {
    want += "ERROR: Cannot open the result file " +
            shown(dir_.path() + "/game/player" + std::to_string(n) + ".rst") + "\n";
  }
  EXPECT_EQ(r.out, want);
  EXPECT_EQ(r.err, "plexrank: " + shown(dir_ / "game") +
                       ": no result file could be read, so nothing is written\n");
  EXPECT_EQ(bulletin(), "old");
  // The old bulletin is the one entry, so --json has created no file either and no temporary is
  // left.
  EXPECT_EQ(list_dir(dir_ / "game").size(), 1u);
}

// Each file read replaces the day and date of the one before it. Files 1 to 9 carry 12-01 to
// 12-09, and the last two are made unable to give a date, so file 9's is printed.
TEST_F(RunTest, DayAndDateComeFromTheLastFileThatHoldsThem) {
  write_example_game();
  for (int n = 1; n <= 9; ++n) {
    gamegen::player_game g = example_player(n);
    // The date is built from a single digit, "12-0" + "9" + "-2026", which stays at 10 characters
    // for n up to 9 only.
    std::memcpy(g.date.data(), ("12-0" + std::to_string(n) + "-2026").data(), 10);
    write_result(n, gamegen::encode_result_file(g));
  }
  // Player 11 is missing and player 10's file ends before its score section.
  std::remove((dir_ / "game/player11.rst").c_str());
  testing::bytes b = gamegen::encode_result_file(example_player(10));
  // Cuts the file exactly where its score section starts: 4043 bytes are left and the section is
  // at byte 4043, as the expected warning says. Player 10's date, 12-22-2026, would be in the
  // bulletin if it were still read.
  b.resize(b.size() - 144);
  write_result(10, b);
  const auto r = run_plexrank(dir_.path(), {"game"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(bulletin().find("DAY 51  (12-09-2026)"), std::string::npos);
  EXPECT_EQ(r.err, "plexrank: warning: " + shown(dir_.path() + "/game/player10.rst") +
                       ": score section: it starts at or past the end of the file "
                       "(section at byte 4043, file 4043 bytes)\n");
}

// A damaged section costs a player just that section: the run ends with status 0, each bad section
// has its own warning on stderr, and what can still be read is scored.
TEST_F(RunTest, DamagedSectionsAreReportedAndTheRunGoesOn) {
  write_example_game();
  testing::bytes b = gamegen::encode_result_file(example_player(1));
  // Positions in the file count from 1, so a stored 0 means byte -1, the number shown in the
  // warning.
  testing::put32(&b, 0, 0);                  // ships at position -1
  // The ships section starts at byte 32: a 2-byte count, one ship of 107 bytes, then the 2-byte
  // count of no sightings. That puts the count of planets at 32 + 2 + 107 + 2 = 143, the byte the
  // second warning names.
  testing::put16(&b, 32 + 2 + 107 + 2, -4);  // after the ship: sightings, then planets
  write_result(1, b);
  const auto r = run_plexrank(dir_.path(), {"game"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, std::string(kTitle) + "error\n");
  const std::string file = shown(dir_.path() + "/game/player1.rst");
  EXPECT_EQ(r.err, "plexrank: warning: " + file +
                       ": ships section: its position lies before the start of the file "
                       "(section at byte -1, file 4535 bytes)\n"
                       "plexrank: warning: " +
                       file +
                       ": planets section: its record count is negative "
                       "(0 of -4 records, section at byte 143, file 4535 bytes)\n");
  // The starbase alone is left for player 1.
  EXPECT_EQ(bulletin(),
            "\r\n"
            "                               DAY 51  (12-22-2026)\r\n"
            "\r\n"
            "\r\n"
            "                                             STAR           CAPITAL  CARGO\r\n"
            "    EMPIRE                         SCORE    BASES  PLANETS   SHIPS   SHIPS\r\n"
            "\r\n"
            " 1  Race 1                            34       1       0       0       0\r\n"
            " 2  Race 2                             4       0       0       0       2\r\n"
            " 3  Race 3                             0       0       0       0       0\r\n"
            " 4  Race 4                             0       0       0       0       0\r\n"
            " 5  Race 5                             0       0       0       0       0\r\n"
            " 6  Race 6                             0       0       0       0       0\r\n"
            " 7  Race 7                             0       0       0       0       0\r\n"
            " 8  Race 8                             0       0       0       0       0\r\n"
            " 9  Race 9                             0       0       0       0       0\r\n"
            "10  Race 10                            0       0       0       0       0\r\n"
            "11  Race 11                            0       0       0       0       0\r\n"
            "\r\n"
            "                                               1       0       0       2\r\n");
}

// The reason has to be the system's own for the directory, not a later failure to create a
// bulletin inside it.
TEST_F(RunTest, MissingGameDirectoryIsNamedWithTheSystemsReason) {
  write_references(dir_.path(), example_references());
  const auto r = run_plexrank(dir_.path(), {"nosuchgame"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out.find("ERROR: Cannot create the file "), std::string::npos);
  const std::string named = "plexrank: " + shown(dir_ / "nosuchgame") + ": ";
  // The wording of the reason depends on the platform, so the part common to all is checked here
  // and the exact POSIX text below.
  EXPECT_TRUE(r.err.starts_with(named) && r.err.ends_with(", so nothing is written\n")) << r.err;
#ifndef _WIN32
  EXPECT_EQ(r.err, named + "No such file or directory, so nothing is written\n");
#endif
  EXPECT_FALSE(exists(dir_ / "nosuchgame"));
}

// The failure comes in the middle of writing, after the new file could be created, which is why
// the message says "write" where the next test's says "create".
TEST_F(RunTest, BulletinThatCannotBeWrittenLeavesTheOldOneAndNoTemporary) {
  if (!testing::kHasProcessLimits)
    GTEST_SKIP() << "no file-size limit for a process to fail a write";
  write_example_game();
  // The old content differs from any bulletin in length and bytes, so neither a partial write nor
  // a truncation could be mistaken for it.
  const testing::bytes old(3000, 'o');  // larger than the limit below
  write_bytes(dir_ / "game/plexrank.blt", old);
  // The last argument limits the size of a file the process may write to 1000 bytes. The bulletin
  // is longer than that, so its write fails with "File too large".
  const auto r = run_plexrank(dir_.path(), {"game"}, 1000);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, std::string(kTitle) + "ERROR: Cannot write the file " +
                       shown(dir_ / "game/plexrank.blt") + "\n");
  EXPECT_EQ(r.err, "plexrank: " + shown(dir_ / "game/plexrank.blt") + ": File too large\n");
  EXPECT_EQ(testing::read_bytes(dir_ / "game/plexrank.blt"), old);
  // 11 result files and the old bulletin: the partly written file is gone.
  EXPECT_EQ(list_dir(dir_ / "game").size(), 12u);
}

// Here the name of the bulletin is taken by a directory, which a file cannot replace.
TEST_F(RunTest, DirectoryAtTheBulletinPathCannotBeCreated) {
  write_example_game();
  testing::make_directory(dir_ / "game/plexrank.blt");
  const auto r = run_plexrank(dir_.path(), {"game"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, std::string(kTitle) + "ERROR: Cannot create the file " +
                       shown(dir_ / "game/plexrank.blt") + "\n");
  EXPECT_EQ(r.err, "plexrank: " + shown(dir_ / "game/plexrank.blt") + ": Is a directory\n");
  // 11 result files and the directory that stands at the bulletin's path.
  EXPECT_EQ(list_dir(dir_ / "game").size(), 12u) << "no temporary file left";
}

TEST_F(RunTest, BadGameDirectoryArguments) {
  write_example_game();
  write_bytes(dir_ / "afile", {'x'});
  // 5000 characters exceed both the usual limit of 255 for one name and Linux's 4096 for a whole
  // path.
  const std::string long_name(5000, 'L');
  struct {
    std::string argument;
    int exit_code;
  } cases[] = {
      {"afile", 1},    // a file, not a directory: no result files, no bulletin
      {long_name, 1},  // longer than any path the system takes
      {"../" + utf8_string(utf8_path(dir_.path()).filename()) + "/game", 0},
  };
  for (const auto& c : cases) {
    const auto r = run_plexrank(dir_.path(), {c.argument});
    // Cuts the argument to 40 characters so that a failure does not print all 5000.
    EXPECT_EQ(r.exit_code, c.exit_code) << c.argument.substr(0, 40);
    if (c.exit_code == 1) {
      EXPECT_NE(r.out.find("ERROR: Cannot open the result file "), std::string::npos);
      EXPECT_NE(r.err.find(", so nothing is written\n"), std::string::npos);
    }
  }
  EXPECT_FALSE(exists(dir_ / "afile/plexrank.blt"));
}

TEST_F(RunTest, NonAsciiDirectoryNamesAreUsedAsTheyAre) {
  write_example_game();
#ifdef _WIN32
  // Names are UTF-16 there: one beyond its first plane is a surrogate pair.
  const std::string name = "caf\xC3\xA9 \xE2\x98\x83 \xF0\x9D\x84\x9E";
#else
  // The byte FF occurs in no valid UTF-8 text, so a program that converted the name on its way
  // would lose the directory.
  const std::string name = "caf\xC3\xA9 \xFF";  // names are bytes, in no encoding
#endif
  // The game is written under its plain name first and the directory renamed afterwards, so the
  // fixture's helpers need not handle the odd name.
  std::filesystem::rename(utf8_path(dir_ / "game"), utf8_path(dir_ / name));
  const auto r = run_plexrank(dir_.path(), {name});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, kTitle);
  EXPECT_TRUE(exists(dir_ / (name + "/plexrank.blt")));
}

#ifdef _WIN32
TEST_F(RunTest, AQuoteNoWindowsPathCanHoldIsAUsageError) {
  write_example_game();
  // Typed as "game one\" --json, the C runtime hands over this one argument.
  const std::string mistyped = "game one\" --json";
  // The same bad path is given as a game directory and as the value of an option. Both must give
  // the same message, quoting the path without "--html=".
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{mistyped}, {"--html=" + mistyped, "game"}}) {
    const auto r = run_plexrank(dir_.path(), args);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "plexrank: '" + mistyped +
                         "' holds a quote, which no path can: a backslash before a closing quote "
                         "makes it a quote; leave the backslash out (\"game one\") or double it "
                         "(\"game one\\\\\")\nTry 'plexrank --help' for more information.\n");
    EXPECT_FALSE(exists(dir_ / "game/plexrank.blt"));
  }
  // A title is no path.
  EXPECT_EQ(run_plexrank(dir_.path(), {"--title=\"Our\" League", "game"}).exit_code, 0);
}

// After "--" the argument counts as a game directory, so no help is printed.
TEST_F(RunTest, SlashQuestionMarkAsksForHelpBeforeDoubleDash) {
  EXPECT_TRUE(run_plexrank(dir_.path(), {"/?"}).out.starts_with("Usage: plexrank"));
  EXPECT_FALSE(run_plexrank(dir_.path(), {"--", "/?"}).out.starts_with("Usage: plexrank"));
}
#endif

// An empty argument is not the same as none: it must be refused, not taken for the current
// directory.
TEST_F(RunTest, EmptyGameDirectoryArgumentIsAUsageError) {
  write_example_game();
  const auto r = run_plexrank(dir_.path(), {""});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("empty"), std::string::npos);
}

// The columns hold the parts of the score instead of the counts. Player 1's 3, 13 and 34 add up to
// the 50 of the usual layout, while the last line keeps the counts 1, 1, 1 and 2 of that layout.
TEST_F(RunTest, BreakdownOptionWritesTheScoreBreakdownLayout) {
  write_example_game();
  run_clean({"--breakdown", "game"});
  EXPECT_EQ(bulletin(),
            "\r\n"
            "                               DAY 51  (12-22-2026)\r\n"
            "\r\n"
            "\r\n"
            "                                                   STAR   MINE\r\n"
            "    EMPIRE                         SHIPS PLANETS  BASES  FIELDS\r\n"
            "\r\n"
            " 1  Race 1                             3     13     34      0\r\n"
            " 2  Race 2                             4      0      0      0\r\n"
            " 3  Race 3                             0      0      0      0\r\n"
            " 4  Race 4                             0      0      0      0\r\n"
            " 5  Race 5                             0      0      0      0\r\n"
            " 6  Race 6                             0      0      0      0\r\n"
            " 7  Race 7                             0      0      0      0\r\n"
            " 8  Race 8                             0      0      0      0\r\n"
            " 9  Race 9                             0      0      0      0\r\n"
            "10  Race 10                            0      0      0      0\r\n"
            "11  Race 11                            0      0      0      0\r\n"
            "\r\n"
            "                                               1       1       1       2\r\n");
}

TEST_F(RunTest, OptionsLeaveTheConsoleAndTheBulletinAsTheyAre) {
  write_example_game();
  // This run is the reference the others are compared with, and it also shows that no JSON is
  // written unless asked for.
  const auto plain = run_plexrank(dir_.path(), {"game"});
  const std::string plain_bulletin = bulletin();
  EXPECT_FALSE(exists(dir_ / "game/plexrank.json"));
  // The first element spells out its type because the list's element type is deduced from it; the
  // inner brace lists after it have none of their own. The cases put the option before the
  // directory, after it, and end the options with "--".
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--json", "game"}, {"game", "--json"}, {"--", "game"}}) {
    const auto r = run_plexrank(dir_.path(), args);
    EXPECT_EQ(r.exit_code, plain.exit_code) << args[0];
    EXPECT_EQ(r.out, plain.out) << args[0];
    EXPECT_EQ(r.err, plain.err) << args[0];
    EXPECT_EQ(bulletin(), plain_bulletin) << args[0];
  }
}

// The game directory is complete, so an ordinary run would write a bulletin. Its absence shows
// that help, version and usage errors end the program before any scoring, even where a directory
// or a good option is given as well.
TEST_F(RunTest, HelpVersionAndUnknownOptionsWriteNothing) {
  write_example_game();
  struct {
    std::vector<std::string> args;
    int exit_code;
    const char* out_starts;
    const char* err;
  } cases[] = {
      {{"--help"}, 0, "Usage: plexrank [OPTION]... [GAME_DIR]...\n", ""},
      {{"-h", "game"}, 0, "Usage: plexrank", ""},
      {{"-V"}, 0, "plexrank 1.2.0\n", ""},
      {{"game", "--help"}, 0, "Usage: plexrank", ""},
      {{"--version"}, 0, "plexrank 1.2.0\n", ""},
      {{"--x", "game"},
       2,
       "",
       "plexrank: unknown option '--x'\nTry 'plexrank --help' for more information.\n"},
      {{"game", "--json", "--breakdwn"},
       2,
       "",
       "plexrank: unknown option '--breakdwn'\nTry 'plexrank --help' for more information.\n"},
      {{"--j", "game"},
       2,
       "",
       "plexrank: option '--j' is ambiguous; possibilities: '--json' '--jobs'\n"
       "Try 'plexrank --help' for more information.\n"},
      {{"game", "-j", "0"},
       2,
       "",
       "plexrank: invalid number of jobs '0'\nTry 'plexrank --help' for more information.\n"},
  };
  // The start of stdout is compared, as the help text is long, but stderr is compared whole. The
  // "--j" row shows that an abbreviation fitting two options is refused with both named.
  for (const auto& c : cases) {
    const auto r = run_plexrank(dir_.path(), c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.args.back();
    EXPECT_TRUE(r.out.starts_with(c.out_starts)) << r.out;
    EXPECT_EQ(r.err, c.err);
    EXPECT_FALSE(exists(dir_ / "game/plexrank.blt")) << c.args.back();
    EXPECT_FALSE(exists(dir_ / "game/plexrank.json")) << c.args.back();
  }
  // The version is the whole output, without the title.
  EXPECT_EQ(run_plexrank(dir_.path(), {"--version"}).out, "plexrank 1.2.0\n");
}

TEST_F(RunTest, JsonStandingsAgreeWithTheBulletin) {
  // Race 3 carries code page 437 bytes; the last result file's date has a
  // zero byte inside, which ends the text in the bulletin and in the JSON.
  auto refs = example_references();
  // Clears the field first, so nothing but zeros follows the copied name.
  refs.races[2].name.fill(0);
  // 13 characters and the literal's terminating zero make the 14 bytes copied.
  std::memcpy(refs.races[2].name.data(), "K\x84hri \"Cl\xE0ns\"", 14);
  write_references(dir_.path(), refs);
  for (int n = 1; n <= 11; ++n) {
    auto p = example_player(n);
    // Player 3 gets player 2's freighters and so the same score of 4, which makes a tie whose
    // order can be checked.
    if (n == 3) p.ships = example_player(2).ships;
    // Exactly 10 bytes are copied, the zero in the fifth place included. This is the last result
    // file, so its date is the one shown, ending after "12-2".
    if (n == 11) std::memcpy(p.date.data(), "12-2\0-2026", 10);
    write_result(n, gamegen::encode_result_file(p));
  }
  // Player 7's file exists but is empty and player 8's is missing. Both must show "read" as false,
  // whereas the other players with zero scores show true.
  write_bytes(dir_ / "game/player7.rst", {});  // holds nothing: not read
  std::remove((dir_ / "game/player8.rst").c_str());

  const auto r = run_plexrank(dir_.path(), {"game", "--json"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  const auto doc = nlohmann::json::parse(read_text(dir_ / "game/plexrank.json"));
  EXPECT_EQ(doc["game_day"], 51);
  EXPECT_EQ(doc["event_date"], "12-2");
  const auto players = doc["players"];
  ASSERT_EQ(players.size(), 11u);
  EXPECT_EQ(players[0]["player"], 1);
  EXPECT_EQ(players[0]["total_score"], 50);
  EXPECT_EQ(players[0]["starbase_score"], 34);
  EXPECT_EQ(players[1]["player"], 2);
  EXPECT_EQ(players[2]["player"], 3);  // equal to player 2, after it
  // Code page 437's 84 is a-umlaut, C3 A4 in UTF-8, and its E0 is alpha, CE B1. The bulletin below
  // keeps the single bytes.
  EXPECT_EQ(players[2]["name"], "K\xC3\xA4hri \"Cl\xCE\xB1ns\"");

  // The bulletin holds the name's bytes as they are and the date up to the
  // zero byte; every JSON entry has the numbers of its bulletin row.
  EXPECT_EQ(bulletin(),
            "\r\n"
            "                               DAY 51  (12-2      )\r\n"
            "\r\n"
            "\r\n"
            "                                             STAR           CAPITAL  CARGO\r\n"
            "    EMPIRE                         SCORE    BASES  PLANETS   SHIPS   SHIPS\r\n"
            "\r\n"
            " 1  Race 1                            50       1       1       1       0\r\n"
            " 2  Race 2                             4       0       0       0       2\r\n"
            " 3  K\x84hri \"Cl\xE0ns\"                      4       0       0       0       2\r\n"
            " 4  Race 4                             0       0       0       0       0\r\n"
            " 5  Race 5                             0       0       0       0       0\r\n"
            " 6  Race 6                             0       0       0       0       0\r\n"
            " 7  Race 7                             0       0       0       0       0\r\n"
            " 8  Race 8                             0       0       0       0       0\r\n"
            " 9  Race 9                             0       0       0       0       0\r\n"
            "10  Race 10                            0       0       0       0       0\r\n"
            "11  Race 11                            0       0       0       0       0\r\n"
            "\r\n"
            "                                               1       1       1       4\r\n");
  // One row per bulletin line, in the order of the JSON entries. In this game the order by rank is
  // also that by player number, as ties keep the lower number first.
  struct {
    int player, total_score, no_starbases, no_planets, no_capital_ships, no_freighters;
  } rows[] = {{1, 50, 1, 1, 1, 0}, {2, 4, 0, 0, 0, 2},  {3, 4, 0, 0, 0, 2}, {4, 0, 0, 0, 0, 0},
              {5, 0, 0, 0, 0, 0},  {6, 0, 0, 0, 0, 0},  {7, 0, 0, 0, 0, 0}, {8, 0, 0, 0, 0, 0},
              {9, 0, 0, 0, 0, 0},  {10, 0, 0, 0, 0, 0}, {11, 0, 0, 0, 0, 0}};
  for (std::size_t i = 0; i < players.size(); ++i) {
    const auto& p = players[i];
    const auto& want = rows[i];
    // Ranks run from 1 without sharing: players 2 and 3 have equal scores but ranks 2 and 3.
    EXPECT_EQ(p["rank"], i + 1);
    EXPECT_EQ(p["player"], want.player) << "rank " << i + 1;
    EXPECT_EQ(p["read"], want.player != 7 && want.player != 8) << want.player;
    EXPECT_EQ(p["total_score"], want.total_score) << want.player;
    EXPECT_EQ(p["no_starbases"], want.no_starbases) << want.player;
    EXPECT_EQ(p["no_planets"], want.no_planets) << want.player;
    EXPECT_EQ(p["no_capital_ships"], want.no_capital_ships) << want.player;
    EXPECT_EQ(p["no_freighters"], want.no_freighters) << want.player;
    // The total must be the sum of the three parts as written, such as 3 + 13 + 34 = 50 for player
    // 1.
    EXPECT_EQ(
        p["total_score"].get<int>(),
        p["ship_score"].get<int>() + p["planet_score"].get<int>() + p["starbase_score"].get<int>());
    // Player 3's name was replaced above and has its own check.
    if (want.player != 3) {
      EXPECT_EQ(p["name"], "Race " + std::to_string(want.player));
    }
  }
}

// A failure of this output is reported on stderr alone, so stdout holds just the title, unlike a
// failed bulletin, which also has an ERROR line there.
TEST_F(RunTest, JsonThatCannotBeCreatedStopsTheRun) {
  write_example_game();
  testing::make_directory(dir_ / "game/plexrank.json");
  const auto r = run_plexrank(dir_.path(), {"--json", "game"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, kTitle);
  EXPECT_EQ(r.err, "plexrank: " + shown(dir_ / "game/plexrank.json") + ": Is a directory\n");
  // 11 result files, the directory in the JSON's place and the bulletin, which is there in spite
  // of the failure.
  EXPECT_EQ(list_dir(dir_ / "game").size(), 13u) << "no temporary file left";
}

// The bulletin is complete when the text version fails, so a status of 1 does not mean that
// nothing was written.
TEST_F(RunTest, BulletinTextThatCannotBeCreatedStopsTheRunAfterTheBulletin) {
  write_example_game();
  testing::make_directory(dir_ / "game/plexrank.txt");
  const auto r = run_plexrank(dir_.path(), {"--text", "game"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, kTitle);
  EXPECT_EQ(r.err, "plexrank: " + shown(dir_ / "game/plexrank.txt") + ": Is a directory\n");
  EXPECT_EQ(read_text(dir_ / "game/plexrank.blt"), kExampleBulletin);
}

TEST_F(RunTest, FilesTooLargeToHoldScoreAsWhenServedFromMemory) {
  // Player 1's file (about 270 KB) streams from its descriptor, the others
  // are read whole; a run served from memory must write the same bulletin.
  const auto refs = gamegen::generate_reference_files(4);
  write_references(dir_.path(), refs);
  gamegen::memory_game memory;
  // The memory game gets the very bytes written to disk, under bare names, so both runs score with
  // the same tables.
  for (const reference_file& f : kReferenceFiles) {
    memory.add(f.name, testing::read_bytes(dir_ / f.name));
  }
  for (int n = 1; n <= 11; ++n) {
    auto g = gamegen::generate_player(
        4, n, n == 1 ? gamegen::game_size::large : gamegen::game_size::demo, refs);
    if (n == 1) {
      // Fixes the counts whatever the generator made: longer lists are cut and shorter ones filled
      // up with zeroed records. The last check relies on the 500 starbases.
      g.ships.resize(1000);
      g.planets.resize(1000);
      g.starbases.resize(500);
    }
    const auto bytes = gamegen::encode_result_file(g);
    if (n == 1) {
      // Guards the premise of the test: if the records or the generator shrank, the file might be
      // read whole and the comparison would prove nothing about streaming.
      ASSERT_GT(bytes.size(), 200000u);
    }
    write_result(n, bytes);
    // The memory game's current directory is /game, so the argument "game" means /game/game there.
    memory.add("/game/game/player" + std::to_string(n) + ".rst", bytes);
  }
  const auto r = run_plexrank(dir_.path(), {"game"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  const char* argv[] = {"plexrank", "game"};
  // The run in this process needs streams for its messages; the null device takes both, as the
  // bulletin is what is compared.
  std::FILE* null = std::fopen(testing::kNullDevice, "w");
  EXPECT_EQ(run(2, argv, null, null, memory), 0);
  std::fclose(null);
  // An ASSERT, because the next line dereferences the pointer.
  ASSERT_NE(memory.written("/game/game/plexrank.blt"), nullptr);
  EXPECT_EQ(bulletin(), *memory.written("/game/game/plexrank.blt"));
  // Two equal bulletins could both have dropped records, so the count given above is looked for as
  // well.
  EXPECT_NE(bulletin().find("    500    "), std::string::npos) << "player 1's 500 starbases";
}

TEST_F(RunTest, GeneratedDemoGameBulletinIsPinned) {
  // The demo game of the README (seed 1). Any change to the generator, the
  // valuation or the layout shows here first.
  std::string err;
  // The generator writes reference files and results itself, so nothing of the hand-made game is
  // used here.
  ASSERT_TRUE(gamegen::write_game(1, gamegen::game_size::demo, dir_.path(), "game", &err)) << err;
  // The generated files must also be well formed: any warning on stderr fails the test, even if
  // the bulletin is right.
  run_clean({"game"});
  EXPECT_EQ(bulletin(),
            "\r\n"
            "                               DAY 46  (08-23-2027)\r\n"
            "\r\n"
            "\r\n"
            "                                             STAR           CAPITAL  CARGO\r\n"
            "    EMPIRE                         SCORE    BASES  PLANETS   SHIPS   SHIPS\r\n"
            "\r\n"
            " 1  United Republics of Morrow De   4338       4      31      44      11\r\n"
            " 2  Sable Drift Syndicate           4277       6      34      22       1\r\n"
            " 3  The Amber Collective            4207       4      28      48      21\r\n"
            " 4  Zhaal Swarm                     4170       4      37      25      12\r\n"
            " 5  Children of the Ninth Star      3084       2      21      53       6\r\n"
            " 6  Kethri Clans                    2642       8      14      26       7\r\n"
            " 7  Free Worlds of Halcyon          2616       7      12      40      13\r\n"
            " 8  The Quorl Hegemony              2594       4       9      47      17\r\n"
            " 9  Orsic Mining Combine            2334       3      15      40       4\r\n"
            "10  The Veltrane Concord            2305       5      14      21       9\r\n"
            "11  Imperial Tessaran Navy          2230       5       8      41       8\r\n"
            "\r\n"
            "                                              52     223     407     109\r\n");
}

}  // namespace
}  // namespace plexrank
