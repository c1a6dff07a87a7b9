// The journal of a flushed in-place write against what a host does to the
// file and its directory: a power cut at any step, a journal left beside a
// file emptied or replaced since, long names, links and FIFOs at the
// journal's name, another user's run, a directory that cannot be read; and
// what a run leaves and says when reads come short or descriptors run out.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "driver/run.h"
#include "gamegen/game_generator.h"
#include "report/history.h"
#include "system/journal_format.h"
#include "system/posix_features.h"
#include "system/posix_file_system.h"
#include "system/posix_in_place.h"
#include "system/system_calls.h"
#include "test_util.h"

namespace plexrank {
namespace {

using testing::exists;
using testing::history_of;
using testing::list_dir;
using testing::read_text;
using testing::rows_of;
using testing::run_in;
using testing::temp_dir;

void put(const std::string& path, const std::string& text) {
  testing::write_bytes(path, testing::bytes(text.begin(), text.end()));
}

// Rewrites the file at `path` through its own inode, as a disk does.
void put_in_place(const std::string& path, const std::string& text) {
  const int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(fd);
}

ino_t inode_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st.st_ino;
}

std::vector<std::string> sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

std::string journal_of(const std::string& dir, const std::string& name) {
  return dir + "/" + journal_format::name_for(name, NAME_MAX);
}

// Kills the process at its `stop_at`th write or flush (before it is made),
// or, with `stop_at` 0, halfway through its first write of the file
// `target`.
class killed_at final : public system_calls_wrapper {
 public:
  killed_at(int stop_at, ino_t target) : stop_at_(stop_at), target_(target) {}

  ssize_t write_at(int fd, const void* bytes, size_t size, off_t at) override {
    step();
    struct stat st {};
    if (stop_at_ == 0 && fstat(fd, &st) == 0 && st.st_ino == target_) {
      if (pwrite(fd, bytes, size / 2, at) >= 0) kill(getpid(), SIGKILL);
      _exit(126);
    }
    return pwrite(fd, bytes, size, at);
  }
  int flush_file(int fd) override { return step(), fdatasync(fd); }
  int flush_directory(int fd) override { return step(), fsync(fd); }
  int flush_file_system(int fd) override { return step(), syncfs(fd); }

 private:
  void step() {
    if (++events_ == stop_at_) kill(getpid(), SIGKILL);
  }
  int events_ = 0;
  int stop_at_;
  ino_t target_;
};

// Forces the file system's journal to commit what is pending, its metadata
// (the history's new length among them), by flushing a new file; data
// written to blocks not yet allocated stays in memory.
void commit_metadata(const std::string& dir) {
  const int fd = open((dir + "/nudge").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd >= 0 && write(fd, "x", 1) == 1) fsync(fd);
}

// Kills the process once the history is written and before it is flushed,
// its metadata committed: what a power cut at that moment leaves on the disk.
class cut_before_the_flush final : public system_calls_wrapper {
 public:
  cut_before_the_flush(ino_t target, std::string dir) : target_(target), dir_(std::move(dir)) {}
  int flush_file(int fd) override {
    struct stat st {};
    if (fstat(fd, &st) == 0 && st.st_ino == target_) {
      commit_metadata(dir_);
      kill(getpid(), SIGKILL);
    }
    return fdatasync(fd);
  }

