// Whole runs of the built program where its output meets the system's
// limits: a game directory deeper than one path may reach, a standard
// output that cannot be written, and output files that carry extended
// attributes and ACLs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "gamegen/game_generator.h"
#include "test_util.h"

namespace plexrank {
namespace {

using testing::read_text;
using testing::run_plexrank;
using testing::temp_dir;

const char kTitle[] = "\nPlexrank v1.2\n\n";

TEST(OutputRunTest, GameBelowADirectoryLongerThanAPathMayBe) {
  temp_dir tmp;
  std::string err;
  ASSERT_TRUE(gamegen::write_game(3, gamegen::game_size::demo, tmp.path(), "game", &err)) << err;
  const auto shallow = run_plexrank(tmp.path(), {"game"});
  ASSERT_EQ(shallow.exit_code, 0) << shallow.out;
  const std::string expected = read_text(tmp / "game/plexrank.blt");
  ASSERT_EQ(unlink((tmp / "game/plexrank.blt").c_str()), 0);

  // Levels of 200-character names, opened one below the other, then the
  // game and its reference files moved to the deepest.
  const std::string component(200, 'd');
  std::string deep = tmp.path();
  std::vector<int> levels{open(tmp.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)};
  while (deep.size() <= PATH_MAX + 1000) {
    ASSERT_EQ(mkdirat(levels.back(), component.c_str(), 0755), 0);
    levels.push_back(openat(levels.back(), component.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    ASSERT_GE(levels.back(), 0);
    deep += "/" + component;
  }
  for (const char* name :
       {"game", "hullspec.dat", "beamspec.dat", "engspec.dat", "torpspec.dat", "race.nm"}) {
    ASSERT_EQ(renameat(levels.front(), name, levels.back(), name), 0) << name;
  }

  const auto r = run_plexrank(deep, {"game"});
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(r.out, kTitle);
  EXPECT_EQ(r.err, "");
  const int bulletin = openat(levels.back(), "game/plexrank.blt", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(bulletin, 0);
  std::string got(expected.size() + 1, '\0');
  got.resize(
      static_cast<std::size_t>(std::max<ssize_t>(0, read(bulletin, got.data(), got.size()))));
  close(bulletin);
  EXPECT_EQ(got, expected);

  // Each level moved up beside the first, so that removing them needs no
  // long path.
  for (std::size_t i = levels.size() - 1; i >= 2; --i) {
    const std::string flat = "level" + std::to_string(i);
    EXPECT_EQ(renameat(levels[i - 1], component.c_str(), levels.front(), flat.c_str()), 0);
  }
  for (const int fd : levels) close(fd);
}

TEST(OutputRunTest, StandardOutputThatCannotBeWrittenFailsTheRun) {
  struct {
    const char* what;
    const char* option;
    const char* stdout_path;  // nullptr: closed
    int exit_code;
    const char* err;
  } cases[] = {
      {"full device", "--version", "/dev/full", 1,
       "plexrank: write error: No space left on device\n"},
      {"closed", "--help", nullptr, 1, "plexrank: write error: Bad file descriptor\n"},
      {"writable", "--version", "/dev/null", 0, ""},
  };
  for (const auto& c : cases) {
    temp_dir capture;
    const std::string err_path = capture / "err";
    std::vector<std::string> command = testing::plexrank_command({c.option});
    std::vector<char*> argv;
    for (auto& a : command) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int status = testing::run_in_child([&] {
      const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      if (err < 0 || dup2(err, 2) < 0) return 127;
      close(1);
      if (c.stdout_path != nullptr && open(c.stdout_path, O_WRONLY) != 1) return 127;
      execv(argv[0], argv.data());
      return 127;
    });
    EXPECT_EQ(status, c.exit_code) << c.what;
    EXPECT_EQ(read_text(err_path), c.err) << c.what;
  }
}

// What a shell command prints on its standard output.
std::string output_of(const std::string& command) {
  std::string text;
  std::FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return text;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) text.append(buffer, n);
  pclose(p);
  return text;
}

TEST(OutputRunTest, EveryOutputKeepsItsExtendedAttributesAndItsAcl) {
  temp_dir tmp;
  const std::string probe = tmp / "probe";
  testing::write_bytes(probe, {});
  if (setxattr(probe.c_str(), "user.probe", "1", 1, 0) != 0 && errno == ENOTSUP) {
    GTEST_SKIP() << "the test directory's file system holds no extended attributes";
  }
  std::string err;
  ASSERT_TRUE(gamegen::write_turns(1, 2, tmp.path(), &err)) << err;
  const std::vector<std::string> outputs = {"turn01/plexrank.blt", "turn01/plexrank.json",
                                            "league.csv", "league.html"};
  const std::vector<std::string> args = {"--json", "--history=league.csv", "--html=league.html"};
  std::vector<std::string> first = args, second = args;
  first.push_back("turn01");
  second.push_back("turn01");  // run again: every file is replaced
  ASSERT_EQ(run_plexrank(tmp.path(), first).exit_code, 0);
  std::vector<std::string> acl_before;
  for (const std::string& name : outputs) {
    const std::string path = tmp / name;
    ASSERT_EQ(setxattr(path.c_str(), "user.league", "north", 5, 0), 0) << name;
    ASSERT_EQ(std::system(("setfacl -m u:nobody:r '" + path + "'").c_str()), 0)
        << "setfacl (package acl, tools/install-deps) on " << name;
    acl_before.push_back(output_of("getfacl -p --omit-header '" + path + "'"));
    ASSERT_NE(acl_before.back().find("user:nobody:r--"), std::string::npos) << name;
  }
  std::vector<ino_t> inodes;
  for (const std::string& name : outputs) {
    struct stat st {};
    ASSERT_EQ(stat((tmp / name).c_str(), &st), 0);
    inodes.push_back(st.st_ino);
  }
  ASSERT_EQ(run_plexrank(tmp.path(), second).exit_code, 0);
  for (std::size_t k = 0; k < outputs.size(); ++k) {
    const std::string path = tmp / outputs[k];
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_NE(st.st_ino, inodes[k]) << outputs[k] << " replaced by a new file";
    char value[16] = {};
    EXPECT_EQ(getxattr(path.c_str(), "user.league", value, sizeof value), 5) << outputs[k];
    EXPECT_STREQ(value, "north") << outputs[k];
    EXPECT_EQ(output_of("getfacl -p --omit-header '" + path + "'"), acl_before[k]) << outputs[k];
  }
}

}  // namespace
}  // namespace plexrank
