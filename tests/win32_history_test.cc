// The score history on Windows, by whole runs: its lock in a folder where no
// file can be created and at the root of a drive, a lock held elsewhere
// waited for within a bound, a history that cannot be written in place
// under a journal left alone, and the history and the page read while
// another program holds them. Wine stands in for Windows;
// what only the host can set up (a sealed folder, a drive letter) is set up
// there, and a test that cannot have it skips.
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>

#include "driver/run.h"
#include "gamegen/game_generator.h"
#include "report/history.h"
#include "system/platform.h"
#include "system/utf8_path.h"
#include "system/win32_api.h"
#include "system/win32_text.h"
#include "test_util.h"

namespace plexrank {
namespace {

using testing::read_text;
using testing::temp_dir;

constexpr int kTurns = 20;

std::wstring wide(const std::string& utf8) {
  return utf16_of(utf8).value();
}

// A folder whose files may be written but where no file may be created, as
// a league's shared folder may be for its players. Wine gives a Windows
// program the host's permissions, but the suite runs as root, whom no mode
// bits stop; an immutable folder (chattr +i) stops root too from creating
// a file in it, and leaves the files in it writable.
class sealed_folder {
 public:
  explicit sealed_folder(const std::string& path) : host_(testing::host_path_of(path)) {
    sealed_ = !host_.empty() && testing::run_on_host({"chattr", "+i", host_}) == 0;
  }
  ~sealed_folder() {
    if (!host_.empty()) testing::run_on_host({"chattr", "-i", host_});
  }
  sealed_folder(const sealed_folder&) = delete;
  sealed_folder& operator=(const sealed_folder&) = delete;
  bool sealed() const { return sealed_; }

 private:
  std::string host_;
  bool sealed_ = false;
};

// A drive letter for a folder: a link in the dosdevices of Wine's prefix.
// Where the host lets it, the folder is also made a mount point of its own
// (a bind mount), so that the bare drive (Q:) is a volume, as a real
// drive's is, and not the folder.
class drive_letter {
 public:
  explicit drive_letter(const std::string& folder) : host_(testing::host_path_of(folder)) {
    const char* prefix = std::getenv("WINEPREFIX");
    if (prefix == nullptr || host_.empty()) return;
    mounted_ = testing::run_on_host({"mount", "--bind", host_, host_}) == 0;
    for (char letter = 'P'; letter >= 'D' && letter_ == 0; --letter) {
      const std::string link =
          std::string(prefix) + "/dosdevices/" + static_cast<char>(std::tolower(letter)) + ":";
      if (testing::run_on_host({"ln", "-s", host_, link}) == 0) {
        letter_ = letter;
        link_ = link;
      }
    }
  }
  ~drive_letter() {
    if (letter_ != 0) testing::run_on_host({"rm", link_});
    if (mounted_) testing::run_on_host({"umount", host_});
  }
  drive_letter(const drive_letter&) = delete;
  drive_letter& operator=(const drive_letter&) = delete;
  // The folder's root path (Q:\), empty when no letter could be had.
  std::string root() const { return letter_ != 0 ? std::string{letter_, ':', '\\'} : ""; }

 private:
  std::string host_, link_;
  char letter_ = 0;
  bool mounted_ = false;
};

// The twenty turns of a game in a fresh directory.
class Win32HistoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(gamegen::write_turns(1, kTurns, dir_.path(), &error)) << error;
  }

  // Runs every turn at once, each recording itself into `history`; every
  // run must exit 0, and the history then holds every turn.
  void expect_every_turn_recorded(const std::string& history, const std::string& file) {
    std::vector<std::vector<std::string>> runs;
    for (int t = 1; t <= kTurns; ++t) {
      runs.push_back({"--history=" + history, (t < 10 ? "turn0" : "turn") + std::to_string(t)});
    }
    EXPECT_EQ(testing::run_plexrank_at_once(dir_.path(), runs), std::vector<int>(kTurns, 0));
    const history_parse parsed = parse_history(read_text(file));
    EXPECT_EQ(parsed.fault, history_fault::none);
    EXPECT_EQ(parsed.rows.size(), 11u * kTurns);
  }

  temp_dir dir_;
};

