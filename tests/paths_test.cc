#include "driver/paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "test_util.h"

namespace plexrank {
namespace {

using testing::temp_dir;
using testing::write_bytes;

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
    EXPECT_EQ(directory_prefix(c.cwd, c.argument), c.prefix) << c.argument;
}

std::string contents(std::FILE* f) {
  std::string s;
  for (int c; (c = std::fgetc(f)) != EOF;) s.push_back(static_cast<char>(c));
  std::fclose(f);
  return s;
}

TEST(PathsTest, ExactNameFirstThenTheOneCaseInsensitiveMatch) {
  temp_dir dir;
  const game_dir game(dir.path(), dir.path() + "/");
  write_bytes(dir / "PLAYER1.RST", {'u'});
  write_bytes(dir / "player2.rst", {'l'});
  write_bytes(dir / "Player2.rst", {'m'});
  write_bytes(dir / "PLAYER3.RST", {'a'});
  write_bytes(dir / "player3.RST", {'b'});
  mkdir((dir / "player4.rst").c_str(), 0755);
  write_bytes(dir / "PLAYER4.RST", {'c'});
  mkdir((dir / "PLAYER5.RST").c_str(), 0755);

  std::FILE* f = open_input(game, "player1.rst");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(contents(f), "u");
  f = open_input(game, "player2.rst");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(contents(f), "l");
  EXPECT_EQ(open_input(game, "player3.rst"), nullptr) << "two matches ignoring case";
  EXPECT_EQ(open_input(game, "player4.rst"), nullptr) << "the exact name is a directory";
  EXPECT_EQ(open_input(game, "player5.rst"), nullptr) << "the match is a directory";
  EXPECT_EQ(open_input(game, "player6.rst"), nullptr);
  EXPECT_EQ(open_input(game_dir(dir / "missing", dir / "missing/"), "player1.rst"), nullptr);
}

TEST(PathsTest, SmallAndLargeFilesReadAndSeekAlike) {
  // Files up to 64 KiB are served from memory, larger ones from their
  // descriptor; the readers must not tell the two apart.
  temp_dir dir;
  for (const std::size_t size :
       std::initializer_list<std::size_t>{0, 1, 5000, 65535, 65536, 65537, 200000}) {
    testing::bytes data(size);
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    write_bytes(dir / "file", data);
    std::FILE* f = open_input(game_dir(dir.path(), dir.path() + "/"), "file");
    ASSERT_NE(f, nullptr) << size;
    const std::string what = std::to_string(size) + " bytes";
    ASSERT_EQ(fseeko(f, 0, SEEK_END), 0) << what;
    EXPECT_EQ(ftello(f), static_cast<off_t>(size)) << what;
    for (const std::size_t at : {std::size_t{0}, size / 3, size - std::min<std::size_t>(size, 5)}) {
      ASSERT_EQ(fseeko(f, static_cast<off_t>(at), SEEK_SET), 0) << what;
      std::uint8_t got[8] = {};
      const std::size_t n = std::fread(got, 1, sizeof got, f);
      EXPECT_EQ(n, std::min<std::size_t>(8, size - at)) << what << " at " << at;
      for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(got[i], data[at + i]) << what << " at " << at;
    }
    ASSERT_EQ(fseeko(f, static_cast<off_t>(size) + 10, SEEK_SET), 0) << what;
    std::uint8_t byte;
    EXPECT_EQ(std::fread(&byte, 1, 1, f), 0u) << what << ": past the end";
    EXPECT_NE(fseeko(f, -1, SEEK_SET), 0) << what << ": before the start";
    std::fclose(f);
  }
}

TEST(PathsTest, AFifoIsNotOpenedAndDoesNotBlock) {
  temp_dir dir;
  ASSERT_EQ(mkfifo((dir / "race.nm").c_str(), 0600), 0);
  EXPECT_EQ(open_input(game_dir(dir.path(), dir.path() + "/"), "race.nm"), nullptr);
}

}  // namespace
}  // namespace plexrank
