// The score history kept by whole runs: turns run in any order and again,
// the defaults beside the bulletin, a history or a page that is not to be
// replaced, and runs at once into one history.
#include <gtest/gtest.h>

#ifdef _WIN32
#include "system/win32_api.h"
#include "system/win32_text.h"
#else
#include <sys/stat.h>

#include "system/posix_features.h"
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>

#include "gamegen/game_generator.h"
#include "gamegen/memory_game.h"
#include "report/history.h"
#include "report/page/page_text.h"
#include "report/standings_page.h"
#include "system/utf8_path.h"
#include "test_util.h"

namespace plexrank {
namespace {

using testing::add_mixed_turn;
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

std::string day_of_turn(int turn) {
  return std::to_string(
      gamegen::generate_turn(1, 1, turn, gamegen::generate_reference_files(1)).game_day);
}

TEST(HistoryRunTest, AStaleResultFileLeavesTheHistoryAndThePageAsTheyWere) {
  gamegen::memory_game game;
  game.add_turns(1, 1);
  // Turn 2, but player 11's file is turn 1's and player 5's is missing (no day either way).
  add_mixed_turn(&game, "mixed", [](int n) { return n == 11 ? 1 : n == 5 ? 0 : 2; });
  ASSERT_EQ(testing::run_in_memory(&game, {"--history=h.csv", "--html=p.html", "turn01"}).status,
            0);
  const std::string history = *game.written("h.csv"), page = *game.written("p.html");
  const testing::memory_run r =
      testing::run_in_memory(&game, {"--json", "--history=h.csv", "--html=p.html", "mixed"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "plexrank: warning: /game/mixed/player11.rst is of day " + day_of_turn(1) +
                       ", the other result files of day " + day_of_turn(2) +
                       "\n"
                       "plexrank: h.csv: the result files are not all of one day, so no turn is "
                       "recorded\n"
                       "plexrank: p.html: the result files are not all of one day, so the page is "
                       "left as it is\n");
  EXPECT_EQ(*game.written("h.csv"), history);
  EXPECT_EQ(*game.written("p.html"), page);
  // The bulletin and the JSON hold this turn's files, the day the last file read gave.
  EXPECT_NE(game.written("/game/mixed/plexrank.blt")->find("DAY " + day_of_turn(1) + "  ("),
            std::string::npos);
  EXPECT_EQ(nlohmann::json::parse(*game.written("/game/mixed/plexrank.json"))["game_day"],
            std::stoi(day_of_turn(1)));
}

TEST(HistoryRunTest, AStaleResultFileWritesNoPageToStandardOutput) {
  gamegen::memory_game game;
  game.add_turns(1, 1);
  add_mixed_turn(&game, "mixed", [](int n) { return n == 11 ? 1 : 2; });
  const testing::memory_run r = testing::run_in_memory(&game, {"--html=-", "mixed"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(
      r.err.ends_with("plexrank: standard output: the result files are not all of one "
                      "day, so no page is written\n"))
      << r.err;
}

TEST(HistoryRunTest, ARerunWithFewerFilesKeepsTheRowsThatWereRead) {
  gamegen::memory_game game;
  game.add_turns(1, 2);
  add_mixed_turn(&game, "partial", [](int n) { return n % 3 == 0 ? 0 : 2; });
  for (const char* turn : {"turn01", "turn02"}) {
    ASSERT_EQ(testing::run_in_memory(&game, {"--history=h.csv", turn}).status, 0);
  }
  const std::string history = *game.written("h.csv");
  // Turn 2 again without the files of players 3, 6 and 9: what was read stays.
  const testing::memory_run r =
      testing::run_in_memory(&game, {"--history=h.csv", "--html=p.html", "partial"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(*game.written("h.csv"), history);
  EXPECT_EQ(game.written("p.html")->find("not read"), std::string::npos);
  ASSERT_EQ(testing::run_in_memory(&game, {"--history=h.csv", "turn02"}).status, 0);
  EXPECT_EQ(*game.written("h.csv"), history);
}

TEST(HistoryRunTest, NamesThatSpreadsheetsTakeForFormulasReachEveryOutputAsTheyAre) {
  gamegen::memory_game game;
  gamegen::reference_files refs = gamegen::generate_reference_files(1);
  const std::string names[] = {"=SUM(1+1)*cmd", "'=x, y", "-Minus"};
  for (std::size_t i = 0; i < 3; ++i) {
    refs.races[i].name.fill('\0');
    std::copy(names[i].begin(), names[i].end(), refs.races[i].name.begin());
  }
  game.add_references(refs);
  add_mixed_turn(&game, "turn01", [](int) { return 1; });
  add_mixed_turn(&game, "turn02", [](int) { return 2; });
  for (const char* turn : {"turn01", "turn02"}) {
    const testing::memory_run r =
        testing::run_in_memory(&game, {"--json", "--history=h.csv", "--html=p.html", turn});
    ASSERT_EQ(r.status, 0) << r.err;
  }
  const std::string& csv = *game.written("h.csv");
  EXPECT_NE(csv.find(",\"'=SUM(1+1)*cmd\","), std::string::npos);
  EXPECT_NE(csv.find(",\"''=x, y\","), std::string::npos);
  EXPECT_NE(csv.find(",\"'-Minus\","), std::string::npos);
  const history_parse p = parse_history(csv);
  ASSERT_EQ(p.rows.size(), 22u);
  const auto json = nlohmann::json::parse(*game.written("/game/turn02/plexrank.json"));
  const std::string& page = *game.written("p.html");
  for (std::size_t i = 0; i < 3; ++i) {
    for (const history_row& row : p.rows) {
      if (row.player == static_cast<int>(i + 1)) {
        EXPECT_EQ(row.name, names[i]);
      }
    }
    EXPECT_NE(game.written("/game/turn02/plexrank.blt")->find(names[i]), std::string::npos);
    EXPECT_NE(page.find(escape_html(names[i]) + "<"), std::string::npos) << names[i];
    EXPECT_EQ(page.find(escape_html("'" + names[i])), std::string::npos) << names[i];
  }
  EXPECT_NE(json.dump().find("\"=SUM(1+1)*cmd\""), std::string::npos);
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

// Result files cut before the day of their score section may be any
// turn's: the bulletin shows what they hold, the history takes none of them.
TEST(HistoryRunTest, FilesThatGiveNoDayRecordNoTurnAndThePageNoDay) {
  gamegen::memory_game game;
  game.add_turns(1, 1);
  const gamegen::reference_files refs = gamegen::generate_reference_files(1);
  for (int n = 1; n <= 11; ++n) {
    const gamegen::player_game g = gamegen::generate_turn(1, n, 1, refs);
    std::vector<std::uint8_t> b = gamegen::encode_result_file(g);
    b.resize(gamegen::layout_of(g).offset[6] + 100);  // the date, but not the day
    game.add("/game/cut/player" + std::to_string(n) + ".rst", b);
  }
  const testing::memory_run r =
      testing::run_in_memory(&game, {"--history=league.csv", "--html=p.html", "cut"});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.err.ends_with(
      "plexrank: warning: league.csv: no result file's day could be read, so no turn is "
      "recorded\n"))
      << r.err;
  EXPECT_EQ(r.err.find("its day cannot be read"), std::string::npos) << "one line says it";
  EXPECT_EQ(game.written("league.csv"), nullptr);
  EXPECT_NE(game.written("/game/cut/plexrank.blt")->find("DAY 0  ("), std::string::npos);
  const std::string& page = *game.written("p.html");
  EXPECT_NE(page.find("No turn has been read yet"), std::string::npos);
  EXPECT_EQ(page.find("day 0"), std::string::npos);
}

TEST(HistoryRunTest, ThePageShowsTheLatestTurnWhicheverTurnIsRun) {
  gamegen::memory_game game;
  game.add_turns(1, 2);
  for (const char* turn : {"turn02", "turn01"}) {
    const auto r =
        testing::run_in_memory(&game, {"--json", "--history=h.csv", "--html=p.html", turn});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
  }
  const auto day = [&](const char* turn) {
    const std::string path = "/game/" + std::string(turn) + "/plexrank.json";
    return std::to_string(nlohmann::json::parse(*game.written(path))["game_day"].get<int>());
  };
  const std::string& page = *game.written("p.html");
  EXPECT_NE(page.find("<h1>Standings, day " + day("turn02") + "</h1>"), std::string::npos);
  EXPECT_NE(
      page.find("This run read day " + day("turn01") + ", the page shows day " + day("turn02")),
      std::string::npos);
}

TEST(HistoryRunTest, FilesBesideTheBulletinThatCannotBeWrittenAreReportedOnStandardError) {
  temp_dir dir;
  std::string error;
  ASSERT_TRUE(gamegen::write_turns(1, 1, dir.path(), &error)) << error;
  testing::make_directory(dir / "adir");
#ifdef _WIN32
  const std::string no_such = error_text(ERROR_PATH_NOT_FOUND);  // Windows' words, as shown
#else
  const std::string no_such = "No such file or directory";
#endif
  struct {
    std::vector<std::string> args;
    long file_size_limit;
    std::string message;
  } cases[] = {
      {{"--html=nodir/page.html"}, 0, "plexrank: nodir/page.html: " + no_such + "\n"},
      {{"--history=nodir/h.csv"}, 0, "plexrank: nodir/h.csv: " + no_such + "\n"},
      {{"--history=adir"}, 0, "plexrank: adir: Is a directory\n"},
      {{"--html=adir"}, 0, "plexrank: adir: Is a directory\n"},
      {{"--html=page.html"}, 10000, "plexrank: page.html: File too large\n"},
  };
  for (auto& c : cases) {
    if (c.file_size_limit != 0 && !testing::kHasProcessLimits) continue;
    c.args.push_back("turn01");
    const auto r = run_plexrank(dir.path(), c.args, c.file_size_limit);
    EXPECT_EQ(r.exit_code, 1) << c.message;
    EXPECT_EQ(r.out, "\nPlexrank v1.2\n\n") << c.message;
    EXPECT_EQ(r.err, c.message);
    EXPECT_TRUE(testing::exists(dir / "turn01/plexrank.blt"));
  }
}

// The history of history_turn's rows for days `first` to `last`, as the
// program writes it.
std::string history_of_days(int first, int last) {
  std::string history = format_history({});
  for (int day = first; day <= last; ++day) {
    const std::string turn = format_history(history_turn(static_cast<std::int16_t>(day)));
    history.append(turn, turn.find('\n') + 1);
  }
  return history;
}

TEST(HistoryRunTest, AHistoryOfEveryDayStaysWithinTwiceItsSizeAndItsPageSmall) {
  temp_dir dir;
  std::string error;
  ASSERT_TRUE(gamegen::write_turns(1, 1, dir.path(), &error)) << error;
  std::string history = history_of_days(1, 32767);
  std::string lf = history;
  std::erase(lf, '\r');  // as a Unix tool leaves it
  for (const std::string* text : {&history, &lf}) {
    testing::write_bytes(dir / "league.csv", testing::bytes(text->begin(), text->end()));
    // The sanitizers' own memory would not fit the bound; Windows has none.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(_WIN32)
    const long limit = 0;
#else
    const long limit = 2 * static_cast<long>(text->size());
#endif
    // One thread: a thread's stack counts against the limit.
    const auto r =
        run_plexrank(dir.path(), {"--jobs=1", "--history=league.csv", "--html=page.html", "turn01"},
                     0, 0, limit);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string after = read_text(dir / "league.csv");
    EXPECT_EQ(std::count(after.begin(), after.end(), '\n'), 1 + 11 * 32767);
    EXPECT_EQ(std::count(after.begin(), after.end(), '\r'), 1 + 11 * 32767);
    EXPECT_LT(testing::read_bytes(dir / "page.html").size(), std::size_t{2} << 20);
  }
}

// Why a test of the memory a run takes cannot be made here, or null.
const char* no_memory_limit() {
  if (!testing::kHasProcessLimits) return "no limit of the memory a process takes";
  // A limit set for a program run under an emulator binds the emulator.
  if (*PLEXRANK_EMULATOR != 0) return "the limit would bind the emulator, not the program";
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return "the sanitizers' own memory would not fit the bound";
#else
  return nullptr;
#endif
}

// A file larger than any history is refused unread, and what stands where
// the page goes is judged by how it starts: neither is read whole, so a
// file of 100 GB (holding nothing, sparse) costs no memory.
TEST(HistoryRunTest, AHugeFileInPlaceOfTheHistoryOrThePageIsNotReadWhole) {
#ifdef _WIN32
  GTEST_SKIP() << "no limit of the memory a process takes on Windows";
#else
  temp_dir dir;
  std::string error;
  ASSERT_TRUE(gamegen::write_turns(1, 1, dir.path(), &error)) << error;
  constexpr std::uintmax_t kHuge = std::uintmax_t{100} << 30;
  const long memory = no_memory_limit() != nullptr ? 0 : 64 << 20;
  testing::write_bytes(dir / "league.csv", {});
  std::filesystem::resize_file(dir / "league.csv", kHuge);
  auto r = run_plexrank(dir.path(), {"--history=league.csv", "turn01"}, 0, 0, memory);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "plexrank: league.csv: larger than any score history can be (" +
                       std::to_string(kHistoryMaxBytes) + " bytes)\n");
  EXPECT_EQ(std::filesystem::file_size(dir / "league.csv"), kHuge);

  testing::write_bytes(dir / "page.html", {});
  std::filesystem::resize_file(dir / "page.html", kHuge);
  r = run_plexrank(dir.path(), {"--html=page.html", "turn01"}, 0, 0, memory);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "plexrank: page.html: not a standings page, so it is left as it is\n");
  EXPECT_EQ(std::filesystem::file_size(dir / "page.html"), kHuge);

  testing::write_bytes(dir / "page.html", testing::bytes(kPageStart.begin(), kPageStart.end()));
  std::filesystem::resize_file(dir / "page.html", kHuge);
  r = run_plexrank(dir.path(), {"--html=page.html", "turn01"}, 0, 0, memory);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_LT(std::filesystem::file_size(dir / "page.html"), std::uintmax_t{1} << 20);
#endif
}

// A row of twenty million fields is refused for its field count in a little
// more memory than its text.
TEST(HistoryRunTest, ALineOfCommasCostsNoMoreThanItsText) {
  if (const char* why = no_memory_limit()) GTEST_SKIP() << why;
  temp_dir dir;
  std::string error;
  ASSERT_TRUE(gamegen::write_turns(1, 1, dir.path(), &error)) << error;
  const std::string history = format_history({}) + std::string(20 << 20, ',') + "\r\n";
  testing::write_bytes(dir / "league.csv", testing::bytes(history.begin(), history.end()));
  const auto r = run_plexrank(dir.path(), {"--jobs=1", "--history=league.csv", "turn01"}, 0, 0,
                              3 * static_cast<long>(history.size()));
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "plexrank: league.csv:2: the row does not hold fifteen fields\n");
  EXPECT_EQ(read_text(dir / "league.csv"), history);
}

TEST(HistoryRunTest, AHistoryThatDoesNotParseIsLeftByteForByte) {
  temp_dir dir;
  std::string error;
  ASSERT_TRUE(gamegen::write_turns(1, 1, dir.path(), &error)) << error;
  // Lines 2 and 3 hold the first row, whose name holds a line break.
  std::vector<history_row> broken_name = history_turn(3);
  broken_name[0].name = "Empire\r\n11";
  const std::string two_line_row = format_history(broken_name);
  struct {
    std::string contents, message;
  } cases[] = {
      {"name,score\r\nKethri,12\r\n",
       "plexrank: league.csv:1: the first line is not the history's header row\n"},
      {format_history(history_turn(3)) + "3,d,1,2,n,12x,1,0,0,0,0,0,0,0,true\r\n",
       "plexrank: league.csv:13: the field total_score is not a whole number in its range\n"},
      {"game_day,rank,player,no_colonies\r\n3,1,2,40\r\n",
       "plexrank: league.csv:1: the column no_colonies is unknown to this version, which would "
       "lose "
       "it\n"},
      {"game_day,rank,player,name\r\n3,1,2,n\r\n3,2,3\r\n",
       "plexrank: league.csv:3: the row does not hold four fields\n"},
      {format_history(history_turn(3)) + "4,\"open\r\n",
       "plexrank: league.csv:13: a quoted field is never closed\n"},
      {format_history(history_turn(3)) + "3,d,11,4,n,1,1,0,0,0,0,0,0,0,true\r\n",
       "plexrank: league.csv:13: day 3, player 4 is recorded twice\n"},
      {two_line_row + "3,d,1,2,n,12x,1,0,0,0,0,0,0,0,true\r\n",
       "plexrank: league.csv:14: the field total_score is not a whole number in its range\n"},
      {two_line_row + "4,d,1,2,\"a\nb\"c,1,1,0,0,0,0,0,0,0,true\r\n",
       "plexrank: league.csv:15: a quote or a carriage return stands inside a field\n"},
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
  const std::string notes = "<!doctype html>\n<p>League rules</p>\n";
  testing::write_bytes(dir / "notes.html", testing::bytes(notes.begin(), notes.end()));
  // A page mistyped onto the history, a result file or someone else's page
  // leaves them as they are.
  for (const char* target : {"league.csv", "turn01/player1.rst", "notes.html"}) {
    const auto r = run_plexrank(
        dir.path(), {"--history=league.csv", std::string("--html=") + target, "turn01"});
    EXPECT_EQ(r.exit_code, 1) << target;
    EXPECT_EQ(r.err, "plexrank: " + std::string(target) +
                         ": not a standings page, so it is left as it is\n");
  }
  EXPECT_EQ(read_text(dir / "league.csv"), history);
  EXPECT_EQ(testing::read_bytes(dir / "turn01/player1.rst"), result);
  EXPECT_EQ(read_text(dir / "notes.html"), notes);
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
  EXPECT_EQ(r.err, "plexrank: league.csv: not a regular file\n");
#endif
}

// A game whose file system records how each file is replaced and, when
// asked, has no lock to give (as a share without a lock service), or has
// another program hold the lock until its clock reaches `held_for`.
class lockless_game : public gamegen::memory_game {
 public:
  bool locks_fail = false;
  std::chrono::steady_clock::duration held_for{0};
  std::vector<std::pair<std::string, durability>> replaced;

  write_result replace_file(const game_dir& dir, std::string_view name, std::string_view contents,
                            durability kind) override {
    replaced.emplace_back(dir.path_of(name), kind);
    return memory_game::replace_file(dir, name, contents, kind);
  }
  lock_result lock_file(const game_dir& dir, std::string_view name, lock_use use) override {
    if (locks_fail) return {lock_status::failed, nullptr, errno_text(ENOLCK)};
    if (now().time_since_epoch() < held_for) return {lock_status::busy, nullptr, {}};
    return memory_game::lock_file(dir, name, use);
  }
};

TEST(HistoryRunTest, OnlyTheHistoryIsFlushedBeforeItTakesItsName) {
  lockless_game game;
  game.add_turns(1, 1);
  ASSERT_EQ(testing::run_in_memory(&game,
                                   {"--json", "--history=league.csv", "--html=page.html", "turn01"})
                .status,
            0);
  EXPECT_EQ(game.replaced, (std::vector<std::pair<std::string, durability>>{
                               {"/game/turn01/plexrank.blt", durability::plain},
                               {"/game/turn01/plexrank.json", durability::plain},
                               {"league.csv", durability::flushed},
                               {"page.html", durability::plain}}));
}

TEST(HistoryRunTest, WithoutALockTheRunStopsAndLeavesTheHistory) {
  lockless_game game;
  game.add_turns(1, 1);
  ASSERT_EQ(testing::run_in_memory(&game, {"--history", "turn01"}).status, 0);
  const std::string path = "/game/turn01/plexrank-history.csv";
  const std::string history = *game.written(path);
  game.locks_fail = true;
  // Recording a turn, and drawing the page from the history.
  for (const char* option : {"--history", "--html"}) {
    game.replaced.clear();
    const testing::memory_run r = testing::run_in_memory(&game, {option, "turn01"});
    EXPECT_EQ(r.status, 1) << option;
    EXPECT_EQ(r.err, "plexrank: " + path + ": cannot lock the score history: No locks available\n");
    // The bulletin first, then nothing.
    EXPECT_EQ(game.replaced, (std::vector<std::pair<std::string, durability>>{
                                 {"/game/turn01/plexrank.blt", durability::plain}}))
        << option;
    EXPECT_EQ(*game.written(path), history);
  }
}

// A lock another program holds is waited for, quietly for a second, then
// said on stderr; held for a minute, the run gives up and leaves the
// history as it was.
TEST(HistoryRunTest, ALockHeldElsewhereIsWaitedForAMinuteAtMost) {
  const std::string path = "/game/turn01/plexrank-history.csv";
  const std::string waiting = "plexrank: " + path +
                              ": waiting for the lock of the score history, which another "
                              "program holds\n";
  const struct {
    std::chrono::milliseconds held_for;
    int status;
    std::string err;
  } cases[] = {
      {std::chrono::milliseconds(900), 0, ""},
      {std::chrono::seconds(59), 0, waiting},
      {std::chrono::hours(1), 1,
       waiting + "plexrank: " + path +
           ": cannot lock the score history: another program has held its lock for 60 "
           "seconds\n"},
  };
  for (const auto& c : cases) {
    lockless_game game;
    game.add_turns(1, 1);
    ASSERT_EQ(testing::run_in_memory(&game, {"--history", "turn01"}).status, 0);
    const std::string history = *game.written(path);
    for (const char* option : {"--history", "--html"}) {
      const auto start = game.now();
      game.held_for = start.time_since_epoch() + c.held_for;
      game.replaced.clear();
      const testing::memory_run r = testing::run_in_memory(&game, {option, "turn01"});
      EXPECT_EQ(r.status, c.status) << c.held_for.count() << option;
      EXPECT_EQ(r.err, c.err) << c.held_for.count() << option;
      if (c.status != 0) {
        EXPECT_LT(game.now() - start, std::chrono::seconds(61)) << option;
        EXPECT_EQ(game.replaced, (std::vector<std::pair<std::string, durability>>{
                                     {"/game/turn01/plexrank.blt", durability::plain}}))
            << option;
        EXPECT_EQ(*game.written(path), history) << option;
      }
    }
  }
}

// A game whose memory runs out where a test says: reading the history,
// replacing a file by name, or reading a result file's records (on any of
// the pass's threads).
class starving_game : public gamegen::memory_game {
 public:
  enum class at { history_read, replacing, record_read } starve = at::history_read;
  std::string replacing;

  whole_file_result read_file(const game_dir& dir, std::string_view name, read_limit limit,
                              std::string* contents) override {
    if (starve == at::history_read) throw std::bad_alloc();
    return memory_game::read_file(dir, name, limit, contents);
  }
  write_result replace_file(const game_dir& dir, std::string_view name, std::string_view contents,
                            durability kind) override {
    if (starve == at::replacing && dir.path_of(name) == replacing) throw std::bad_alloc();
    return memory_game::replace_file(dir, name, contents, kind);
  }
  opened_file open_input(const game_dir& dir, std::string_view name) override {
    opened_file f = memory_game::open_input(dir, name);
    if (starve == at::record_read && f.file) f.file = std::make_unique<starved>(std::move(f.file));
    return f;
  }

 private:
  // Reads its header, then runs out of memory.
  class starved final : public random_access_file {
   public:
    explicit starved(std::unique_ptr<random_access_file> in) : in_(std::move(in)) {}
    std::int64_t size() const override { return in_->size(); }
    read_result read_at(std::int64_t offset, std::span<std::uint8_t> out) const override {
      if (offset > 64) throw std::bad_alloc();
      return in_->read_at(offset, out);
    }

   private:
    std::unique_ptr<random_access_file> in_;
  };
};

// Out of memory anywhere, a run says so and stops, exit 1, with every file
// it had not replaced yet as it was.
TEST(HistoryRunTest, OutOfMemoryStopsTheRunAndLeavesWhatItHadNotReplaced) {
  using at = starving_game::at;
  const std::string blt = "/game/turn01/plexrank.blt", page = "page.html";
  const struct {
    at starve;
    std::string replacing;
    const char* jobs;
    bool bulletin_replaced, history_replaced;  // before the memory ran out
  } cases[] = {
      {at::history_read, "", "--jobs=1", true, false},
      {at::replacing, "league.csv", "--jobs=1", true, false},
      {at::replacing, page, "--jobs=1", true, true},
      {at::record_read, "", "--jobs=1", false, false},
      {at::record_read, "", "--jobs=4", false, false},
  };
  for (const auto& c : cases) {
    starving_game game;
    game.add_turns(1, 1);
    game.add("league.csv", {});
    game.starve = c.starve;
    game.replacing = c.replacing;
    const testing::memory_run r = testing::run_in_memory(
        &game, {c.jobs, "--history=league.csv", "--html=page.html", "turn01"});
    const std::string what = c.replacing + " " + c.jobs;
    EXPECT_EQ(r.status, 1) << what;
    EXPECT_EQ(r.err, "plexrank: out of memory\n") << what;
    EXPECT_EQ(game.written(blt) != nullptr, c.bulletin_replaced) << what;
    EXPECT_EQ(game.written("league.csv") != nullptr, c.history_replaced) << what;
    EXPECT_EQ(game.written(page), nullptr) << what;
  }
}

// The same with the memory that the system gives: under each limit a run
// either records the turn or runs out of memory, with the history old or
// new, never torn, the page (written last) old, and no file left behind.
TEST(HistoryRunTest, UnderAMemoryLimitARunRecordsItsTurnOrLeavesEverything) {
  if (const char* why = no_memory_limit()) GTEST_SKIP() << why;
  temp_dir dir;
  std::string error;
  ASSERT_TRUE(gamegen::write_turns(1, 1, dir.path(), &error)) << error;
  const std::string history = history_of_days(2, 10000);
  const std::string page = std::string(kPageStart) + "</title>old";
  int ran_out = 0;
  for (const double times : {0.5, 1.25, 3.0}) {
    testing::write_bytes(dir / "league.csv", testing::bytes(history.begin(), history.end()));
    testing::write_bytes(dir / "page.html", testing::bytes(page.begin(), page.end()));
    const std::vector<std::string> before = testing::list_dir(dir.path());
    const auto r =
        run_plexrank(dir.path(), {"--jobs=1", "--history=league.csv", "--html=page.html", "turn01"},
                     0, 0, static_cast<long>(times * static_cast<double>(history.size())));
    EXPECT_EQ(testing::list_dir(dir.path()), before) << times;
    const std::string after = read_text(dir / "league.csv");
    const history_parse parsed = parse_history(after);
    const bool recorded =
        parsed.fault == history_fault::none && parsed.rows.size() >= 11 * 9999 && after != history;
    if (r.exit_code == 0) {
      EXPECT_TRUE(recorded) << times;
      continue;
    }
    ++ran_out;
    EXPECT_EQ(r.exit_code, 1) << times;
    EXPECT_EQ(r.err, "plexrank: out of memory\n") << times;
    EXPECT_TRUE(recorded || after == history) << times;
    EXPECT_EQ(read_text(dir / "page.html"), page) << times;
  }
  EXPECT_GT(ran_out, 0);
}

// Runs at once into one history, each recording a turn of its own, the
// history named in turn by each of `names` ("@" stands for the test's
// directory, so that a name can be absolute).
struct concurrent_case {
  const char* what;
  std::function<void(const std::string& dir)> setup;
  std::vector<std::string> names;
  const char* history;  // where every name leads, relative to the directory
  bool unprivileged = false;
  // Walks through a directory its user may search but not list, which a
  // build that opens directories for reading to walk them (one with
  // neither O_PATH nor O_SEARCH) cannot.
  bool search_only = false;
};

void PrintTo(const concurrent_case& c, std::ostream* os) {
  *os << c.what;
}

const concurrent_case kConcurrentCases[] = {
    {"OneName", [](const std::string&) {}, {"league.csv"}, "league.csv"},
    {"HardLinksInTwoDirectories",
     [](const std::string& d) {
       testing::make_directory(d + "/a");
       testing::make_directory(d + "/b");
       testing::write_bytes(d + "/a/league.csv", {});
       std::filesystem::create_hard_link(utf8_path(d + "/a/league.csv"),
                                         utf8_path(d + "/b/league.csv"));
     },
     {"a/league.csv", "b/league.csv"},
     "b/league.csv"},
#ifndef _WIN32
    {"ASymlinkAndTheFileByRelativeAndAbsolutePaths",
     [](const std::string& d) {
       ASSERT_EQ(mkdir((d + "/data").c_str(), 0755), 0);
       ASSERT_EQ(symlink("data/league.csv", (d + "/league.csv").c_str()), 0);
     },
     {"league.csv", "data/league.csv", "@/data/league.csv"},
     "data/league.csv"},
    {"ADirectoryItsUserMayNotList",
     [](const std::string& d) {
       ASSERT_EQ(mkdir((d + "/closed").c_str(), 0333), 0);
       ASSERT_EQ(chmod((d + "/closed").c_str(), 0333), 0);
     },
     {"closed/league.csv"},
     "closed/league.csv",
     true,
     true},
#endif
};

// Starts every run before any is waited for; how many did not exit 0.
int run_and_count_failures(const std::string& dir, const std::vector<std::string>& histories,
                           const std::string& program) {
  std::vector<std::vector<std::string>> runs;
  for (std::size_t t = 0; t < histories.size(); ++t) {
    char turn[32];
    std::snprintf(turn, sizeof turn, "turn%02u", static_cast<unsigned>(t + 1));
    runs.push_back({"--history=" + histories[t], turn});
  }
  int failures = 0;
  for (const int code : testing::run_plexrank_at_once(dir, runs, program))
    failures += code != 0 ? 1 : 0;
  return std::min(failures, 100);
}

class ConcurrentHistoryTest : public ::testing::TestWithParam<concurrent_case> {};

TEST_P(ConcurrentHistoryTest, RunsAtOnceIntoOneHistoryByAnyOfItsNamesLoseNoTurn) {
  const concurrent_case& c = GetParam();
  constexpr int kTurns = 60;
  temp_dir dir;
#ifndef _WIN32
  if (c.search_only && !PLEXRANK_HAS_O_PATH && !PLEXRANK_HAS_O_SEARCH) {
    GTEST_SKIP() << "this build opens a directory for reading to walk through it";
  }
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);  // so that nobody can reach it
#endif
  std::string error;
  ASSERT_TRUE(gamegen::write_turns(1, kTurns, dir.path(), &error)) << error;
  std::vector<std::string> histories;
  for (int t = 1; t <= kTurns; ++t) {
    char turn[16];
    std::snprintf(turn, sizeof turn, "/turn%02d", t);
#ifndef _WIN32
    ASSERT_EQ(chmod((dir.path() + turn).c_str(), 0777), 0);  // its bulletin is written there
#endif
    std::string name = c.names[static_cast<std::size_t>(t) % c.names.size()];
    if (name.starts_with("@")) name = dir.path() + name.substr(1);
    histories.push_back(name);
  }
  c.setup(dir.path());
  if (HasFatalFailure()) return;
#ifdef _WIN32
  const int failures = run_and_count_failures(dir.path(), histories, "");
#else
  // Run as nobody, a copy of the program in the test's directory: the build
  // tree may lie where nobody cannot reach it (a home directory of mode 0700).
  const std::string program = c.unprivileged ? testing::copy_of_plexrank(dir.path()) : "";
  const int failures = testing::run_in_child(
      [&] { return run_and_count_failures(dir.path(), histories, program); }, c.unprivileged);
  if (failures == testing::kCannotDropPrivileges) GTEST_SKIP() << "cannot become the user nobody";
#endif
  EXPECT_EQ(failures, 0) << "runs that did not exit 0";
  const history_parse parsed = parse_history(read_text(dir / c.history));
  EXPECT_EQ(parsed.fault, history_fault::none);
  EXPECT_EQ(parsed.rows.size(), 11u * kTurns);
}

INSTANTIATE_TEST_SUITE_P(Names, ConcurrentHistoryTest, ::testing::ValuesIn(kConcurrentCases),
                         [](const auto& tested) { return std::string(tested.param.what); });

}  // namespace
}  // namespace plexrank
