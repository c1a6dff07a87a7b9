// The pass on several threads gives the one-thread pass's results and
// messages to the byte, whatever the damage and however many threads; and
// the day of the turn that its files are of.
#include "driver/read_game.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "driver/in_order.h"
#include "gamegen/game_generator.h"
#include "system/memory_file_system.h"
#include "system/system_calls.h"
#include "test_util.h"

namespace plexrank {
namespace {

using testing::bytes;

// Players of a few pieces a section, with counts that are no multiple of a
// piece, so that pieces are valued out of order and tails are short.
struct game {
  component_tables tables;
  std::map<std::string, bytes> files;  // by name in the directory
};

game make_game(std::uint64_t seed) {
  game g;
  const auto refs = gamegen::generate_reference_files(seed);
  g.tables = gamegen::as_tables(refs);
  for (int n = 1; n <= 11; ++n) {
    auto p = gamegen::generate_player(seed, n, gamegen::game_size::large, refs);
    p.ships.resize(static_cast<std::size_t>(1500 + 97 * n));
    p.planets.resize(static_cast<std::size_t>(1300 + 89 * n));
    p.starbases.resize(static_cast<std::size_t>(900 + 83 * n));
    g.files["player" + std::to_string(n) + ".rst"] = gamegen::encode_result_file(p);
  }
  return g;
}

struct outcome {
  pass_result pass;
  std::string out, err;
};

// Where threads wait until another lets them through, once for all.
class gate {
 public:
  void open() {
    {
      const std::lock_guard<std::mutex> held(lock_);
      open_ = true;
    }
    opened_.notify_all();
  }
  void wait_until_open() {
    std::unique_lock<std::mutex> held(lock_);
    opened_.wait(held, [&] { return open_; });
  }

 private:
  std::mutex lock_;
  std::condition_variable opened_;
  bool open_ = false;
};

// Opens files of `g`, serving some as failing reads; counts the files
// alive, and refuses for want of handles beyond `limit` of them. The
// processors it tells of are those of `calls`. Made on the thread that
// runs the pass, which it tells from the pass's other threads.
struct opener final : memory_file_system {
  explicit opener(const game* of, system_calls& calls = native_system_calls())
      : memory_file_system("/game", calls), g(of) {}
  const game* g;
  std::thread::id caller = std::this_thread::get_id();
  std::map<std::string, std::int64_t> bad_byte;
  int limit = 1000;
  // Refused once for want of handles, and only once every other file has
  // closed meanwhile: another file is open when this opening starts, and
  // none when it is refused.
  std::string refused_after_a_close;
  // Refused for want of handles when first asked for. A second ask, which
  // the pass never makes, is served, so that a pass that keeps asking reads
  // the file rather than hangs.
  std::set<std::string> refused_for_good;
  // Set, the pass's other threads read only once an opening was refused:
  // until then every file opened stays open.
  bool others_read_after_a_refusal = false;
  std::shared_ptr<gate> refusal = std::make_shared<gate>();
  std::shared_ptr<std::atomic<int>> alive = std::make_shared<std::atomic<int>>(0);
  std::shared_ptr<std::atomic<int>> refused = std::make_shared<std::atomic<int>>(0);
  // The threads the pass had started at each opening, when set.
  std::shared_ptr<std::vector<int>> threads_at_openings;
  std::shared_ptr<std::atomic<int>> threads_started;

  // Set, reads past a file's header on the pass's other threads run out
  // of memory, and the calling thread's reads after a refusal wait until
  // one of them has.
  bool only_caller_has_memory = false;
  std::shared_ptr<gate> ran_out = std::make_shared<gate>();

  class counted final : public random_access_file {
   public:
    counted(std::unique_ptr<random_access_file> in, const opener& by)
        : in_(std::move(in)), by_(by) {}
    ~counted() override { --*by_.alive; }
    std::int64_t size() const override { return in_->size(); }
    read_result read_at(std::int64_t offset, std::span<std::uint8_t> out) const override {
      const bool by_caller = std::this_thread::get_id() == by_.caller;
      if (!by_caller && by_.others_read_after_a_refusal) by_.refusal->wait_until_open();
      if (by_.only_caller_has_memory) {
        if (!by_caller && offset > 64) {
          by_.ran_out->open();
          throw std::bad_alloc();
        }
        if (by_caller && *by_.refused > 0) by_.ran_out->wait_until_open();
      }
      return in_->read_at(offset, out);
    }