 private:
  ino_t target_;
  std::string dir_;
};

// The exit status of a child that writes `contents` over `path` in place
// (flushed) and is killed as `stop_at` says, or with `stop_at` -1 as a
// power cut would leave it once the file is written and not flushed.
int write_killed(const std::string& path, const std::string& contents, int stop_at) {
  const ino_t target = inode_of(path);
  return testing::run_in_child([&] {
    if (stop_at < 0) {
      cut_before_the_flush calls(target, path.substr(0, path.rfind('/')));
      return static_cast<int>(
          replace_file_at(AT_FDCWD, path, contents, durability::flushed, calls));
    }
    killed_at calls(stop_at, target);
    return static_cast<int>(replace_file_at(AT_FDCWD, path, contents, durability::flushed, calls));
  });
}

// `old` at `dir`/`name`, hard-linked as NAME.link so that it is written
// in place.
std::string linked(const std::string& dir, const std::string& name, const std::string& old) {
  const std::string path = dir + "/" + name;
  put(path, old);
  EXPECT_EQ(link(path.c_str(), (path + ".link").c_str()), 0);
  return path;
}

// What a power cut can leave of a file whose write had reached `left`
// (unflushed) from `old`: nothing of it, all of it, the old contents and
// the zeros of blocks not yet written up to the new length, whole blocks
// of each in turn, and the new bytes under the old length not yet cut.
std::vector<std::string> cut_images(const std::string& old, const std::string& left) {
  std::vector<std::string> images = {old, left};
  const auto old_or_zero = [&](std::size_t i) { return i < old.size() ? old[i] : '\0'; };
  if (left.size() > old.size()) images.push_back(old + std::string(left.size() - old.size(), '\0'));
  std::string mixed = left;
  for (std::size_t i = 0; i < mixed.size(); ++i) {
    if (i / 4096 % 2 == 1) mixed[i] = old_or_zero(i);
  }
  images.push_back(mixed);
  if (left.size() < old.size()) images.push_back(left + old.substr(left.size()));
  return images;
}

TEST(JournalTest, APowerCutAtAnyStepOfTheWriteLeavesTheOldFileOrTheNewOnceRecovered) {
  const std::string old_text = rows_of('o', 150000);
  int cut_inside = 0;
  for (const std::size_t new_size : {std::size_t{230000}, std::size_t{70000}}) {
    const std::string new_text = rows_of('n', new_size);
    for (int n = 1;; ++n) {
      SCOPED_TRACE(::testing::Message() << "new size " << new_size << ", cut at event " << n);
      ASSERT_LT(n, 100);
      temp_dir dir;
      const std::string history = linked(dir.path(), "history.csv", old_text);
      const std::string journal = journal_of(dir.path(), "history.csv");
      const int ended = write_killed(history, new_text, n);
      if (ended == static_cast<int>(write_status::ok)) break;
      ASSERT_EQ(ended, 128 + SIGKILL);
      const std::string left = read_text(history);
      const bool journal_left = exists(journal);
      const std::string journal_bytes = journal_left ? read_text(journal) : "";
      // Before the journal's name is flushed the file is not touched, and
      // the journal itself may be lost or cut short.
      std::vector<std::string> journals = {journal_bytes};
      if (left == old_text && journal_left) {
        journals.push_back("");
        journals.push_back(journal_bytes.substr(0, journal_bytes.size() / 2));
      }
      for (const std::string& image : cut_images(old_text, left)) {
        for (const std::string& journal_image : journals) {
          put_in_place(history, image);
          unlink(journal.c_str());
          if (!journal_image.empty()) put(journal, journal_image);
          cut_inside += image != old_text && image != new_text;
          const recovery_status recovered = recover_file_at(AT_FDCWD, history);
          EXPECT_NE(recovered, recovery_status::failed);
          EXPECT_NE(recovered, recovery_status::outdated);
          EXPECT_TRUE(read_text(history) == (image == new_text ? new_text : old_text))
              << "image of " << image.size() << " bytes, journal of " << journal_image.size();
          EXPECT_FALSE(exists(journal));
        }
      }
    }
  }
  EXPECT_GT(cut_inside, 0) << "some cut fell inside the file's write";
}

// Runs `body` in a child with a mount namespace of its own, in which the
// ext4 image `image` is mounted at `at` through a loop device; whatever it
// mounted goes with the child. 100 and more: the disk could not be mounted.
int on_disk_image(const std::string& image, const std::string& at,
                  const std::function<int()>& body) {
  return testing::run_in_child([&] {
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      return 100;
    }
    if (std::system(("mount -o loop '" + image + "' '" + at + "' 2>/dev/null").c_str()) != 0) {
      return 101;
    }
    return body();
  });
}

