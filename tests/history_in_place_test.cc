// Whole runs of the built program that write a long score history in place
// (it is hard-linked) and are stopped or limited while they write it: the
// history is always the old one or the new one, at once or once the next
// run has finished the write.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "gamegen/game_generator.h"
#include "report/history.h"
#include "system/posix_file_system.h"
#include "system/system_calls.h"
#include "test_util.h"

namespace plexrank {
namespace {

using testing::read_text;
using testing::temp_dir;

const std::vector<std::string> kRecord = {"--history=league.csv", "turn01"};

// A history of `days` turns after the game's own day, so that the run's
// turn goes first and moves every byte of the file.
std::string history_of(int days) {
  std::vector<history_row> rows;
  for (int day = 100; day < 100 + days; ++day) {
    for (history_row& row : testing::history_turn(static_cast<std::int16_t>(day))) {
      rows.push_back(std::move(row));
    }
  }
  return format_history(rows);
}

void put(const std::string& path, const std::string& text) {
  testing::write_bytes(path, testing::bytes(text.begin(), text.end()));
}

// The history `old` at `dir`/league.csv, hard-linked as league.link.
void put_linked_history(const std::string& dir, const std::string& old) {
  unlink((dir + "/league.csv").c_str());
  unlink((dir + "/league.link").c_str());
  put(dir + "/league.csv", old);
  ASSERT_EQ(link((dir + "/league.csv").c_str(), (dir + "/league.link").c_str()), 0);
}

timespec modified(const std::string& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st.st_mtim;
}

// Starts a run that records the turn and sends it `sig` as soon as it
// starts to write the history (its modification time moves); the run's
// exit status.
int stopped_as_it_writes(const std::string& dir, int sig) {
  const std::string history = dir + "/league.csv";
  const timespec before = modified(history);
  const int pid = testing::start_plexrank(dir, kRecord);
  for (;;) {
    const timespec now = modified(history);
    if (now.tv_sec != before.tv_sec || now.tv_nsec != before.tv_nsec) break;
    if (waitpid(pid, nullptr, WNOHANG) != 0) return -1;  // ended before it wrote
  }
  kill(pid, sig);
  return testing::wait_for_exit(pid);
}

// A game and a long hard-linked history in a fresh directory, and what a
// run that is not stopped makes of the history.
class LongHistory : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string err;
    ASSERT_TRUE(gamegen::write_turns(1, 1, dir.path(), &err)) << err;
    put_linked_history(dir.path(), old);
    ASSERT_EQ(testing::run_plexrank(dir.path(), kRecord).exit_code, 0);
    recorded = read_text(dir / "league.csv");
    ASSERT_NE(recorded, old);
    put_linked_history(dir.path(), old);
  }

  bool old_or_new(const std::string& history) const {
    return history == old || history == recorded;
  }

  temp_dir dir;
  const std::string old = history_of(5000);  // about 3.3 MB
  std::string recorded;
};

// A signal sent once the write has started is held until it ends. On a
// busy machine it may come only once the run is over (exit 0): such a
// round shows nothing, and a test in which every round did is skipped.
TEST_F(LongHistory, AStopSignalDuringTheWriteWaitsForItsEnd) {
  int torn = 0, stopped = 0;
  for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
    for (int round = 0; round < 2; ++round) {
      put_linked_history(dir.path(), old);
      const int ended = stopped_as_it_writes(dir.path(), sig);
      if (ended < 0) continue;
      EXPECT_TRUE(ended == 128 + sig || ended == 0) << ended;
      stopped += ended == 128 + sig;
      const std::string history = read_text(dir / "league.csv");
      torn += !old_or_new(history);
      EXPECT_TRUE(history == recorded) << "signal " << sig << ", round " << round;
      EXPECT_EQ(testing::list_dir(dir.path()).size(), 8u) << "no journal left";
    }
  }
  EXPECT_EQ(torn, 0) << "of " << stopped << " runs stopped";
  if (stopped == 0) GTEST_SKIP() << "every signal came after the run (a busy machine)";
}

// A kill is not held: the history is torn, and the next run undoes the
// write (or keeps it, when it had reached the file whole) and says so.
TEST_F(LongHistory, AKillDuringTheWriteIsFinishedByTheNextRun) {
  int torn = 0;
  for (int round = 0; round < 6 && torn == 0; ++round) {
    put_linked_history(dir.path(), old);
    if (stopped_as_it_writes(dir.path(), SIGKILL) != 128 + SIGKILL) continue;
    torn += !old_or_new(read_text(dir / "league.csv"));
    const bool journal_left = testing::list_dir(dir.path()).size() == 9;
    const testing::run_result next = testing::run_plexrank(dir.path(), kRecord);
    EXPECT_EQ(next.exit_code, 0) << next.err;
    if (journal_left) {
      const std::string warning = "plexrank: warning: league.csv: an earlier run was stopped ";
      EXPECT_TRUE(next.err.starts_with(warning) && next.err.find('\n') == next.err.size() - 1)
          << next.err;
    } else {
      EXPECT_EQ(next.err, "");
    }
    EXPECT_TRUE(read_text(dir / "league.csv") == recorded);
    EXPECT_TRUE(read_text(dir / "league.link") == recorded);
    EXPECT_EQ(testing::list_dir(dir.path()).size(), 8u) << "no journal left";
  }
  if (torn == 0) GTEST_SKIP() << "no kill fell inside the write (a busy machine)";
}