   private:
    std::unique_ptr<random_access_file> in_;
    const opener& by_;  // outlives the pass, and so its files
  };

  opened_file open_input(const game_dir&, std::string_view name) override {
    if (threads_at_openings) threads_at_openings->push_back(*threads_started);
    const auto it = g->files.find(std::string(name));
    if (it == g->files.end()) return {nullptr, open_status::missing};
    if (name == refused_after_a_close) {
      refused_after_a_close.clear();
      refusal->open();
      while (*alive > 0) std::this_thread::yield();
      return refuse();
    }
    if (refused_for_good.erase(std::string(name)) == 1 || *alive >= limit) return refuse();
    ++*alive;
    const auto bad = bad_byte.find(it->first);
    std::unique_ptr<random_access_file> in =
        bad == bad_byte.end() ? std::unique_ptr<random_access_file>(std::make_unique<memory_file>(
                                    std::span<const std::uint8_t>(it->second)))
                              : std::make_unique<testing::failing_file>(it->second, bad->second);
    return {std::make_unique<counted>(std::move(in), *this), open_status::ok};
  }

  opened_file refuse() {
    ++*refused;
    refusal->open();
    return {nullptr, open_status::no_handles, "Too many open files"};
  }
};

// The pass on `jobs` threads (1: the calling thread alone, as when the
// system gives no other), or, for 0, on as many as the game's size and the
// processors call for, started once the files opened so far hold enough.
outcome run_pass(const game& g, opener open, unsigned jobs) {
  const game_dir dir("g/", nullptr);
  outcome o;
  const testing::output_text text = testing::capture_output([&](std::FILE* out, std::FILE* err) {
    o.pass = read_game(open, dir, g.tables, jobs, out, err);
  });
  o.out = text.out;
  o.err = text.err;
  return o;
}

void expect_same(const outcome& one, const outcome& many, const std::string& what) {
  EXPECT_EQ(many.out, one.out) << what;
  EXPECT_EQ(many.err, one.err) << what;
  EXPECT_EQ(many.pass.read, one.pass.read) << what;
  EXPECT_EQ(many.pass.game_day, one.pass.game_day) << what;
  EXPECT_EQ(many.pass.day_of, one.pass.day_of) << what;
  EXPECT_EQ(many.pass.event_date, one.pass.event_date) << what;
  for (std::size_t x = 0; x < kPlayers; ++x) {
    const score& a = one.pass.player[x];
    const score& b = many.pass.player[x];
    EXPECT_EQ(b.ship_score, a.ship_score) << what << ", player " << x + 1;
    EXPECT_EQ(b.planet_score, a.planet_score) << what << ", player " << x + 1;
    EXPECT_EQ(b.starbase_score, a.starbase_score) << what << ", player " << x + 1;
    EXPECT_EQ(b.no_starbases, a.no_starbases) << what << ", player " << x + 1;
    EXPECT_EQ(b.no_planets, a.no_planets) << what << ", player " << x + 1;
    EXPECT_EQ(b.no_capital_ships, a.no_capital_ships) << what << ", player " << x + 1;
    EXPECT_EQ(b.no_freighters, a.no_freighters) << what << ", player " << x + 1;
  }
}

TEST(InOrderTest, ItemsComingInAnyOrderAreHandedOnInNumberOrder) {
  // Scores are truncated totals, which rarely show a sum formed out of
  // order; the order itself is what must hold.
  for (const std::vector<std::size_t>& arrivals :
       {std::vector<std::size_t>{}, {0}, {0, 1, 2, 3}, {3, 2, 1, 0}, {2, 0, 3, 1, 4}}) {
    in_order<std::size_t> items(arrivals.size());
    std::vector<std::size_t> handed;
    for (const std::size_t i : arrivals) {
      items.arrive(i, i, [&](std::size_t item) { handed.push_back(item); });
    }
    std::vector<std::size_t> want(arrivals.size());
    for (std::size_t i = 0; i < want.size(); ++i) want[i] = i;
    EXPECT_EQ(handed, want);
  }
  in_order<int> items(3);
  int handed = 0;
  items.arrive(1, 1, [&](int) { ++handed; });
  EXPECT_EQ(handed, 0) << "item 1 waits for item 0";
}

TEST(ReadGameTest, EveryThreadCountGivesTheOneThreadPass) {
  const game g = make_game(11);
  opener open(&g);
  const outcome one = run_pass(g, open, 1);
  EXPECT_EQ(one.err, "");
  for (const unsigned jobs : {2u, 3u, 8u, 33u, 0u}) {
    expect_same(one, run_pass(g, open, jobs), std::to_string(jobs) + " jobs");
  }
}

// Calls that tell of `cores` processors, and count the threads the pass
// has started through them.
class processors final : public system_calls_wrapper {
 public:
  explicit processors(unsigned cores) : cores_(cores) {}
  unsigned available_cores() override { return cores_; }
  std::unique_ptr<started_thread> start_thread(std::function<void()> work) override {
    std::unique_ptr<started_thread> thread = system_calls_wrapper::start_thread(std::move(work));
    if (thread) ++*started;
    return thread;
  }
  std::shared_ptr<std::atomic<int>> started = std::make_shared<std::atomic<int>>(0);