// On a real ext4 (data=ordered), a run cut off after it wrote the history
// and before the flush: the disk image copied there, as the cut leaves it,
// and mounted again. The next run puts the old history back.
TEST(JournalTest, OnARealDiskAPowerCutAfterTheWriteLeavesWhatTheNextRunRestores) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a disk image";
  if (std::system("command -v mkfs.ext4 >/dev/null && command -v mount >/dev/null") != 0) {
    GTEST_SKIP() << "needs mkfs.ext4 and mount (tools/install-deps)";
  }
  temp_dir tmp;
  const std::string image = tmp / "disk.img", copy = tmp / "cut.img", at = tmp / "disk";
  testing::make_directory(at);
  if (std::system(("truncate -s 64M '" + image + "' && mkfs.ext4 -q -F -E " +
                   "lazy_itable_init=0,lazy_journal_init=0 '" + image + "' >/dev/null 2>&1")
                      .c_str()) != 0) {
    GTEST_SKIP() << "mkfs.ext4 failed here";
  }
  const std::string old_text = rows_of('o', 150000), new_text = rows_of('n', 230000);
  const std::string history = at + "/history.csv";
  const int cut = on_disk_image(image, at, [&] {
    put(history, old_text);
    if (link(history.c_str(), (history + ".link").c_str()) != 0) return 1;
    sync();
    if (write_killed(history, new_text, -1) != 128 + SIGKILL) return 2;
    // The image as the disk holds it, the file system still mounted and
    // its unflushed pages in memory only.
    return std::system(("cp --sparse=never '" + image + "' '" + copy + "'").c_str()) == 0 ? 0 : 3;
  });
  if (cut >= 100) GTEST_SKIP() << "cannot mount a disk image here";
  ASSERT_EQ(cut, 0);
  const int recovered = on_disk_image(copy, at, [&] {
    const std::string left = read_text(history);
    if (!exists(journal_of(at, "history.csv"))) return 4;
    std::printf("after the cut: %zu bytes, %s\n", left.size(),
                left == old_text ? "the old history"
                : left.starts_with(old_text) &&
                        left.find_first_not_of('\0', old_text.size()) == std::string::npos
                    ? "the old history and zeros"
                : left == new_text ? "the new history"
                                   : "a mix");
    std::fflush(stdout);
    const recovery_status s = recover_file_at(AT_FDCWD, history);
    const std::string now = read_text(history);
    if (now != old_text && now != new_text) return 5;
    if (left != new_text && now != old_text) return 6;
    return s == recovery_status::failed || exists(journal_of(at, "history.csv")) ? 7 : 0;
  });
  EXPECT_EQ(recovered, 0);
}

// A journal's header as the file system wrote it, and written back.
journal_format::header header_of(const std::string& journal) {
  journal_format::header h;
  EXPECT_EQ(
      journal_format::parse_header(read_text(journal).substr(0, journal_format::kHeaderSize), &h),
      journal_format::parsed::whole);
  return h;
}

void put_header(const std::string& journal, const journal_format::header& h) {
  const auto text = journal_format::header_text(h);
  const int fd = open(journal.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(pwrite(fd, text.data(), text.size(), 0), static_cast<ssize_t>(text.size()));
  close(fd);
}

// A run killed halfway through its write leaves a whole journal; the host
// then starts afresh on the file. The journal is never applied to what
// stands there now, and where it cannot tell, both are kept.
TEST(JournalTest, AJournalLeftBeforeTheFileWasEmptiedOrReplacedIsNeverApplied) {
  const std::string old_text = rows_of('o', 3000), new_text = rows_of('n', 5000);
  enum class then { emptied, cut_short, new_file_at_its_number, moved_to_another_device };
  const struct {
    const char* what;
    then host;
    recovery_status recovered;
  } cases[] = {
      {"emptied", then::emptied, recovery_status::outdated},
      {"cut shorter than either contents", then::cut_short, recovery_status::outdated},
      {"on a renumbered device that gives no birth time", then::moved_to_another_device,
       recovery_status::kept},
      {"removed, and a new file given its number", then::new_file_at_its_number,
       recovery_status::outdated},  // last: skipped where there are no birth times
  };
  for (const auto& c : cases) {
    temp_dir dir;
    const std::string history = linked(dir.path(), "history.csv", old_text);
    const std::string journal = journal_of(dir.path(), "history.csv");
    ASSERT_EQ(write_killed(history, new_text, 0), 128 + SIGKILL) << c.what;
    ASSERT_TRUE(exists(journal)) << c.what;
    const std::string torn = read_text(history);
    journal_format::header h = header_of(journal);
    switch (c.host) {
      case then::emptied: ASSERT_EQ(truncate(history.c_str(), 0), 0); break;
      case then::cut_short: ASSERT_EQ(truncate(history.c_str(), 1000), 0); break;
      case then::new_file_at_its_number: {
        // Its bytes are what the write could have left; only its birth tells.
        if (!h.file.birth_known()) GTEST_SKIP() << "this file system gives no birth time";
        ASSERT_EQ(unlink(history.c_str()), 0);
        put(history, torn);
        struct stat st {};
        ASSERT_EQ(stat(history.c_str(), &st), 0);
        h.file.device = st.st_dev;
        h.file.number = st.st_ino;
        h.file.birth_nanoseconds ^= 1;
        put_header(journal, h);
        break;
      }
      case then::moved_to_another_device:
        h.file.device ^= 1;
        h.file.birth_seconds = h.file.birth_nanoseconds = 0;
        put_header(journal, h);
        break;
    }
    const std::string before = read_text(history), journal_before = read_text(journal);
    EXPECT_EQ(recover_file_at(AT_FDCWD, history), c.recovered) << c.what;
    EXPECT_TRUE(read_text(history) == before) << c.what;
    if (c.recovered == recovery_status::kept) {
      EXPECT_TRUE(read_text(journal) == journal_before) << c.what;
    } else {
      EXPECT_FALSE(exists(journal)) << c.what;
    }
  }
}

const std::vector<std::string> kRecord = {"--history=league.csv", "turn01"};

// A journal a later version of the program wrote is kept, and the run
// stops and says what to do, rather than take it for one cut short.
TEST(JournalTest, AJournalOfALaterVersionIsKeptAndTheRunSaysWhatToDo) {
  temp_dir dir;
  std::string err;
  ASSERT_TRUE(gamegen::write_turns(1, 1, dir.path(), &err)) << err;
  const std::string old = history_of(3);
  put(dir / "league.csv", old);
  const std::string later = "plexrank journal 3\n" + std::string(400, 'x');
  put(dir / "league.csv.plexrank-journal", later);
  const testing::run_result r = testing::run_plexrank(dir.path(), kRecord);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err,
            "plexrank: league.csv: the journal league.csv.plexrank-journal beside it, of an "
            "earlier run's unfinished write, may not be this file's: it was made by a later "
            "version of the program, which can finish it; both are kept as they are: remove the "
            "journal to go on with the file as it is\n");
  EXPECT_EQ(read_text(dir / "league.csv"), old);
  EXPECT_EQ(read_text(dir / "league.csv.plexrank-journal"), later);
}