TEST_F(LongHistory, AFileSizeLimitBelowTheNewHistoryLeavesTheOldOne) {
  if (!testing::kHasProcessLimits) GTEST_SKIP() << "no file-size limit here";
  // The journal, which holds the old history and the new one, is larger
  // than either: it is refused, and the history is not touched.
  const long limit = static_cast<long>(old.size() + recorded.size()) / 2;
  const testing::run_result r = testing::run_plexrank(dir.path(), kRecord, limit);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err,
            "plexrank: league.csv: it must be written in place, and no journal to undo a stopped "
            "write can be made beside it: File too large\n");
  EXPECT_TRUE(read_text(dir / "league.csv") == old);
  EXPECT_EQ(testing::list_dir(dir.path()).size(), 8u) << "no journal left";
  // Nothing is left for the next run to finish.
  const testing::run_result next = testing::run_plexrank(dir.path(), kRecord);
  EXPECT_EQ(next.exit_code, 0);
  EXPECT_EQ(next.err, "");
  EXPECT_TRUE(read_text(dir / "league.csv") == recorded);
}

// A run killed while it writes the history itself, its journal on the
// disk: halfway through the write, or once the file is written and flushed.
// Made in a child, whose writes and flushes kill it there.
enum class killed { halfway, after_the_flush };

class killed_while_writing final : public system_calls_wrapper {
 public:
  explicit killed_while_writing(killed when) : when_(when) {}

  int flush_directory(int fd) override {
    journal_flushed_ = true;
    return fsync(fd);
  }
  ssize_t write_at(int fd, const void* bytes, size_t size, off_t at) override {
    if (!journal_flushed_ || when_ != killed::halfway) return pwrite(fd, bytes, size, at);
    if (pwrite(fd, bytes, size / 2, at) >= 0) kill(getpid(), SIGKILL);
    return -1;
  }
  int flush_file(int fd) override {
    const int flushed = fdatasync(fd);
    if (journal_flushed_) kill(getpid(), SIGKILL);
    return flushed;
  }

 private:
  killed when_;
  bool journal_flushed_ = false;
};

void kill_while_writing(const std::string& history, const std::string& contents, killed when) {
  testing::run_in_child([&] {
    killed_while_writing calls(when);
    return static_cast<int>(
        replace_file_at(AT_FDCWD, history, contents, durability::flushed, calls));
  });
}

TEST_F(LongHistory, TheNextRunFinishesAKilledWriteAndSaysHow) {
  struct {
    killed when;
    const char* how;
  } cases[] = {
      {killed::halfway, "while writing it; its write is undone"},
      {killed::after_the_flush, "after writing it whole; its write is kept"},
  };
  for (const auto& c : cases) {
    put_linked_history(dir.path(), old);
    kill_while_writing(dir / "league.csv", recorded, c.when);
    const std::string left = read_text(dir / "league.csv");
    EXPECT_EQ(old_or_new(left), c.when == killed::after_the_flush) << c.how;
    ASSERT_EQ(testing::list_dir(dir.path()).size(), 9u) << "the journal is left";
    if (testing::kHasProcessLimits && c.when == killed::halfway) {
      // The old history cannot be written back past a file-size limit, so
      // the run stops and keeps the journal.
      const long limit = static_cast<long>(old.size() / 2);
      const testing::run_result r = testing::run_plexrank(dir.path(), kRecord, limit);
      EXPECT_EQ(r.exit_code, 1);
      EXPECT_EQ(r.err,
                "plexrank: league.csv: an earlier run's unfinished write cannot be undone: File "
                "too large\n");
      EXPECT_EQ(testing::list_dir(dir.path()).size(), 9u) << "the journal is kept";
    }
    const testing::run_result next = testing::run_plexrank(dir.path(), kRecord);
    EXPECT_EQ(next.exit_code, 0);
    EXPECT_EQ(next.err, "plexrank: warning: league.csv: an earlier run was stopped " +
                            std::string(c.how) + "\n");
    EXPECT_TRUE(read_text(dir / "league.csv") == recorded) << c.how;
    EXPECT_EQ(testing::list_dir(dir.path()).size(), 8u) << "no journal left";
  }
}

