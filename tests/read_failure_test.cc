// Whole runs over files that fail while they are read, as a failing disk or
// a dropped network share fails: served from memory through the run's file
// system, one file failing at its start or in its middle.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "driver/run.h"
#include "gamegen/memory_game.h"
#include "test_util.h"

namespace plexrank {
namespace {

// A game in which chosen files are missing, or fail every read that
// reaches one byte of theirs.
class failing_game : public gamegen::memory_game {
 public:
  // A missing file for nullopt, else a file failing at that share of it.
  std::map<std::string, std::optional<double>> faults;

  opened_file open_input(const game_dir& dir, std::string_view name) override {
    opened_file f = memory_game::open_input(dir, name);
    const auto fault = faults.find(dir.path_of(name));
    if (!f.file || fault == faults.end()) return f;
    if (!fault->second) return {};
    testing::bytes data(static_cast<std::size_t>(f.file->size()));
    f.file->read_at(0, data);
    const auto bad = static_cast<std::int64_t>(*fault->second * static_cast<double>(data.size()));
    f.file = std::make_unique<testing::failing_file>(std::move(data), bad);
    return f;
  }
};

struct run_output {
  int status = -1;
  std::string out, err;
  const std::string* bulletin = nullptr;
  const std::string* json = nullptr;
};

run_output run_game(failing_game* game, std::vector<std::string> args) {
  args.insert(args.begin(), "plexrank");
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  run_output r;
  const testing::output_text text = testing::capture_output([&](std::FILE* out, std::FILE* err) {
    r.status = run(static_cast<int>(argv.size()), argv.data(), out, err, *game);
  });
  r.out = text.out;
  r.err = text.err;
  r.bulletin = game->written("/game/turn01/plexrank.blt");
  r.json = game->written("/game/turn01/plexrank.json");
  return r;
}

constexpr double kStart = 0.0, kMiddle = 0.5;

TEST(ReadFailureTest, AReferenceFileThatCannotBeReadStopsTheRunAsAMissingOneDoes) {
  struct {
    const char* file;
    double at;
    const char* line;
  } cases[] = {
      {"hullspec.dat", kStart, "\nERROR: can't open the hull data file hullspec.dat\n"},
      {"hullspec.dat", kMiddle, "\nERROR: can't open the hull data file hullspec.dat\n"},
      {"race.nm", kStart, "\nERROR: can't open the race data file race.nm\n"},
      {"race.nm", kMiddle, "\nERROR: can't open the race data file race.nm\n"},
  };
  for (const auto& c : cases) {
    failing_game game;
    game.add_turns(1, 1);
    // Another file missing as well: every loader still runs.
    game.faults = {{c.file, c.at}, {"torpspec.dat", std::nullopt}};
    const run_output r = run_game(&game, {"turn01"});
    EXPECT_EQ(r.status, 1) << c.file;
    const std::string torp = "\nERROR: can't open the torpedo data file torpspec.dat\n";
    const bool hull = std::string(c.file) == "hullspec.dat";
    EXPECT_EQ(r.out, "\nPlexrank v1.2\n\n" + (hull ? c.line + torp : torp + c.line)) << c.file;
    // The missing one is there to be read whole, so nothing tells why it did not open.
    const std::string failed = "plexrank: /game/" + std::string(c.file) + ": Input/output error\n";
    const std::string torp_err = "plexrank: /game/torpspec.dat: the file could not be opened\n";
    EXPECT_EQ(r.err, hull ? failed + torp_err : torp_err + failed) << c.file;
    EXPECT_EQ(r.bulletin, nullptr) << "the old bulletin stays";
  }
}

TEST(ReadFailureTest, AResultFileThatCannotBeReadIsOneThatDidNotOpen) {
  const std::string player3 = "/game/turn01/player3.rst";
  for (const char* jobs : {"--jobs=1", "--jobs=3"}) {
    failing_game missing;
    missing.add_turns(1, 1);
    missing.faults = {{player3, std::nullopt}};
    const run_output want = run_game(&missing, {jobs, "--json", "turn01"});
    ASSERT_EQ(want.status, 0);
    ASSERT_NE(want.bulletin, nullptr);
    ASSERT_NE(want.out.find("ERROR: Cannot open the result file " + player3 + "\n"),
              std::string::npos);
    for (const double at : {kStart, kMiddle}) {
      failing_game game;
      game.add_turns(1, 1);
      game.faults = {{player3, at}};
      const run_output r = run_game(&game, {jobs, "--json", "turn01"});
      EXPECT_EQ(r.status, 0) << jobs << " " << at;
      EXPECT_EQ(r.out, want.out) << jobs << " " << at;
      EXPECT_EQ(r.err, "plexrank: " + player3 + ": Input/output error\n") << jobs << " " << at;
      ASSERT_NE(r.bulletin, nullptr);
      EXPECT_EQ(*r.bulletin, *want.bulletin) << jobs << " " << at;
      EXPECT_EQ(*r.json, *want.json) << "read false, zeros: " << jobs << " " << at;
    }
  }
}

}  // namespace
}  // namespace plexrank