// A journal as earlier releases wrote it: its header's lengths, hashes and
// file number, then the old contents and the new.
std::string first_version_journal(const std::string& old, const std::string& now, ino_t number) {
  std::string text = "plexrank journal 1\n";
  const auto field = [&](std::uint64_t v) {
    char f[18];
    std::snprintf(f, sizeof f, "%016llx\n", static_cast<unsigned long long>(v));
    text += f;
  };
  for (const std::uint64_t v :
       {std::uint64_t{old.size()}, journal_format::hash_of(old), std::uint64_t{now.size()},
        journal_format::hash_of(now), std::uint64_t{number}}) {
    field(v);
  }
  field(journal_format::hash_of(text));
  return text + old + now;
}

// Names too long to take the journal's mark whole: each has a journal of
// its own; one left by an earlier release at the name two could share is
// used on its own file only, and left for it by the other's runs.
TEST(JournalTest, TwoLongNamesNeverShareAJournal) {
  const std::string old_text = rows_of('o', 3000), new_text = rows_of('n', 5000);
  const std::string x = std::string(240, 'L') + "X.csv", y = std::string(240, 'L') + "Y.csv";
  ASSERT_NE(journal_format::name_for(x, NAME_MAX), journal_format::name_for(y, NAME_MAX));
  ASSERT_LE(journal_format::name_for(x, NAME_MAX).size(), std::size_t{NAME_MAX});
  for (const bool earlier_release : {false, true}) {
    temp_dir dir;
    const std::string path_x = linked(dir.path(), x, old_text);
    const std::string path_y = linked(dir.path(), y, old_text);
    ASSERT_EQ(write_killed(path_x, new_text, 0), 128 + SIGKILL);
    std::string journal = journal_of(dir.path(), x);
    ASSERT_TRUE(exists(journal));
    if (earlier_release) {
      ASSERT_EQ(unlink(journal.c_str()), 0);
      journal = dir.path() + "/" + journal_format::old_name_for(x, NAME_MAX);
      put(journal, first_version_journal(old_text, new_text, inode_of(path_x)));
    }
    const std::string left = read_text(journal);
    EXPECT_EQ(recover_file_at(AT_FDCWD, path_y), recovery_status::none) << earlier_release;
    EXPECT_EQ(replace_file_at(AT_FDCWD, path_y, new_text, durability::flushed), write_status::ok);
    EXPECT_TRUE(exists(journal) && read_text(journal) == left) << earlier_release;
    EXPECT_EQ(recover_file_at(AT_FDCWD, path_x), recovery_status::restored) << earlier_release;
    EXPECT_TRUE(read_text(path_x) == old_text);
    EXPECT_FALSE(exists(journal));
  }
}

