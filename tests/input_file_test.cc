// Input files on a POSIX system whose reads fail at the descriptor, as a
// failing disk or a dropped share fails them: the system's pread replaced
// through its seam, under the program's own files and its whole run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "driver/run.h"
#include "driver/watched_file.h"
#include "gamegen/game_generator.h"
#include "system/input_file_testing.h"
#include "system/platform.h"
#include "system/posix_file_system.h"
#include "test_util.h"

namespace plexrank {
namespace {

using testing::read_text;
using testing::temp_dir;

// The file whose reads fail, by its inode, and how: every read that
// reaches byte `bad` or beyond fails (one that starts before it delivers
// the bytes up to it), the first with `first_error`, every later one with
// `later_error`.
ino_t failing_inode = 0;
off_t bad = 0;
int first_error = EIO, later_error = EIO;
int failures = 0;

ssize_t failing_pread(int fd, void* buffer, size_t size, off_t at) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || st.st_ino != failing_inode) return pread(fd, buffer, size, at);
  if (at < bad) return pread(fd, buffer, std::min<size_t>(size, static_cast<size_t>(bad - at)), at);
  errno = failures++ == 0 ? first_error : later_error;
  return -1;
}

// Reads of `path` fail from byte `from` on while the object lives.
class failing_reads {
 public:
  failing_reads(const std::string& path, off_t from, int first = EIO, int later = EIO) {
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    failing_inode = st.st_ino;
    bad = from;
    first_error = first;
    later_error = later;
    failures = 0;
    input_file_testing::read_at = failing_pread;
  }
  ~failing_reads() { input_file_testing::read_at = pread; }
  failing_reads(const failing_reads&) = delete;
  failing_reads& operator=(const failing_reads&) = delete;
};

std::unique_ptr<random_access_file> open_file(const std::string& path) {
  return open_descriptor(unique_fd(open(path.c_str(), O_RDONLY | O_CLOEXEC)));
}

// Read whole when it opens, and read as its readers ask.
constexpr std::size_t kSmall = 4000, kLarge = 3 * kWholeFileLimit;

TEST(InputFileTest, AFailedReadIsAFailureWithItsErrorAndNeverTheEndOfTheFile) {
  for (const std::size_t size : {kSmall, kLarge}) {
    temp_dir dir;
    testing::write_bytes(dir / "f", testing::bytes(size, 7));
    const off_t half = static_cast<off_t>(size / 2);
    const failing_reads failing(dir / "f", half);
    const std::unique_ptr<random_access_file> file = open_file(dir / "f");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->size(), static_cast<std::int64_t>(size));
    testing::bytes out(size);
    const read_result whole = file->read_at(0, out);
    EXPECT_EQ(whole.status, read_status::failed) << size;
    EXPECT_EQ(whole.error, EIO) << size;
    const read_result before = file->read_at(0, std::span(out).first(size / 4));
    EXPECT_EQ(before.status, read_status::ok) << size;
    EXPECT_EQ(before.bytes, size / 4) << size;
  }
}

TEST(InputFileTest, TheWatchKeepsTheFirstFailuresErrorNumber) {
  temp_dir dir;
  testing::write_bytes(dir / "f", testing::bytes(kLarge, 7));
  const failing_reads failing(dir / "f", 0, EIO, ESTALE);
  read_watch watch;
  const watched_file file(open_file(dir / "f"), &watch);
  testing::bytes out(100);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(file.read_at(0, out).status, read_status::failed);
  EXPECT_TRUE(watch.failed);
  EXPECT_EQ(watch.error, EIO);
}

// A whole run in a child, in `dir`, its streams kept in out and err there.
int run_in(const std::string& dir, const std::vector<std::string>& args) {
  return testing::run_in_child([&] {
    if (chdir(dir.c_str()) != 0) return 127;
    std::vector<const char*> argv = {"plexrank"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    std::FILE* out = std::fopen("out", "w");
    std::FILE* err = std::fopen("err", "w");
    const int status =
        run(static_cast<int>(argv.size()), argv.data(), out, err, native_file_system());
    std::fclose(out);
    std::fclose(err);
    return status;
  });
}

TEST(InputFileTest, AResultFileWhoseReadsFailIsOneThatCouldNotBeRead) {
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
      const failing_reads failing(player3, from);
      EXPECT_EQ(run_in(dir.path(), {jobs, "--json", "game"}), 0) << jobs << " " << from;
      EXPECT_EQ(read_text(dir / "out"), out) << jobs << " " << from;
      EXPECT_EQ(read_text(dir / "err"), "plexrank: " + player3 + ": Input/output error\n")
          << jobs << " " << from;
      EXPECT_EQ(read_text(dir / "game/plexrank.json"), json) << "read false, zeros";
    }
  }
}

}  // namespace
}  // namespace plexrank
