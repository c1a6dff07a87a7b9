// Input files on a POSIX system whose reads fail at the descriptor, as a
// failing disk or a dropped share fails them: the system's pread replaced
// in the calls the program's own files make, under them and its whole run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "driver/run.h"
#include "driver/watched_file.h"
#include "gamegen/game_generator.h"
#include "system/posix_file_system.h"
#include "system/system_calls.h"
#include "test_util.h"

namespace plexrank {
namespace {

using testing::read_text;
using testing::temp_dir;

// Calls under which the reads of `path` fail from byte `from` on: every
// read that reaches it or beyond fails (one that starts before it delivers
// the bytes up to it), the first with `first`, every later one with
// `later`. Reads of other files are the system's.
class failing_reads final : public system_calls_wrapper {
 public:
  failing_reads(const std::string& path, off_t from, int first = EIO, int later = EIO)
      : bad_(from), first_error_(first), later_error_(later) {
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    inode_ = st.st_ino;
  }

  ssize_t read_at(int fd, void* buffer, size_t size, off_t at) override {
    struct stat st {};
    if (fstat(fd, &st) != 0 || st.st_ino != inode_) return pread(fd, buffer, size, at);
    if (at < bad_) {
      return pread(fd, buffer, std::min<size_t>(size, static_cast<size_t>(bad_ - at)), at);
    }
    errno = failures_++ == 0 ? first_error_ : later_error_;
    return -1;
  }

 private:
  ino_t inode_ = 0;
  off_t bad_;
  int first_error_, later_error_;
  std::atomic<int> failures_ = 0;  // the pool's threads read at once
};

std::unique_ptr<random_access_file> open_file(const std::string& path, system_calls& calls) {
  return open_descriptor(unique_fd(open(path.c_str(), O_RDONLY | O_CLOEXEC)), calls);
}

// Read whole when it opens, and read as its readers ask.
constexpr std::size_t kSmall = 4000, kLarge = 3 * kWholeFileLimit;

TEST(InputFileTest, AFailedReadIsAFailureWithItsErrorAndNeverTheEndOfTheFile) {
  for (const std::size_t size : {kSmall, kLarge}) {
    temp_dir dir;
    testing::write_bytes(dir / "f", testing::bytes(size, 7));
    const off_t half = static_cast<off_t>(size / 2);
    failing_reads failing(dir / "f", half);
    const std::unique_ptr<random_access_file> file = open_file(dir / "f", failing);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->size(), static_cast<std::int64_t>(size));
    testing::bytes out(size);
    const read_result whole = file->read_at(0, out);
    EXPECT_EQ(whole.status, read_status::failed) << size;
    EXPECT_EQ(whole.reason, "Input/output error") << size;
    const read_result before = file->read_at(0, std::span(out).first(size / 4));
    EXPECT_EQ(before.status, read_status::ok) << size;
    EXPECT_EQ(before.bytes, size / 4) << size;
  }
}

TEST(InputFileTest, TheWatchKeepsTheFirstFailuresReason) {
  temp_dir dir;
  testing::write_bytes(dir / "f", testing::bytes(kLarge, 7));
  failing_reads failing(dir / "f", 0, EIO, ESTALE);
  read_watch watch;
  const watched_file file(open_file(dir / "f", failing), &watch);
  testing::bytes out(100);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(file.read_at(0, out).status, read_status::failed);
  EXPECT_TRUE(watch.failed);
  EXPECT_EQ(watch.reason, "Input/output error");
}

using testing::run_in;

TEST(InputFileTest, AResultFileWhoseOpeningOrReadsFailIsOneThatCouldNotBeRead) {
  temp_dir dir;
  std::string error;
  ASSERT_TRUE(gamegen::write_game(3, gamegen::game_size::demo, dir.path(), "game", &error))
      << error;
  const std::string player3 = dir / "game/player3.rst";
  const testing::bytes image = testing::read_bytes(player3);
  for (const std::string jobs : {"--jobs=1", "--jobs=3"}) {
    // What a run makes of the game without the file.
    ASSERT_EQ(unlink(player3.c_str()), 0);
    ASSERT_EQ(run_in(dir.path(), {jobs, "--json", "game"}), 0);
    const std::string out = read_text(dir / "out");
    const std::string json = read_text(dir / "game/plexrank.json");
    ASSERT_NE(out.find("ERROR: Cannot open the result file " + player3 + "\n"), std::string::npos);
    testing::write_bytes(player3, image);
    for (const off_t from : {off_t{0}, static_cast<off_t>(image.size() / 2)}) {
      failing_reads failing(player3, from);
      EXPECT_EQ(run_in(dir.path(), {jobs, "--json", "game"}, failing), 0) << jobs << " " << from;
      EXPECT_EQ(read_text(dir / "out"), out) << jobs << " " << from;
      EXPECT_EQ(read_text(dir / "err"), "plexrank: " + player3 + ": Input/output error\n")
          << jobs << " " << from;
      EXPECT_EQ(read_text(dir / "game/plexrank.json"), json) << "read false, zeros";
    }
    // A file that is there but does not open (not the user's to read) is
    // one that could not be opened, named with the system's reason.
    class refused_open final : public system_calls_wrapper {
     public:
      int open_at(int at, const char* name, int flags, mode_t mode) override {
        if (std::string_view(name).ends_with("player3.rst")) {
          errno = EACCES;
          return -1;
        }
        return system_calls_wrapper::open_at(at, name, flags, mode);
      }
    } refused;
    EXPECT_EQ(run_in(dir.path(), {jobs, "--json", "game"}, refused), 0) << jobs;
    EXPECT_EQ(read_text(dir / "out"), out) << jobs;
    EXPECT_EQ(read_text(dir / "err"), "plexrank: " + player3 + ": Permission denied\n") << jobs;
    EXPECT_EQ(read_text(dir / "game/plexrank.json"), json) << jobs;
  }
}

}  // namespace
}  // namespace plexrank