// A file the test process owns, given to the user nobody.
void give_to_nobody(const std::string& path) {
  ASSERT_EQ(lchown(path.c_str(), 65534, 65534), 0);
}

// In a shared directory, another user's link or FIFO at the journal's name
// is neither followed nor taken for a journal: runs go on, and the write
// that needs a journal there is refused, the file untouched.
TEST(JournalTest, AnotherUsersLinkOrFifoAtTheJournalsNameStopsNoRun) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to plant another user's entry";
  for (const bool fifo : {false, true}) {
    temp_dir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 01777), 0);
    const std::string history = linked(dir.path(), "history.csv", "old\n");
    const std::string journal = journal_of(dir.path(), "history.csv");
    put(dir / "elsewhere", "theirs\n");
    if (fifo) {
      ASSERT_EQ(mkfifo(journal.c_str(), 0666), 0);
    } else {
      ASSERT_EQ(symlink((dir / "elsewhere").c_str(), journal.c_str()), 0);
    }
    give_to_nobody(journal);
    EXPECT_EQ(recover_file_at(AT_FDCWD, history), recovery_status::none) << fifo;
    posix_file_system fs;
    const write_result refused = fs.replace_file(game_dir(), history, "new\n", durability::flushed);
    EXPECT_EQ(refused.status, write_status::unprotected);
    EXPECT_EQ(refused.reason,
              "it must be written in place, and no journal to undo a stopped write can be made "
              "beside it: its name is taken by something that is not a journal (a link, a FIFO, "
              "another user's file)");
    EXPECT_EQ(read_text(history), "old\n");
    EXPECT_EQ(read_text(dir / "elsewhere"), "theirs\n");
    // Written by a rename, the file needs no journal.
    ASSERT_EQ(unlink((dir / "history.csv.link").c_str()), 0);
    EXPECT_EQ(replace_file_at(AT_FDCWD, history, "new\n", durability::flushed), write_status::ok);
    EXPECT_EQ(read_text(history), "new\n");
    struct stat st {};
    EXPECT_EQ(lstat(journal.c_str(), &st), 0) << "left as it is";
  }
}

// A run of root's killed while it writes a user's file leaves a journal
// that the user's own next run can finish.
TEST(JournalTest, TheFilesOwnerCanFinishAWriteThatRootLeft) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to write another user's file";
  const std::string old_text = rows_of('o', 3000), new_text = rows_of('n', 5000);
  temp_dir dir;
  ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
  const std::string history = linked(dir.path(), "history.csv", old_text);
  give_to_nobody(history);
  ASSERT_EQ(chmod(history.c_str(), 0600), 0);
  ASSERT_EQ(write_killed(history, new_text, 0), 128 + SIGKILL);
  ASSERT_TRUE(exists(journal_of(dir.path(), "history.csv")));
  const int recovered = testing::run_in_child(
      [&] { return static_cast<int>(recover_file_at(AT_FDCWD, history)); }, true);
  EXPECT_EQ(recovered, static_cast<int>(recovery_status::restored));
  EXPECT_TRUE(read_text(history) == old_text);
  EXPECT_EQ(sorted(list_dir(dir.path())),
            (std::vector<std::string>{"history.csv", "history.csv.link"}));
}

// Records what a write flushes, and whether any flush of the journal's name
// came before the first write of `target`.
class name_flushes final : public system_calls_wrapper {
 public:
  name_flushes(ino_t target, bool file_system_flushes)
      : target_(target), can_(file_system_flushes) {}

  ssize_t write_at(int fd, const void* bytes, size_t size, off_t at) override {
    struct stat st {};
    if (fstat(fd, &st) == 0 && st.st_ino == target_ && !target_written_) {
      target_written_ = true;
      name_flushed_first_ = name_flushed_;
    }
    return pwrite(fd, bytes, size, at);
  }
  int flush_directory(int fd) override {
    name_flushed_ = true;
    return fsync(fd);
  }
  int flush_file_system(int fd) override {
    if (!can_) {
      errno = ENOSYS;
      return -1;
    }
    name_flushed_ = true;
    return syncfs(fd);
  }
  bool name_flushed_first() const { return name_flushed_first_; }