// A small tmpfs at `path`, unmounted with the object.
class small_disk {
 public:
  explicit small_disk(const std::string& path) : path_(path) {
    testing::make_directory(path);
    mounted_ = geteuid() == 0 && mount("tmpfs", path.c_str(), "tmpfs", 0, "size=16m") == 0;
  }
  ~small_disk() {
    if (mounted_) umount2(path_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  // Fills it up to `room` bytes left free, in whole pages.
  void fill_leaving(std::uintmax_t room) const {
    struct statvfs vfs {};
    ASSERT_EQ(statvfs(path_.c_str(), &vfs), 0);
    const std::uintmax_t free = std::uintmax_t{vfs.f_bavail} * vfs.f_frsize;
    ASSERT_GE(free, room);
    put(path_ + "/filler", std::string(static_cast<std::size_t>(free - room), 'f'));
  }

 private:
  std::string path_;
  bool mounted_ = false;
};

constexpr std::uintmax_t kPage = 4096;
std::uintmax_t pages_of(std::uintmax_t bytes) {
  return (bytes + kPage - 1) / kPage * kPage;
}

TEST(HistoryInPlaceTest, AFullDiskLeavesTheOldHistory) {
  temp_dir tmp;
  std::string err;
  ASSERT_TRUE(gamegen::write_turns(1, 1, tmp.path(), &err)) << err;
  // A history whose new turn needs a page more than the old one filled.
  std::string old, recorded;
  for (int days = 1400;; ++days) {
    ASSERT_LT(days, 1500);
    old = history_of(days);
    put_linked_history(tmp.path(), old);
    ASSERT_EQ(testing::run_plexrank(tmp.path(), kRecord).exit_code, 0);
    recorded = read_text(tmp / "league.csv");
    if (pages_of(recorded.size()) > pages_of(old.size())) break;
  }
  const std::string journal_header = "plexrank journal 1\n" + std::string(6 * 17, '0');
  struct {
    const char* what;
    std::uintmax_t room;
    const char* err;
  } cases[] = {
      {"no room for the journal", 0,
       "plexrank: disk/league.csv: it must be written in place, and no journal to undo a "
       "stopped write can be made beside it: No space left on device\n"},
      {"room for the journal, not for the turn",
       pages_of(journal_header.size() + old.size() + recorded.size()),
       "plexrank: disk/league.csv: No space left on device\n"},
  };
  for (const auto& c : cases) {
    const small_disk disk(tmp / "disk");
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    put_linked_history(tmp / "disk", old);
    disk.fill_leaving(c.room);
    const std::vector<std::string> args = {"--history=disk/league.csv", "turn01"};
    const testing::run_result r = testing::run_plexrank(tmp.path(), args);
    EXPECT_EQ(r.exit_code, 1) << c.what;
    EXPECT_EQ(r.err, c.err) << c.what;
    EXPECT_TRUE(read_text(tmp / "disk/league.csv") == old) << c.what;
    EXPECT_EQ(testing::list_dir(tmp / "disk"),
              (std::vector<std::string>{"filler", "league.csv", "league.link"}))
        << c.what;
  }
}

// A history whose name is as long as a name may be is written in place
// beside a journal of its own, and a write of it killed halfway is undone
// by the next run.
TEST(HistoryInPlaceTest, AHistoryWhoseNameIsAsLongAsANameMayBeIsWrittenInPlaceAndRecovered) {
  temp_dir tmp;
  std::string err;
  ASSERT_TRUE(gamegen::write_turns(1, 1, tmp.path(), &err)) << err;
  const std::string name = std::string(NAME_MAX - 4, 'h') + ".csv";
  const std::string old = history_of(3);
  const auto put_linked = [&] {
    unlink((tmp / name).c_str());
    unlink((tmp / "league.link").c_str());
    put(tmp / name, old);
    ASSERT_EQ(link((tmp / name).c_str(), (tmp / "league.link").c_str()), 0);
  };
  put_linked();
  const std::vector<std::string> names_before = testing::list_dir(tmp.path());
  const std::vector<std::string> record = {"--history=" + name, "turn01"};

  const testing::run_result r = testing::run_plexrank(tmp.path(), record);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "");
  const std::string recorded = read_text(tmp / name);
  ASSERT_NE(recorded, old);
  EXPECT_EQ(read_text(tmp / "league.link"), recorded) << "written in place";
  EXPECT_EQ(testing::list_dir(tmp.path()), names_before) << "no journal left";

  put_linked();
  kill_while_writing(tmp / name, recorded, killed::halfway);
  const std::string torn = read_text(tmp / name);
  ASSERT_TRUE(torn != old && torn != recorded);
  ASSERT_EQ(testing::list_dir(tmp.path()).size(), names_before.size() + 1) << "a journal";
  const testing::run_result next = testing::run_plexrank(tmp.path(), record);
  EXPECT_EQ(next.exit_code, 0);
  EXPECT_EQ(next.err, "plexrank: warning: " + name +
                          ": an earlier run was stopped while writing it; its write is undone\n");
  EXPECT_EQ(read_text(tmp / name), recorded);
  EXPECT_EQ(read_text(tmp / "league.link"), recorded);
  EXPECT_EQ(testing::list_dir(tmp.path()), names_before) << "no journal left";
}

}  // namespace
}  // namespace plexrank