 private:
  unsigned cores_;
};

// The threads beside the calling one, as the pass starts them through the
// system's calls, are counted at each opening.
TEST(ReadGameTest, UnaskedAGameOfManyBytesTakesAThreadMoreThanTheProcessors) {
  const game large = make_game(16);
  std::size_t before_the_last = 0;
  for (int n = 1; n <= 10; ++n)
    before_the_last += large.files.at("player" + std::to_string(n) + ".rst").size();
  ASSERT_GE(before_the_last, static_cast<std::size_t>(kParallelGameBytes))
      << "the threads start before the last file opens";
  game small;
  small.tables = large.tables;
  small.files["player1.rst"] = large.files.at("player1.rst");
  ASSERT_LT(small.files["player1.rst"].size(), static_cast<std::size_t>(kParallelGameBytes));
  const outcome one = run_pass(large, opener(&large), 1);
  const struct {
    const game* g;
    unsigned cores;
    int beside;  // threads beside the calling one
  } cases[] = {
      {&large, 1, 0},  // the calling thread alone
      {&large, 3, 3},
      {&small, 8, 0},  // threads would cost more than they save
  };
  for (const auto& c : cases) {
    const std::string what = std::to_string(c.cores) + " processors, " +
                             (c.g == &large ? "a large game" : "a small game");
    processors cores(c.cores);
    opener open(c.g, cores);
    open.threads_started = cores.started;
    open.threads_at_openings = std::make_shared<std::vector<int>>();
    const outcome o = run_pass(*c.g, open, 0);
    if (c.g == &large) expect_same(one, o, what);
    ASSERT_EQ(open.threads_at_openings->size(), kPlayers) << what;
    EXPECT_EQ(open.threads_at_openings->back(), c.beside)
        << what << ": started before the last opening";
    EXPECT_EQ(*cores.started, c.beside) << what;
  }
}

TEST(ReadGameTest, DamagedAndMissingFilesGiveTheSameResultsAndMessages) {
  game g = make_game(12);
  const std::size_t size = g.files["player4.rst"].size();
  // Cut inside a piece of each section, at the section table, and to nothing.
  g.files["player2.rst"].resize(size / 3);
  g.files["player3.rst"].resize(size / 2 + 77);
  g.files["player4.rst"].resize(size - 200);
  g.files["player5.rst"].resize(20);
  g.files["player6.rst"].clear();
  g.files.erase("player7.rst");
  g.files.erase("player11.rst");
  // A negative position for player 8's ships, a count past the file's end
  // for player 9's planets.
  testing::put32(&g.files["player8.rst"], 0, -5);
  testing::put32(&g.files["player9.rst"], 4, 1'000'000'000);
  opener open(&g);
  open.bad_byte["player10.rst"] = static_cast<std::int64_t>(size / 2);  // a piece that fails
  const outcome one = run_pass(g, open, 1);
  EXPECT_NE(one.err, "");
  EXPECT_NE(one.out, "");
  for (const unsigned jobs : {2u, 5u, 16u, 0u}) {
    expect_same(one, run_pass(g, open, jobs), std::to_string(jobs) + " jobs");
  }
}

// The other threads read nothing until an opening is refused, so that the
// files opened before it are still open and one is refused at every limit.
TEST(ReadGameTest, RunningOutOfDescriptorsWaitsInsteadOfReportingFilesMissing) {
  const game g = make_game(13);
  const outcome one = run_pass(g, opener(&g), 1);
  for (const unsigned jobs : {1u, 6u}) {
    for (const int limit : {1, 2, 4}) {
      opener open(&g);
      open.limit = limit;
      open.others_read_after_a_refusal = true;
      const std::string what =
          std::to_string(jobs) + " jobs, at most " + std::to_string(limit) + " open";
      expect_same(one, run_pass(g, open, jobs), what);
      if (jobs == 1) {
        EXPECT_EQ(*open.refused, 0) << what << ": one thread holds one file at a time";
      } else {
        EXPECT_GT(*open.refused, 0) << what;
      }
      EXPECT_EQ(*open.alive, 0) << what;
    }
  }
}

// Player 1's file is open when player 2's opening starts (the other thread
// reads only once it has), and closed when the opening is refused.
TEST(ReadGameTest, AnOpeningRefusedAfterAnotherFileClosedIsTriedAgain) {
  const game g = make_game(15);
  const outcome one = run_pass(g, opener(&g), 1);
  opener open(&g);
  open.refused_after_a_close = "player2.rst";
  open.others_read_after_a_refusal = true;
  const outcome two = run_pass(g, open, 2);
  expect_same(one, two, "2 jobs");
  EXPECT_TRUE(two.pass.read[1]) << "player 2 is read, not reported missing";
  EXPECT_EQ(*open.refused, 1);
}

// With no file of the pass open, none can close to free a handle: a
// refused file is reported as not opened, as a missing one is, with the
// system's reason, and the pass goes on to the next.
TEST(ReadGameTest, AnOpeningRefusedWhileNoFileIsOpenReportsTheFileNotOpened) {
  const game g = make_game(17);
  const struct {
    int first_refused;  // players from this one on are refused
    unsigned jobs;
  } cases[] = {{1, 1}, {1, 4}, {2, 1}};
  for (const auto& c : cases) {
    const std::string what = "refused from player " + std::to_string(c.first_refused) + ", " +
                             std::to_string(c.jobs) + " jobs";
    game missing = g;
    opener open(&g);
    std::string refused_lines;
    for (int n = c.first_refused; n <= 11; ++n) {
      const std::string name = "player" + std::to_string(n) + ".rst";
      missing.files.erase(name);
      open.refused_for_good.insert(name);
      refused_lines += "plexrank: g/" + name + ": Too many open files\n";
    }
    outcome want = run_pass(missing, opener(&missing), 1);
    want.err += refused_lines;
    expect_same(want, run_pass(g, open, c.jobs), what);
    EXPECT_EQ(*open.refused, 12 - c.first_refused) << what << ": each refused file is asked once";
  }
}

// A thread that runs out of memory leaves its file open for good: a pass
// that waits for a handle then stops, out of memory, rather than wait on.
// Player 2's opening is refused while player 1's file is open, and the
// calling thread's reads wait until another thread has run out.
TEST(ReadGameTest, AThreadOutOfMemoryWhileAnOpeningWaitsForAHandleStopsThePass) {
  const game g = make_game(16);
  opener open(&g);
  open.limit = 1;
  open.only_caller_has_memory = true;
  bool ran_out = false;
  testing::capture_output([&](std::FILE* out, std::FILE* err) {
    try {
      read_game(open, game_dir("g/", nullptr), g.tables, 4, out, err);
    } catch (const std::bad_alloc&) {
      ran_out = true;
    }
  });
  EXPECT_TRUE(ran_out);
  EXPECT_GT(*open.refused, 0);
}

TEST(ReadGameTest, AFewDescriptorsGiveTheUnlimitedBulletin) {
  // Files over 64 KiB hold a descriptor while they are read.
  if (!testing::kHasProcessLimits) GTEST_SKIP() << "no open-files limit for a process to set";
  testing::temp_dir dir;
  const game g = make_game(14);
  const auto refs = gamegen::generate_reference_files(14);
  std::string err;
  ASSERT_TRUE(gamegen::write_reference_files(refs, dir.path(), &err)) << err;
  testing::make_directory(dir / "game");
  for (const auto& [name, data] : g.files) testing::write_bytes(dir / ("game/" + name), data);

  const testing::run_result unlimited = testing::run_plexrank(dir.path(), {"--jobs=1", "game"});
  ASSERT_EQ(unlimited.exit_code, 0) << unlimited.out << unlimited.err;
  const std::string want = testing::read_text(dir / "game/plexrank.blt");
  for (const char* jobs : {"--jobs=4", "--jobs=15"}) {
    const testing::run_result few = testing::run_plexrank(dir.path(), {jobs, "game"}, 0, 8);
    EXPECT_EQ(few.exit_code, 0) << jobs << few.out << few.err;
    EXPECT_EQ(few.out, unlimited.out) << jobs;
    EXPECT_EQ(testing::read_text(dir / "game/plexrank.blt"), want) << jobs;
  }
}

TEST(ReadGameTest, TheTurnsDayIsTheDayMostFilesAreOfAndFilesWithoutADayCountNeitherWay) {
  const std::optional<std::int16_t> none;
  using days = std::vector<std::optional<std::int16_t>>;
  struct {
    const char* what;
    days day_of;
    std::int16_t day;
    std::vector<std::size_t> other;
  } cases[] = {
      {"one day", days(11, 61), 61, {}},
      {"a stale last file", {61, 61, 61, 61, 61, 61, 61, 61, 61, 61, 60}, 61, {10}},
      {"a file from the future", {61, 62, 61, 61, 61, 61, 61, 61, 61, 61, 61}, 61, {1}},
      {"files without a day", {none, 61, none, 61, 61, 61, 61, 61, 61, 61, 61}, 61, {}},
      {"a tie goes to the later day",
       {60, 60, 60, 61, 61, 61, none, none, none, none, none},
       61,
       {0, 1, 2}},
      {"three ways", {59, 61, 61, 60, 61, 60, 61, none, none, none, none}, 61, {0, 3, 5}},
      {"negative days", {-3, -3, -4, none, none, none, none, none, none, none, none}, -3, {2}},
      {"no day at all", days(11, none), 0, {}},
  };
  for (const auto& c : cases) {
    pass_result pass;
    std::copy(c.day_of.begin(), c.day_of.end(), pass.day_of.begin());
    const turn_days got = days_of_files(pass);
    EXPECT_EQ(got.day, c.day) << c.what;
    EXPECT_EQ(got.other, c.other) << c.what;
  }
}

// A system that gives fewer threads than asked, or none: the pass does the
// rest of the work on the threads it has, the calling one at least, with
// the one-thread results.
TEST(ReadGameTest, ASystemThatGivesFewerThreadsOrNoneLeavesTheWorkToThoseItHas) {
  struct few_threads final : system_calls_wrapper {
    int given = 0;
    std::atomic<int> asked{0};
    std::unique_ptr<started_thread> start_thread(std::function<void()> work) override {
      if (asked++ >= given) return nullptr;
      return system_calls_wrapper::start_thread(std::move(work));
    }
  };
  const game g = make_game(11);
  const outcome one = run_pass(g, opener(&g), 1);
  for (const int given : {0, 2}) {
    few_threads calls;
    calls.given = given;
    opener open(&g, calls);
    expect_same(one, run_pass(g, open, 8), std::to_string(given) + " threads given");
    EXPECT_EQ(calls.asked, given + 1) << "a thread refused ends the starts";
  }
}

}  // namespace
}  // namespace plexrank