 private:
  ino_t target_;
  bool can_;
  bool target_written_ = false, name_flushed_ = false, name_flushed_first_ = false;
};

// In a directory its user may write and search but not read, the journal's
// name is still on the disk before the file is touched, or the file is not
// written.
TEST(JournalTest, InADirectoryThatCannotBeReadTheJournalsNameIsFlushedOrTheWriteRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to become a user the directory shuts out";
  if (!PLEXRANK_HAS_O_PATH && !PLEXRANK_HAS_O_SEARCH) {
    GTEST_SKIP() << "this build opens directories for reading to walk them";
  }
  for (const bool file_system_flushes : {true, false}) {
    temp_dir dir;
    const std::string history = linked(dir.path(), "history.csv", "old\n");
    give_to_nobody(history);
    give_to_nobody(dir.path());
    ASSERT_EQ(chmod(dir.path().c_str(), 0333), 0);
    const ino_t target = inode_of(history);
    const int ended = testing::run_in_child(
        [&] {
          name_flushes calls(target, file_system_flushes);
          const write_status s =
              replace_file_at(AT_FDCWD, history, "new\n", durability::flushed, calls);
          if (s == write_status::ok) return calls.name_flushed_first() ? 0 : 1;
          return s == write_status::unprotected ? 2 : 3;
        },
        true);
    EXPECT_EQ(ended, file_system_flushes ? 0 : 2);
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    EXPECT_EQ(read_text(history), file_system_flushes ? "new\n" : "old\n");
    EXPECT_EQ(sorted(list_dir(dir.path())),
              (std::vector<std::string>{"history.csv", "history.csv.link"}));
  }
}

// Reads of the file `target` that give `most` bytes at most, and from
// `from` on nothing, `zeros` times (-1: always).
class reads_cut final : public system_calls_wrapper {
 public:
  reads_cut(ino_t target, size_t most, off_t from, int zeros)
      : target_(target), most_(most), from_(from), zeros_(zeros) {}

  ssize_t read_at(int fd, void* bytes, size_t size, off_t at) override {
    struct stat st {};
    if (fstat(fd, &st) != 0 || st.st_ino != target_) return pread(fd, bytes, size, at);
    if (at >= from_ && zeros_ != 0) {
      if (zeros_ > 0) --zeros_;
      return 0;
    }
    const size_t before_cut = at < from_ && zeros_ != 0 ? static_cast<size_t>(from_ - at) : size;
    return pread(fd, bytes, std::min({size, most_, before_cut}), at);
  }

 private:
  ino_t target_;
  size_t most_;
  off_t from_;
  int zeros_;
};

// A history read short is not taken for the whole file: reads that give
// less than asked, or nothing once, are read again; a history that ends
// before its size while it is read is refused and left as it is.
TEST(JournalTest, AHistoryReadShortIsReadAgainOrRefused) {
  temp_dir dir;
  std::string err;
  ASSERT_TRUE(gamegen::write_turns(1, 1, dir.path(), &err)) << err;
  const std::string old = history_of(40);
  const struct {
    const char* what;
    size_t most;
    int zeros;
    int exit_code;
  } cases[] = {
      {"reads of 1000 bytes at most", 1000, 0, 0},
      {"one read that gives nothing halfway", 1 << 20, 1, 0},
      {"a file that ends halfway", 1 << 20, -1, 1},
  };
  for (const auto& c : cases) {
    put(dir / "league.csv", old);
    reads_cut calls(inode_of(dir / "league.csv"), c.most, static_cast<off_t>(old.size() / 2),
                    c.zeros);
    EXPECT_EQ(run_in(dir.path(), kRecord, calls), c.exit_code) << c.what;
    const std::string now = read_text(dir / "league.csv");
    if (c.exit_code == 0) {
      EXPECT_TRUE(now.size() > old.size() && now.ends_with(old.substr(old.find('\n') + 1)))
          << c.what << ": every earlier turn kept";
      EXPECT_EQ(read_text(dir / "err"), "") << c.what;
    } else {
      EXPECT_TRUE(now == old) << c.what;
      EXPECT_EQ(read_text(dir / "err"),
                "plexrank: league.csv: the file grew shorter while it was read, so it is left as "
                "it is\n");
    }
  }
}

