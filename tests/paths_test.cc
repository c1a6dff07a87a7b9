#include "system/paths.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif
#ifdef __linux__
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <span>
#include <thread>
#include <utility>
#include <vector>

#include "system/memory_file_system.h"
#include "system/platform.h"
#include "test_util.h"

namespace plexrank {
namespace {

using testing::temp_dir;
using testing::write_bytes;

// A relative argument is joined to the current directory and an absolute one replaces it. The
// result ends in exactly one slash, whatever the inputs end in: "/games/" with "GAME1" and
// "/games" with "GAME1//" both give "/games/GAME1/". The root stays a single slash, and bytes
// outside ASCII pass through unchanged.
TEST(PathsTest, DirectoryPrefix) {
  struct {
    const char* cwd;
    const char* argument;
    const char* prefix;
  } cases[] = {
      {"/games", "GAME1", "/games/GAME1/"},
      {"/games", "GAME1/", "/games/GAME1/"},
      {"/games", "GAME1//", "/games/GAME1/"},
      {"/games/", "GAME1", "/games/GAME1/"},
      {"/", "GAME1", "/GAME1/"},
      {"/games", "league/GAME1", "/games/league/GAME1/"},
      {"/games", "/srv/GAME1", "/srv/GAME1/"},
      {"/games", "/srv/GAME1/", "/srv/GAME1/"},
      {"/games", "/", "/"},
      {"/games", "caf\xC3\xA9", "/games/caf\xC3\xA9/"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(posix_directory_prefix(c.cwd, c.argument), c.prefix) << c.argument;
}

// Forward slashes turn into backslashes, but nothing else is tidied: ".." stays in the path and a
// drive letter keeps its case, so "d:/games/game1/" gives "d:\games\game1\". For a share, the
// server and share names together are the root that a leading backslash goes back to.
TEST(PathsTest, WindowsDirectoryPrefix) {
  struct {
    const char* cwd;
    const char* argument;
    const char* prefix;
  } cases[] = {
      {"C:\\league", "game1", "C:\\league\\game1\\"},
      {"C:\\league\\", "game1\\", "C:\\league\\game1\\"},
      {"C:\\league", "game1//", "C:\\league\\game1\\"},
      {"C:\\", "game1", "C:\\game1\\"},
      {"C:\\league", "..\\game1", "C:\\league\\..\\game1\\"},
      {"C:\\league", "turns/turn01", "C:\\league\\turns\\turn01\\"},
      {"C:\\league", "D:\\games\\game1", "D:\\games\\game1\\"},
      {"C:\\league", "d:/games/game1/", "d:\\games\\game1\\"},
      {"C:\\league", "C:\\", "C:\\"},
      // Drive-relative: the root of the current drive or share.
      {"C:\\league", "\\games\\game1", "C:\\games\\game1\\"},
      {"C:\\league", "/games/game1", "C:\\games\\game1\\"},
      {"C:\\league", "\\", "C:\\"},
      {"\\\\server\\share\\league", "\\game1", "\\\\server\\share\\game1\\"},
      // Shares, as the current directory and as the argument.
      {"\\\\server\\share\\league", "game1", "\\\\server\\share\\league\\game1\\"},
      {"\\\\server\\share", "game1", "\\\\server\\share\\game1\\"},
      {"C:\\league", "\\\\server\\share\\game1", "\\\\server\\share\\game1\\"},
      {"C:\\league", "//server/share/game1/", "\\\\server\\share\\game1\\"},
      // Relative on a drive: the caller passes that drive's directory.
      {"C:\\league", "C:game1", "C:\\league\\game1\\"},
      {"D:\\work", "D:game1", "D:\\work\\game1\\"},
      {"D:\\work", "D:", "D:\\work\\"},
      // A current directory in the extended form is named as users know it.
      {"\\\\?\\C:\\league", "game1", "C:\\league\\game1\\"},
      {"\\\\?\\UNC\\server\\share\\x", "game1", "\\\\server\\share\\x\\game1\\"},
      {"C:\\league", "caf\xC3\xA9", "C:\\league\\caf\xC3\xA9\\"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(windows_directory_prefix(c.cwd, c.argument), c.prefix)
        << c.cwd << " + " << c.argument;
  }
}

TEST(PathsTest, WindowsExtendedPath) {
  struct {
    const char* full;
    const char* extended;
    const char* shown;  // the extended form as users know it
  } cases[] = {
      {"C:\\league\\game1\\player1.rst", "\\\\?\\C:\\league\\game1\\player1.rst",
       "C:\\league\\game1\\player1.rst"},
      {"C:\\", "\\\\?\\C:\\", "C:\\"},
      {"\\\\server\\share\\game1", "\\\\?\\UNC\\server\\share\\game1", "\\\\server\\share\\game1"},
      {"\\\\?\\C:\\x", "\\\\?\\C:\\x", "C:\\x"},
      {"\\\\.\\pipe\\x", "\\\\.\\pipe\\x", "\\\\.\\pipe\\x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(windows_extended_path(std::string_view(c.full)), c.extended) << c.full;
    // The way back starts from the extended column, so the row that was extended from the start
    // comes back as the plain "C:\x", not as its own input.
    EXPECT_EQ(without_extended_prefix(c.extended), c.shown) << c.extended;
  }
}

TEST(PathsTest, WindowsFolderOfAFile) {
  struct {
    const char* file;    // league.csv in the folder
    const char* folder;  // a root keeps its separator: without one a drive is its volume
  } cases[] = {
      {"\\\\?\\E:\\league.csv", "\\\\?\\E:\\"},
      {"\\\\?\\E:\\sub\\league.csv", "\\\\?\\E:\\sub"},
      {"E:\\league.csv", "E:\\"},
      {"E:\\sub\\deeper\\league.csv", "E:\\sub\\deeper"},
      {"\\\\?\\UNC\\server\\share\\league.csv", "\\\\?\\UNC\\server\\share\\"},
      {"\\\\?\\UNC\\server\\share\\sub\\league.csv", "\\\\?\\UNC\\server\\share\\sub"},
      {"\\\\server\\share\\league.csv", "\\\\server\\share\\"},
  };
  for (const auto& c : cases) {
    const std::string folder = windows_folder_of(std::string_view(c.file));
    EXPECT_EQ(folder, c.folder) << c.file;
    // Joining the name to the folder must give back the original path. A root such as "E:\"
    // already ends in its separator and gets no second one, while "E:\sub" needs one added.
    EXPECT_EQ(windows_path_in(std::string_view(folder), std::string_view("league.csv")), c.file);
  }
}

// Reads the whole file with one call at offset 0 and cuts the string to the bytes that came, so a
// short read shows up as a shorter text. It uses EXPECT because googletest's ASSERT macros can
// only stand in functions that return void.
std::string contents(const random_access_file& f) {
  std::string s(static_cast<std::size_t>(f.size()), '\0');
  const read_result got =
      f.read_at(0, std::span(reinterpret_cast<std::uint8_t*>(s.data()), s.size()));
  EXPECT_EQ(got.status, read_status::ok);
  s.resize(got.bytes);
  return s;
}

// Opens `name` in the directory at the absolute `path` as a run opens it.
std::unique_ptr<random_access_file> open_input(const std::string& path, std::string_view name) {
  // The result is null when nothing could be opened. The directory opened here is a temporary that
  // ends with the statement, and the file is read after that, so it must not depend on the
  // directory staying open.
  file_system& fs = native_file_system();
  return fs.open_input(fs.open_game_dir(fs.current_directory(), path), name).file;
}

TEST(PathsTest, ExactNameFirstThenTheOneCaseInsensitiveMatch) {
  temp_dir dir;
  const std::string game = dir.path();
  write_bytes(dir / "PLAYER1.RST", {'u'});
  // This directory is the only match for player5.rst ignoring case, so the search does find a
  // name, but one that cannot be read as a file.
  testing::make_directory(dir / "PLAYER5.RST");
  auto f = open_input(game, "player1.rst");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(contents(*f), "u");
  EXPECT_EQ(open_input(game, "player5.rst"), nullptr) << "the match is a directory";
  EXPECT_EQ(open_input(game, "player6.rst"), nullptr);
  EXPECT_EQ(open_input(dir / "missing", "player1.rst"), nullptr);
#ifdef _WIN32
  // The file system ignores case itself: whichever way the name is
  // written, it is one file, the one Windows opens.
  write_bytes(dir / "Player2.rst", {'l'});
  // This writes to the same file again, so 'm' takes the place of 'l' and must be what the third
  // spelling reads.
  write_bytes(dir / "PLAYER2.RST", {'m'});
  f = open_input(game, "player2.rst");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(contents(*f), "m");
#else
  // A file system that tells case apart can hold several of these names.
  write_bytes(dir / "player2.rst", {'l'});
  write_bytes(dir / "Player2.rst", {'m'});
  write_bytes(dir / "PLAYER3.RST", {'a'});
  write_bytes(dir / "player3.RST", {'b'});
  // The exact name settles the search even when it is a directory: PLAYER4.RST is a regular file
  // and the one other match, yet it must not be taken instead.
  testing::make_directory(dir / "player4.rst");
  write_bytes(dir / "PLAYER4.RST", {'c'});
  f = open_input(game, "player2.rst");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(contents(*f), "l");
  EXPECT_EQ(open_input(game, "player3.rst"), nullptr) << "two matches ignoring case";
  EXPECT_EQ(open_input(game, "player4.rst"), nullptr) << "the exact name is a directory";
#endif
}

TEST(PathsTest, FilesInMemoryAreFoundByTheSameRule) {
  memory_file_system fs("/league");
  // Each file holds a different byte, so the contents tell which of several similar names was
  // opened.
  for (const auto& [name, byte] : {std::pair{"PLAYER1.RST", '1'},
                                   {"player2.rst", '2'},
                                   {"Player2.rst", 'b'},
                                   {"PLAYER3.RST", '3'},
                                   {"player3.RST", 'c'},
                                   {"sub/PLAYER4.RST", '4'}}) {
    fs.add(std::string("/league/game/") + name, {static_cast<std::uint8_t>(byte)});
  }
  // The current directory is /league, so the relative name opens /league/game, where the files
  // were added.
  const game_dir game = fs.open_game_dir(fs.cwd(), "game");
  const auto found = [&](std::string_view name) {
    const opened_file f = fs.open_input(game, name);
    return f.file ? contents(*f.file) : std::string("(missing)");
  };
  EXPECT_EQ(found("player1.rst"), "1");
  EXPECT_EQ(found("player2.rst"), "2") << "the exact name first";
  EXPECT_EQ(found("player3.rst"), "(missing)") << "two matches ignoring case";
  EXPECT_EQ(found("player4.rst"), "(missing)") << "a file in another directory";
  // A name may lead into a subdirectory when it is written out; the search for player4.rst above
  // does not go down into one.
  EXPECT_EQ(found("sub/PLAYER4.RST"), "4");
}

TEST(PathsTest, SmallAndLargeFilesReadAlike) {
  // Files up to 64 KiB are read whole on opening, larger ones as asked; the
  // readers must not tell the two apart.
  temp_dir dir;
  // 65535, 65536 and 65537 lie on both sides of the 64 KiB limit, where a slip by one would pick
  // the wrong reader or lose a byte.
  for (const std::size_t size :
       std::initializer_list<std::size_t>{0, 1, 5000, 65535, 65536, 65537, 200000}) {
    testing::bytes data(size);
    // i * 7 alone repeats every 256 bytes, so a read that is off by 256 would go unseen. The slow
    // second term shifts the pattern: byte 0 is 0, while byte 256 is 1792 + 1, which is 1 in eight
    // bits.
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    write_bytes(dir / "file", data);
    const auto f = open_input(dir.path(), "file");
    ASSERT_NE(f, nullptr) << size;
    const std::string what = std::to_string(size) + " bytes";
    EXPECT_EQ(f->size(), static_cast<std::int64_t>(size)) << what;
    // The offsets are the start, a third, the last 5 bytes, the end and 10 past it. For 5000 bytes
    // the third read starts at 4995 and gets 5 of the 8 asked for. The min keeps the subtraction
    // from wrapping for files shorter than 5 bytes.
    for (const std::size_t at :
         {std::size_t{0}, size / 3, size - std::min<std::size_t>(size, 5), size, size + 10}) {
      std::uint8_t got[8] = {};
      const read_result r = f->read_at(static_cast<std::int64_t>(at), got);
      ASSERT_EQ(r.status, read_status::ok) << what << " at " << at;
      // Reading at or past the end is no failure: the status is ok with 0 bytes. Only the negative
      // offset further down must fail.
      EXPECT_EQ(r.bytes, at < size ? std::min<std::size_t>(8, size - at) : 0)
          << what << " at " << at;
      for (std::size_t i = 0; i < r.bytes; ++i) {
        EXPECT_EQ(got[i], data[at + i]) << what << " at " << at;
      }
    }
    std::uint8_t byte;
    EXPECT_EQ(f->read_at(-1, std::span(&byte, 1)).status, read_status::failed) << what;
  }
}

TEST(PathsTest, ALargeFileIsReadAtItsOffsetsFromSeveralThreadsAtOnce) {
  temp_dir dir;
  // At 300000 bytes the file is well over 64 KiB, so each read goes to the file and not to a copy
  // made on opening.
  testing::bytes data(300000);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i % 253);
  write_bytes(dir / "file", data);
  const auto f = open_input(dir.path(), "file");
  ASSERT_NE(f, nullptr);
  std::atomic<int> wrong{0};
  std::vector<std::thread> readers;
  for (std::size_t t = 0; t < 4; ++t) {
    readers.emplace_back([&, t] {
      std::array<std::uint8_t, 1000> got;
      // Thread t reads the blocks of 1000 bytes at t * 1000, then every 4000 further, so the four
      // interleave and together cover all 300 blocks once. Readers that shared one file position
      // would get each other's blocks, and neighbouring blocks differ because 1000 is no multiple
      // of 253.
      for (std::size_t at = t * 1000; at + got.size() <= data.size(); at += 4000) {
        const read_result r = f->read_at(static_cast<std::int64_t>(at), got);
        if (r.bytes != got.size() ||
            !std::equal(got.begin(), got.end(), data.begin() + static_cast<std::ptrdiff_t>(at))) {
          // The threads only count, and the one check comes after the joins, when no reader can
          // still add to it.
          ++wrong;
        }
      }
    });
  }
  for (auto& r : readers) r.join();
  EXPECT_EQ(wrong, 0);
}

// Runs that update one history take turns: while one holds the lock,
// another's is busy (an update's, and then a read's), readers share it, and
// holding one leaves nothing behind; a lock that was busy does not remove
// the file that the holder created.
TEST(PathsTest, TheHistoryLockIsHeldByOneAtATime) {
  temp_dir dir;
  file_system& fs = native_file_system();
  const game_dir game = fs.open_game_dir(fs.current_directory(), dir.path());
  const auto lock = [&](lock_use use) { return fs.lock_file(game, "league.csv", use); };
  lock_result first = lock(lock_use::update);
  ASSERT_EQ(first.status, lock_status::locked);
  EXPECT_EQ(lock(lock_use::update).status, lock_status::busy);
  EXPECT_EQ(testing::list_dir(dir.path()).size(), 1u) << "the holder's file stays";
  first.lock.reset();
  EXPECT_EQ(testing::list_dir(dir.path()), std::vector<std::string>{});

  testing::write_bytes(dir / "league.csv", {'x'});
  lock_result writer = lock(lock_use::update);
  ASSERT_EQ(writer.status, lock_status::locked);
  EXPECT_EQ(lock(lock_use::read).status, lock_status::busy);
  writer.lock.reset();
  lock_result reader = lock(lock_use::read);
  ASSERT_EQ(reader.status, lock_status::locked);
  EXPECT_EQ(lock(lock_use::read).status, lock_status::locked);
  EXPECT_EQ(lock(lock_use::update).status, lock_status::busy);
  reader.lock.reset();
  EXPECT_EQ(lock(lock_use::update).status, lock_status::locked);
}

#ifdef __linux__
// Makes every flock of the calling process fail as it fails on a file that
// another holds (EWOULDBLOCK): a filter of its system calls, which stays
// until the process ends, so only a child installs it. False when the
// system refuses the filter.
bool every_lock_found_held() {
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_flock, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EWOULDBLOCK),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  const sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// A run that created the missing history to lock it, and found that another
// run had opened the new file and locked it first (here every lock it asks
// for is refused so), leaves the file to that run, which may be writing it.
TEST(PathsTest, AHistoryCreatedForALockAnotherTookFirstIsLeftToIt) {
  temp_dir dir;
  constexpr int kNoFilter = 126;
  const int ended = testing::run_in_child([&] {
    if (!every_lock_found_held()) return kNoFilter;
    file_system& fs = native_file_system();
    const game_dir game = fs.open_game_dir(fs.current_directory(), dir.path());
    return static_cast<int>(fs.lock_file(game, "league.csv", lock_use::update).status);
  });
  if (ended == kNoFilter) GTEST_SKIP() << "this system refuses a filter of its calls";
  EXPECT_EQ(ended, static_cast<int>(lock_status::busy));
  EXPECT_EQ(testing::list_dir(dir.path()), std::vector<std::string>{"league.csv"});
}
#endif

// A read takes at most its limit's bytes: a larger file is not read at
// all, or with `cut` read up to the limit.
TEST(PathsTest, AReadTakesNoMoreThanItsLimit) {
  temp_dir dir;
  file_system& fs = native_file_system();
  const game_dir game = fs.open_game_dir(fs.current_directory(), dir.path());
  testing::write_bytes(dir / "f", {'a', 'b', 'c', 'd'});
  const struct {
    // The file holds 4 bytes, so a limit of 4 still fits and 3 is the first that does not. A limit
    // without the second value does not cut.
    read_limit limit;
    whole_file_status status;
    std::string contents;
  } cases[] = {
      {{5}, whole_file_status::ok, "abcd"},       {{4}, whole_file_status::ok, "abcd"},
      {{3}, whole_file_status::too_large, ""},    {{0}, whole_file_status::too_large, ""},
      {{4, true}, whole_file_status::ok, "abcd"}, {{3, true}, whole_file_status::ok, "abc"},
      {{0, true}, whole_file_status::ok, ""},
  };
  for (const auto& c : cases) {
    // The old text must be gone in every case, also when the file is too large, so that a caller
    // cannot take earlier contents for the file's.
    std::string contents = "old";
    EXPECT_EQ(fs.read_file(game, "f", c.limit, &contents).status, c.status)
        << c.limit.bytes << c.limit.cut;
    EXPECT_EQ(contents, c.contents) << c.limit.bytes << c.limit.cut;
  }
}

#ifdef _WIN32
// Windows opens these names as devices from any directory and in any case, even though no such
// file is there, so a plain open could succeed and read from the console or a port.
TEST(PathsTest, ANameThatWindowsKeepsForADeviceIsNoFileToRead) {
  temp_dir dir;
  for (const char* device : {"nul", "CON", "com1"}) {
    EXPECT_EQ(open_input(dir.path(), device), nullptr) << device;
  }
}
#else
// A plain open of a FIFO for reading waits until someone opens it for writing, and nobody does
// here. If the file system opened it that way, this test would hang instead of failing.
TEST(PathsTest, AFifoIsNotOpenedAndDoesNotBlock) {
  temp_dir dir;
  ASSERT_EQ(mkfifo((dir / "race.nm").c_str(), 0600), 0);
  EXPECT_EQ(open_input(dir.path(), "race.nm"), nullptr);
}
#endif

}  // namespace
}  // namespace plexrank