// A folder where no file can be created takes no temporary, so the history
// must be written in place, and no journal either: the history is locked
// (itself), and then left as it is, the run saying why.
TEST_F(Win32HistoryTest, AHistoryInAFolderWhereNoFileCanBeCreatedIsLeftAsItIs) {
  testing::make_directory(dir_ / "shared");
  ASSERT_EQ(
      testing::run_plexrank(dir_.path(), {"--history=shared\\league.csv", "turn01"}).exit_code, 0);
  const std::string before = read_text(dir_ / "shared/league.csv");
  const sealed_folder sealed(dir_ / "shared");
  if (!sealed.sealed()) GTEST_SKIP() << "needs Wine run by root on a file system with chattr";
  file_system& fs = native_file_system();
  EXPECT_EQ(fs.lock_file(game_dir(), dir_ / "shared/league.csv", lock_use::update).status,
            lock_status::locked);
  const testing::run_result r =
      testing::run_plexrank(dir_.path(), {"--history=shared\\league.csv", "turn02"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err,
            "plexrank: shared\\league.csv: it must be written in place, and no journal to undo a "
            "stopped write can be made beside it: " +
                error_text(ERROR_ACCESS_DENIED) + "\n");
  EXPECT_EQ(read_text(dir_ / "shared/league.csv"), before);
  EXPECT_EQ(testing::list_dir(dir_ / "shared"), std::vector<std::string>{"league.csv"});
}

// Users of one shared folder may differ in what they may create there: a
// run that may create no file locks the history itself, one that may makes
// the lock's companion. Whichever comes first, the other's lock is busy
// until it is let go.
TEST_F(Win32HistoryTest, RunsThatMayAndMayNotCreateFilesInTheFolderTakeTurns) {
  testing::make_directory(dir_ / "shared");
  const std::string history = dir_ / "shared/league.csv";
  testing::write_bytes(history, {});
  file_system& fs = native_file_system();
  const auto lock = [&](bool sealed) {
    std::optional<sealed_folder> folder;
    if (sealed && !folder.emplace(dir_ / "shared").sealed()) return lock_result{};
    return fs.lock_file(game_dir(), history, lock_use::update);
  };
  for (const bool sealed_first : {true, false}) {
    lock_result first = lock(sealed_first);
    if (first.status != lock_status::locked) {
      GTEST_SKIP() << "needs Wine run by root on a file system with chattr";
    }
    EXPECT_EQ(lock(!sealed_first).status, lock_status::busy) << "sealed first: " << sealed_first;
    first.lock.reset();
    EXPECT_EQ(lock(!sealed_first).status, lock_status::locked) << "sealed first: " << sealed_first;
  }
}

// The system's files on a clock that moves only in pauses, a quarter of a
// second each, so that a run's wait for a lock held for good takes no
// minute.
class quick_clock_files final : public file_system {
 public:
  std::string current_directory() override { return fs_.current_directory(); }
  game_dir open_game_dir(std::string_view cwd, const std::string& argument) override {
    return fs_.open_game_dir(cwd, argument);
  }
  opened_file open_input(const game_dir& dir, std::string_view name) override {
    return fs_.open_input(dir, name);
  }
  whole_file_result read_file(const game_dir& dir, std::string_view name, read_limit limit,
                              std::string* contents) override {
    return fs_.read_file(dir, name, limit, contents);
  }
  write_result replace_file(const game_dir& dir, std::string_view name, std::string_view contents,
                            durability kind) override {
    return fs_.replace_file(dir, name, contents, kind);
  }
  lock_result lock_file(const game_dir& dir, std::string_view name, lock_use use) override {
    return fs_.lock_file(dir, name, use);
  }
  recovery_result recover_file(const game_dir& dir, std::string_view name) override {
    return fs_.recover_file(dir, name);
  }
  std::chrono::steady_clock::time_point now() override { return clock_; }
  // Five seconds a pause: the notice still comes after the first, the bound
  // after twelve, and each try of a held companion costs its real quarter
  // of a second only those twelve times.
  void pause(std::chrono::milliseconds) override { clock_ += std::chrono::seconds(5); }

 private:
  file_system& fs_ = native_file_system();
  std::chrono::steady_clock::time_point clock_;
};

// The history's lock held for good: by another run, by another program
// that holds its companion open without sharing it, or by one that holds
// the history itself so (a sync client, an editor). A run that records a
// turn, or draws the page, says after a second that it waits, gives up at
// the bound and leaves the history as it was; so does a run whose history
// does not exist yet. Each lock asked for meanwhile is busy at once.
TEST_F(Win32HistoryTest, ALockHeldForGoodIsWaitedForWithinTheBound) {
  const std::string history = dir_ / "league.csv";
  const std::string companion = dir_ / "league.csv.plexrank-lock";
  const std::string waiting =
      "plexrank: league.csv: waiting for the lock of the score history, which another program "
      "holds\n";
  const std::string given_up =
      "plexrank: league.csv: cannot lock the score history: another program has held its lock "
      "for 60 seconds\n";
  file_system& fs = native_file_system();
  enum class holder { a_run, the_companion_held, the_history_held };
  const auto hold = [&](holder by) {
    if (by == holder::a_run) return fs.lock_file(game_dir(), history, lock_use::update).lock;
    struct held final : held_lock {
      unique_handle h;
    };
    auto h = std::make_unique<held>();
    const std::string& file = by == holder::the_companion_held ? companion : history;
    h->h = unique_handle(CreateFileW(wide(file).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                     OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    EXPECT_TRUE(h->h);
    return std::unique_ptr<held_lock>(std::move(h));
  };
  for (const bool exists : {true, false}) {
    DeleteFileW(wide(history).c_str());
    if (exists) {
      ASSERT_EQ(testing::run_plexrank(dir_.path(), {"--history=league.csv", "turn01"}).exit_code,
                0);
    }
    const std::string before = exists ? read_text(history) : "";
    for (const holder by : {holder::a_run, holder::the_companion_held, holder::the_history_held}) {
      if (by == holder::the_history_held && !exists) continue;
      for (const bool page : {false, true}) {
        const std::string what = std::string(exists ? "a history, " : "no history, ") +
                                 "held in way " + std::to_string(static_cast<int>(by)) +
                                 (page ? ", with the page" : "");
        std::unique_ptr<held_lock> held = hold(by);
        ASSERT_TRUE(held) << what;
        EXPECT_EQ(fs.lock_file(game_dir(), history, lock_use::update).status, lock_status::busy)
            << what;
        if (exists) {
          EXPECT_EQ(fs.lock_file(game_dir(), history, lock_use::read).status, lock_status::busy)
              << what;
        }
        std::vector<std::string> args = {"plexrank", "--history=league.csv", "turn02"};
        if (page) args.insert(args.begin() + 1, "--html=page.html");
        std::vector<const char*> argv;
        for (const std::string& a : args) argv.push_back(a.c_str());
        quick_clock_files quick;
        int status = -1;
        // In the game's folder, where the reference files are.
        const std::string cwd = native_file_system().current_directory();
        ASSERT_TRUE(SetCurrentDirectoryW(wide(dir_.path()).c_str()));
        const testing::output_text text =
            testing::capture_output([&](std::FILE* out, std::FILE* err) {
              status = run(static_cast<int>(argv.size()), argv.data(), out, err, quick);
            });
        SetCurrentDirectoryW(wide(cwd).c_str());
        EXPECT_EQ(status, 1) << what;
        EXPECT_EQ(text.err, waiting + given_up) << what;
        held.reset();
        EXPECT_EQ(testing::exists(history), exists) << what;
        EXPECT_EQ(exists ? read_text(history) : "", before) << what;
      }
    }
  }
}

TEST_F(Win32HistoryTest, ANewHistoryAtTheRootOfADriveIsLockedAndLosesNoTurn) {
  temp_dir folder;
  const drive_letter drive(folder.path());
  if (drive.root().empty()) GTEST_SKIP() << "needs Wine, to give a folder a drive letter";
  // The lock of the history yet to be written is had beside it, in the root.
  file_system& fs = native_file_system();
  const game_dir root = fs.open_game_dir(fs.current_directory(), drive.root());
  lock_result lock = fs.lock_file(root, "league.csv", lock_use::update);
  ASSERT_EQ(lock.status, lock_status::locked);
  EXPECT_EQ(testing::list_dir(folder.path()).size(), 1u) << "the lock's companion";
  lock.lock.reset();
  EXPECT_EQ(testing::list_dir(folder.path()), std::vector<std::string>{});

  expect_every_turn_recorded(drive.root() + "league.csv", folder / "league.csv");
  EXPECT_EQ(testing::list_dir(folder.path()), std::vector<std::string>{"league.csv"});
}

// The notice of a run that waits for `file`, which another program holds,
// and with it the line that ends the wait.
std::string waiting_line(const std::string& file) {
  return "plexrank: " + file + ": waiting for the file, which another program has open\n";
}
std::string held_lines(const std::string& file) {
  return waiting_line(file) + "plexrank: " + file + ": the file is used by another program\n";
}

// Another program (a sync client, an editor) holds the history or the page
// open for writing: a run tries the read again, as it tries a replacement,
// and when the program does not let go, says after a second that it waits,
// then that the file is in use.
TEST_F(Win32HistoryTest, AHistoryOrAPageHeldByAnotherProgramIsReadOnceLetGo) {
  const std::vector<std::string> outputs = {"--history=league.csv", "--html=page.html"};
  ASSERT_EQ(testing::run_plexrank(dir_.path(), {outputs[0], outputs[1], "turn01"}).exit_code, 0);
  const testing::bytes history = testing::read_bytes(dir_ / "league.csv");
  const testing::bytes page = testing::read_bytes(dir_ / "page.html");
  const std::string bulletin = dir_ / "turn02/plexrank.blt";
  for (const char* file : {"league.csv", "page.html"}) {
    for (const bool let_go : {true, false}) {
      const std::string what = std::string(file) + (let_go ? ", let go" : ", held");
      testing::write_bytes(dir_ / "league.csv", history);
      testing::write_bytes(dir_ / "page.html", page);
      std::filesystem::remove(utf8_path(bulletin));
      const std::string before = read_text(dir_ / file);
      unique_handle held(CreateFileW(wide(dir_ / file).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
      ASSERT_TRUE(held) << what;
      // Let go a while after the bulletin is written, which comes first.
      std::thread holder([&] {
        if (!let_go) return;
        while (!testing::exists(bulletin)) {
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        held.reset();
      });
      const auto start = std::chrono::steady_clock::now();
      const testing::run_result r =
          testing::run_plexrank(dir_.path(), {outputs[0], outputs[1], "turn02"});
      const auto took = std::chrono::steady_clock::now() - start;
      holder.join();
      held.reset();
      if (let_go) {
        EXPECT_EQ(r.exit_code, 0) << what;
        // Let go within the second on any machine but the busiest.
        EXPECT_TRUE(r.err.empty() || r.err == waiting_line(file)) << what << ": " << r.err;
        EXPECT_NE(read_text(dir_ / file), before) << what << ": the turn is in";
      } else {
        EXPECT_EQ(r.exit_code, 1) << what;
        EXPECT_EQ(r.err, held_lines(file)) << what;
        EXPECT_GE(took, std::chrono::seconds(1)) << what << ": tried again for a while";
        EXPECT_EQ(read_text(dir_ / file), before) << what;
      }
    }
  }
}

// Another program holds an output open, sharing only reading, so that it
// cannot be replaced: the bulletin (whose line on standard output stays)
// and the history. The run waits, says so after a second, and then that
// the file is in use; the file is as it was.
TEST_F(Win32HistoryTest, AnOutputHeldByAnotherProgramIsWaitedForThenSaidToBeInUse) {
  const std::string bulletin = dir_.path() + "\\turn02\\plexrank.blt";
  for (const bool the_bulletin : {true, false}) {
    ASSERT_EQ(testing::run_plexrank(dir_.path(), {"--history=league.csv", "turn02"}).exit_code, 0);
    const std::string path = the_bulletin ? bulletin : dir_ / "league.csv";
    const std::string before = read_text(path);
    const unique_handle held(CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(held) << path;
    const testing::run_result r =
        testing::run_plexrank(dir_.path(), {"--history=league.csv", "turn02"});
    EXPECT_EQ(r.exit_code, 1) << path;
    if (the_bulletin) {
      EXPECT_NE(r.out.find("ERROR: Cannot write the file " + bulletin + "\n"), std::string::npos)
          << r.out;
    }
    EXPECT_EQ(r.err, held_lines(the_bulletin ? bulletin : "league.csv")) << path;
    EXPECT_EQ(read_text(path), before) << path;
  }
}

}  // namespace
}  // namespace plexrank