// With no descriptor to spare, an update's lock leaves no empty history
// behind and names the real reason, and no journal is looked for in vain.
TEST(JournalTest, ARunOutOfDescriptorsLeavesNothingAndSaysWhy) {
  temp_dir dir;
  const int ended = testing::run_in_child([&] {
    const int dir_fd = open(dir.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    put(dir / "history.csv", "old\n");
    const int free_fd = dup(0);
    close(free_fd);
    rlimit limit{};
    if (dir_fd < 0 || getrlimit(RLIMIT_NOFILE, &limit) != 0) return 10;
    limit.rlim_cur = static_cast<rlim_t>(free_fd);  // none to spare
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return 10;
    if (recover_file_at(dir_fd, "history.csv") != recovery_status::none) return 11;
    limit.rlim_cur = static_cast<rlim_t>(free_fd + 1);  // one
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return 10;
    lock_result got = lock_file_at(dir_fd, "league.csv", lock_use::update);
    const bool why = got.status == lock_status::failed && got.reason == "Too many open files";
    got.lock.reset();
    return why ? 0 : got.status == lock_status::locked ? 12 : 13;
  });
  EXPECT_EQ(ended, 0);
  EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"history.csv"});
}

// A lock that cannot learn the empty file it made (its status) fails with
// the system's error, and its release removes the file, rather than leave
// one it cannot tell for its own.
TEST(JournalTest, ALockThatCannotLearnItsNewFileLeavesNone) {
  class status_fails final : public system_calls_wrapper {
   public:
    int status_of(int, struct stat*) override {
      errno = EIO;
      return -1;
    }
  } calls;
  temp_dir dir;
  lock_result got = lock_file_at(AT_FDCWD, dir / "league.csv", lock_use::update, calls);
  EXPECT_EQ(got.status, lock_status::failed);
  EXPECT_EQ(got.reason, "Input/output error");
  ASSERT_NE(got.lock, nullptr) << "the file made, for its release to remove";
  EXPECT_EQ(got.lock->release(), "");
  EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{});
}

// A lock whose empty file the system refuses to remove says so when it is
// released, so that the run can name the file it leaves.
TEST(JournalTest, ALockWhoseEmptyFileStaysSaysSoOnRelease) {
  class removal_fails final : public system_calls_wrapper {
   public:
    int remove_at(int, const char*, int) override {
      errno = EIO;
      return -1;
    }
  } calls;
  temp_dir dir;
  const lock_result got = lock_file_at(AT_FDCWD, dir / "league.csv", lock_use::update, calls);
  ASSERT_EQ(got.status, lock_status::locked);
  EXPECT_EQ(got.lock->release(), "Input/output error");
  EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"league.csv"});
  EXPECT_EQ(lock_file_at(AT_FDCWD, dir / "league.csv", lock_use::update).lock->release(), "");
}

// The empty file made to learn a new file's mode is removed before the new
// file takes its name; where it cannot be, the write fails rather than
// leave it without a word.
TEST(JournalTest, AProbeTemporaryThatCannotBeRemovedFailsTheWrite) {
  class probe_stays final : public system_calls_wrapper {
   public:
    bool unnamed_temporaries() override { return false; }
    int remove_at(int dir, const char* name, int flags) override {
      if (std::string_view(name).ends_with("-1")) {
        errno = EIO;
        return -1;
      }
      return unlinkat(dir, name, flags);
    }
  } calls;
  temp_dir dir;
  EXPECT_EQ(replace_file_at(AT_FDCWD, dir / "plexrank.blt", "new\n", durability::plain, calls),
            write_status::cannot_write);
  EXPECT_FALSE(exists(dir / "plexrank.blt"));
  // The next write finds it unlocked and removes it.
  EXPECT_EQ(replace_file_at(AT_FDCWD, dir / "plexrank.blt", "new\n"), write_status::ok);
  EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"plexrank.blt"});
}

// A file a write makes that the system refuses to remove fails the write
// and is named in its reason: the plain write's temporary, which leaves the
// old file as it was, and the journal of a complete write in place, which
// the next run's recovery finishes and removes.
TEST(JournalTest, AFileAWriteCannotRemoveIsNamedAndTheNextRunRemovesIt) {
  class removal_refused final : public system_calls_wrapper {
   public:
    explicit removal_refused(std::string_view suffix) : suffix_(suffix) {}
    bool unnamed_temporaries() override { return false; }
    // The temporary's write fails too, where it is the one refused.
    ssize_t write_at(int fd, const void* bytes, size_t size, off_t at) override {
      if (suffix_.ends_with("-0")) {
        errno = ENOSPC;
        return -1;
      }
      return pwrite(fd, bytes, size, at);
    }
    int remove_at(int dir, const char* name, int flags) override {
      if (std::string_view(name).ends_with(suffix_)) {
        errno = EIO;
        return -1;
      }
      return unlinkat(dir, name, flags);
    }

   private:
    std::string_view suffix_;
  };
  const struct {
    const char* left;
    durability kind;
    const char* reason;
    const char* after;
  } cases[] = {
      {"out.csv.plexrank-0", durability::plain,
       "No space left on device; a file the write made is left beside it: out.csv.plexrank-0 "
       "(Input/output error)",
       "old\n"},
      {"out.csv.plexrank-journal", durability::flushed,
       "Input/output error; a file the write made is left beside it: out.csv.plexrank-journal "
       "(Input/output error)",
       "new\n"},
  };
  for (const auto& c : cases) {
    temp_dir dir;
    const bool in_place = c.kind == durability::flushed;  // through a hard link
    const std::string out = dir / "out.csv";
    if (in_place) {
      linked(dir.path(), "out.csv", "old\n");
    } else {
      put(out, "old\n");
    }
    removal_refused calls(std::string_view(c.left).substr(std::string_view(c.left).rfind('.')));
    posix_file_system fs(calls);
    const write_result got = fs.replace_file(game_dir(), out, "new\n", c.kind);
    EXPECT_EQ(got.status, write_status::cannot_write) << c.left;
    EXPECT_EQ(got.reason, c.reason);
    EXPECT_EQ(read_text(out), c.after) << c.left;
    EXPECT_TRUE(exists(dir / c.left)) << c.left;
    // The next run finds the temporary unlocked, or the write complete.
    if (in_place) {
      EXPECT_EQ(recover_file_at(AT_FDCWD, out), recovery_status::finished);
    } else {
      EXPECT_EQ(replace_file_at(AT_FDCWD, out, "new\n"), write_status::ok);
    }
    EXPECT_EQ(read_text(out), "new\n") << c.left;
    EXPECT_FALSE(exists(dir / c.left)) << c.left;
  }
}

// A journal whose write is done with (undone, kept, or written past) and
// that the system refuses to remove is kept and named, and the run goes no
// further, so that no write goes on beside it; the next run removes it.
TEST(JournalTest, AJournalDoneWithThatCannotBeRemovedIsKeptNamedAndRemovedNextRun) {
  class journal_kept final : public system_calls_wrapper {
   public:
    int remove_at(int dir, const char* name, int flags) override {
      if (std::string_view(name).ends_with(".plexrank-journal")) {
        errno = EACCES;
        return -1;
      }
      return unlinkat(dir, name, flags);
    }
  } kept_calls;
  const struct {
    const char* image;  // the file as the next run finds it
    recovery_status next;
    const char* after;
  } cases[] = {
      {"nld\n", recovery_status::restored, "old\n"},
      {"new\n", recovery_status::finished, "new\n"},
      {"a later write, longer\n", recovery_status::outdated, "a later write, longer\n"},
  };
  for (const auto& c : cases) {
    temp_dir dir;
    const std::string out = linked(dir.path(), "out.csv", "old\n");
    journal_kept during_write;  // leaves the complete write's journal
    EXPECT_EQ(replace_file_at(AT_FDCWD, out, "new\n", durability::flushed, during_write),
              write_status::cannot_write);
    put_in_place(out, c.image);
    posix_file_system fs(kept_calls);
    const recovery_result got = fs.recover_file(game_dir(), out);
    EXPECT_EQ(got.status, recovery_status::kept) << c.image;
    EXPECT_EQ(got.reason,
              "the journal out.csv.plexrank-journal beside it, of an earlier run's unfinished "
              "write, is done with but cannot be removed (Permission denied); remove it to go on");
    EXPECT_EQ(read_text(out), c.after) << c.image;
    EXPECT_TRUE(exists(journal_of(dir.path(), "out.csv"))) << c.image;
    EXPECT_EQ(recover_file_at(AT_FDCWD, out), c.next) << c.image;
    EXPECT_EQ(read_text(out), c.after) << c.image;
    EXPECT_FALSE(exists(journal_of(dir.path(), "out.csv"))) << c.image;
  }
}

}  // namespace
}  // namespace plexrank
