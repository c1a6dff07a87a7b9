// Whole runs of the built program where its output meets the system's
// limits: a game directory deeper than one path may reach, a standard
// output that cannot be written, output files that carry extended
// attributes and ACLs, and a game in a directory that other users share.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "gamedata/reference_files.h"
#include "gamegen/game_generator.h"
#include "report/history.h"
#include "system/posix_features.h"
#include "test_util.h"

namespace plexrank {
namespace {

using testing::read_text;
using testing::run_plexrank;
using testing::temp_dir;

// The tests run the program as a child process and judge it from outside, by its exit status, its
// captured streams and the files it leaves. Where a game is needed, the generator writes it into a
// temporary directory; an earlier run or a plain create then gives the bytes or the ACL that the
// run under test must match. The awkward states are made with system calls on descriptors, with
// setfacl, or by a second user's child process. Tests that depend on extended attributes, default
// ACLs or root skip themselves where these are not to be had. The title below is what a run
// without messages prints, to the byte.
const char kTitle[] = "\nPlexrank v1.2\n\n";

TEST(OutputRunTest, GameBelowADirectoryLongerThanAPathMayBe) {
  temp_dir tmp;
  std::string err;
  ASSERT_TRUE(gamegen::write_game(3, gamegen::game_size::demo, tmp.path(), "game", &err)) << err;
  // The bulletin of an ordinary run is the reference. It is deleted before the game moves, so a
  // bulletin found below the long path can only come from the second run.
  const auto shallow = run_plexrank(tmp.path(), {"game"});
  ASSERT_EQ(shallow.exit_code, 0) << shallow.out;
  const std::string expected = read_text(tmp / "game/plexrank.blt");
  ASSERT_EQ(unlink((tmp / "game/plexrank.blt").c_str()), 0);

  // Levels of 200-character names, opened one below the other, then the
  // game and its reference files moved to the deepest.
  const std::string component(200, 'd');
  std::string deep = tmp.path();
  // The descriptors stand in for paths: mkdirat, openat and renameat name one component below an
  // open directory, so none of these calls meets PATH_MAX, which a full path this deep would.
  // levels[0] is the temporary directory and levels[i] the i-th directory below it.
  std::vector<int> levels{open(tmp.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)};
  // Each turn adds 201 bytes, the separator included. With Linux's PATH_MAX of 4096 and a
  // temporary path of 20 bytes, 25 levels give 5045, still within 5096, so the loop ends after 26
  // with 5246.
  while (deep.size() <= PATH_MAX + 1000) {
    ASSERT_EQ(mkdirat(levels.back(), component.c_str(), 0755), 0);
    levels.push_back(openat(levels.back(), component.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    ASSERT_GE(levels.back(), 0);
    deep += "/" + component;
  }
  std::vector<const char*> moved = {"game"};
  // The generator left the reference files beside the game directory, not in it, so they have to
  // move along to stay its neighbours.
  for (const reference_file& f : kReferenceFiles) moved.push_back(f.name);
  for (const char* name : moved) {
    ASSERT_EQ(renameat(levels.front(), name, levels.back(), name), 0) << name;
  }

  const auto r = run_plexrank(deep, {"game"});
  EXPECT_EQ(r.exit_code, 0) << r.out;
  // Standard output must hold the title and nothing more, so a warning about the long path would
  // fail here even with exit code 0.
  EXPECT_EQ(r.out, kTitle);
  EXPECT_EQ(r.err, "");
  const int bulletin = openat(levels.back(), "game/plexrank.blt", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(bulletin, 0);
  // One byte more than expected is asked for, so that a bulletin with extra text at its end
  // differs instead of being cut to a match. A failed read returns -1, which the max turns into an
  // empty string rather than a huge size.
  std::string got(expected.size() + 1, '\0');
  got.resize(
      static_cast<std::size_t>(std::max<ssize_t>(0, read(bulletin, got.data(), got.size()))));
  close(bulletin);
  EXPECT_EQ(got, expected);

  // Each level moved up beside the first, so that removing them needs no
  // long path.
  for (std::size_t i = levels.size() - 1; i >= 2; --i) {
    // With 26 levels these are level26 down to level2; the first level already lies directly in
    // the temporary directory. A failed move is only noted, not fatal, so that the descriptors
    // below still get closed.
    const std::string flat = "level" + std::to_string(i);
    EXPECT_EQ(renameat(levels[i - 1], component.c_str(), levels.front(), flat.c_str()), 0);
  }
  for (const int fd : levels) close(fd);
}

// A directory on the way to an output may be a link: `via` below names
// `real`, and every output named through it lands in `real`, as a plain
// write through the path would put it.
TEST(OutputRunTest, OutputsNamedThroughALinkedDirectoryLandInTheDirectoryItNames) {
  temp_dir tmp;
  std::string err;
  ASSERT_TRUE(gamegen::write_turns(1, 1, tmp.path(), &err)) << err;
  const auto plain =
      run_plexrank(tmp.path(), {"--json", "--history=plain.csv", "--html=plain.html", "turn01"});
  ASSERT_EQ(plain.exit_code, 0) << plain.err;
  ASSERT_EQ(rename((tmp / "turn01/plexrank.json").c_str(), (tmp / "plain.json").c_str()), 0);
  testing::make_directory(tmp / "real");
  ASSERT_EQ(symlink("real", (tmp / "via").c_str()), 0);
  ASSERT_EQ(symlink("../via/standings.json", (tmp / "turn01/plexrank.json").c_str()), 0);
  const std::vector<std::string> names_before = testing::list_dir(tmp.path());

  const auto r = run_plexrank(
      tmp.path(), {"--json", "--history=via/league.csv", "--html=via/league.html", "turn01"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(testing::list_dir(tmp / "real"),
            (std::vector<std::string>{"league.csv", "league.html", "standings.json"}));
  EXPECT_EQ(testing::list_dir(tmp.path()), names_before) << "nothing made beside the link";
  for (const auto& [written, expected] :
       {std::pair{"real/league.csv", "plain.csv"}, std::pair{"real/league.html", "plain.html"},
        std::pair{"real/standings.json", "plain.json"}}) {
    EXPECT_TRUE(read_text(tmp / written) == read_text(tmp / expected)) << written;
  }
}

// The history named by the first of a chain of links, each naming the
// next and the last the history: as many links as the system follows in
// one path, and a link longer than a name may be, are followed; one link
// more is a loop, and nothing is written at the chain's end.
TEST(OutputRunTest, AHistoryBehindAChainOfLinksIsReachedUpToTheSystemsLimit) {
  const struct {
    const char* what;
    int links;
    std::size_t last_size;  // of the last link's target; 0: just its name
    bool reached;
  } cases[] = {
      {"forty links", 40, 0, true},
      {"forty-one links", 41, 0, false},
      {"a link of 256 bytes", 1, 256, true},
      {"a link of 600 bytes", 1, 600, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    temp_dir tmp;
    std::string err;
    ASSERT_TRUE(gamegen::write_turns(1, 1, tmp.path(), &err)) << err;
    std::string last = "league.csv";
    while (last.size() < c.last_size) last = "./" + last;
    ASSERT_EQ(last.size(), std::max<std::size_t>(c.last_size, 10));
    for (int k = c.links; k >= 1; --k) {
      const std::string target = k == c.links ? last : "l" + std::to_string(k + 1);
      ASSERT_EQ(symlink(target.c_str(), (tmp / ("l" + std::to_string(k))).c_str()), 0);
    }
    const std::vector<std::string> names_before = testing::list_dir(tmp.path());
    const auto r = run_plexrank(tmp.path(), {"--history=l1", "turn01"});
    if (c.reached) {
      EXPECT_EQ(r.exit_code, 0);
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(parse_history(read_text(tmp / "league.csv")).rows.size(), 11u);
    } else {
      EXPECT_EQ(r.exit_code, 1);
      EXPECT_EQ(r.err, "plexrank: l1: Too many levels of symbolic links\n");
      EXPECT_EQ(testing::list_dir(tmp.path()), names_before);
    }
  }
}

TEST(OutputRunTest, StandardOutputThatCannotBeWrittenFailsTheRun) {
  struct {
    const char* what;
    // No case names a game, so the option's own text is all that has to reach standard output.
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
    // argv points into these strings, so the vector must stay alive and unchanged until execv has
    // read them.
    std::vector<std::string> command = testing::plexrank_command({c.option});
    std::vector<char*> argv;
    for (auto& a : command) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int status = testing::run_in_child([&] {
      const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      // The copy that dup2 makes at 2 does not inherit O_CLOEXEC, so the program keeps it as its
      // standard error while the first descriptor closes at execv.
      if (err < 0 || dup2(err, 2) < 0) return 127;
      // open returns the lowest free descriptor, so after this close it gives 1, and the check
      // catches the case where it does not. That open leaves out O_CLOEXEC because the program
      // must inherit it. With a null path, descriptor 1 just stays closed.
      close(1);
      if (c.stdout_path != nullptr && open(c.stdout_path, O_WRONLY) != 1) return 127;
      // execv returns only when it fails. The 127 then tells a program that never started from the
      // 0 and 1 that the cases expect.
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
  // A command that cannot start gives the same empty text as one that prints nothing, and the exit
  // status is dropped. Two failures would thus compare equal, which is why the callers first look
  // for a known entry in the text.
  if (p == nullptr) return text;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) text.append(buffer, n);
  pclose(p);
  return text;
}

TEST(OutputRunTest, EveryOutputKeepsItsExtendedAttributesAndItsAcl) {
  if (!PLEXRANK_HAS_LINUX_XATTR) GTEST_SKIP() << "this build has no calls for extended attributes";
  temp_dir tmp;
  const std::string probe = tmp / "probe";
  testing::write_bytes(probe, {});
  // Support depends on the file system, not only on the build, so a real attribute is tried.
  // Errors other than ENOTSUP do not skip: the assertions further down then report them.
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
    // The marks go on the files of the first run, so the second can only show them if it carries
    // them over to its replacements. The value is stored as 5 bytes without a terminator.
    ASSERT_EQ(setxattr(path.c_str(), "user.league", "north", 5, 0), 0) << name;
    ASSERT_EQ(std::system(("setfacl -m u:nobody:r '" + path + "'").c_str()), 0)
        << "setfacl (package acl, tools/install-deps) on " << name;
    acl_before.push_back(output_of("getfacl -p --omit-header '" + path + "'"));
    // Proves that the entry took hold. Without this, a getfacl that printed nothing both times
    // would pass the comparison after the second run.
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
    // A new inode number shows that the file was replaced. Had it been rewritten in place, its
    // attributes and ACL would have stayed by themselves and the checks below would prove nothing.
    EXPECT_NE(st.st_ino, inodes[k]) << outputs[k] << " replaced by a new file";
    // The zeroed buffer is longer than the value, so it ends the 5 bytes with the null that the
    // string comparison needs.
    char value[16] = {};
    EXPECT_EQ(getxattr(path.c_str(), "user.league", value, sizeof value), 5) << outputs[k];
    EXPECT_STREQ(value, "north") << outputs[k];
    EXPECT_EQ(output_of("getfacl -p --omit-header '" + path + "'"), acl_before[k]) << outputs[k];
  }
}

TEST(OutputRunTest, ANewOutputGetsWhatAPlainCreateGivesADirectoryWithADefaultAcl) {
  temp_dir tmp;
  std::string err;
  ASSERT_TRUE(gamegen::write_turns(1, 1, tmp.path(), &err)) << err;
  const std::string game = tmp / "turn01";
  // A default ACL acts on entries created after it is set, so it has to be in place before both
  // the plain file and the run.
  if (std::system(("setfacl -d -m u:nobody:rw,m::rw '" + game + "' 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "no default ACL here (setfacl, package acl, and a file system with ACLs)";
  }
  // This file is the reference: the system itself works out its ACL from the directory's default
  // and the mode 0666. O_EXCL makes sure that it is newly created.
  const int plain = open((game + "/plain").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  ASSERT_GE(plain, 0);
  close(plain);
  ASSERT_EQ(run_plexrank(tmp.path(), {"--json", "turn01"}).exit_code, 0);
  const std::string acl = output_of("getfacl -p --omit-header '" + game + "/plain'");
  ASSERT_NE(acl.find("user:nobody:rw-"), std::string::npos) << acl;
  for (const char* name : {"plexrank.blt", "plexrank.json"}) {
    EXPECT_EQ(output_of("getfacl -p --omit-header '" + game + "/" + name + "'"), acl) << name;
  }
}

// In a sticky, world-writable game directory, the user nobody plants a link
// or a file at an output's name before root's run: a link to what only
// root may read or write, or an empty history or page that root's run would
// otherwise fill and leave in nobody's hands.
TEST(OutputRunTest, OthersLinksAndFilesInASharedGameDirectoryAreNeitherFollowedNorUsed) {
  // Root can start a child as another user and still own the private files; no other user can set
  // up both sides.
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to run as one user beside another";
  enum class plant { link, file };
  // The planted history is one that the program's own formatter writes, so its contents give no
  // ground to refuse it and its owner has to be the reason.
  const std::string empty_history = format_history({});
  const struct {
    const char* what;
    plant kind;
    const char* name;    // planted in the game directory
    std::string target;  // a link's, from the game directory; a file's contents
    std::vector<std::string> args;
    const char* out;  // the message after the title, on stdout
    const char* err;  // the reason on stderr, after "plexrank: PATH: "
  } cases[] = {
      {"a link to a root-only file at the bulletin",
       plant::link,
       "plexrank.blt",
       "../private/secret",
       {},
       "ERROR: Cannot create the file ",
       nullptr},
      {"a link at the JSON",
       plant::link,
       "plexrank.json",
       "../private/secret",
       {"--json"},
       "",
       "another user's link in a sticky world-writable directory is not followed"},
      {"a dangling link into a root-only directory at the history",
       plant::link,
       "plexrank-history.csv",
       "../private/new.csv",
       {"--history"},
       "",
       "another user's link in a sticky world-writable directory is not followed"},
      {"a link to root's own history, for the page",
       plant::link,
       "plexrank-history.csv",
       "../private/league.csv",
       {"--html"},
       "",
       "another user's link in a sticky world-writable directory is not followed"},
      {"a history of nobody's",
       plant::file,
       "plexrank-history.csv",
       empty_history,
       {"--history"},
       "",
       "another user's file in a sticky world-writable directory is not used"},
      {"a page of nobody's",
       plant::file,
       "plexrank.html",
       "",
       {"--html"},
       "",
       "another user's file in a sticky world-writable directory is not used"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    temp_dir tmp;
    std::string error;
    ASSERT_TRUE(gamegen::write_turns(1, 1, tmp.path(), &error)) << error;
    const std::string game = tmp / "turn01";
    // The user nobody must be able to pass through the temporary directory to reach the game. The
    // game itself gets the sticky bit and write permission for everyone, the state that the rule
    // under test depends on.
    ASSERT_EQ(chmod(tmp.path().c_str(), 0755), 0);
    ASSERT_EQ(chmod(game.c_str(), 01777), 0);
    testing::make_directory(tmp / "private");
    // Nobody cannot enter this directory, yet can plant links into it, since symlink does not
    // check its target.
    ASSERT_EQ(chmod((tmp / "private").c_str(), 0700), 0);
    const std::string secret = "root's alone\n";
    testing::write_bytes(tmp / "private/secret", testing::bytes(secret.begin(), secret.end()));
    // Root's run makes the real history that one of the links points to. It also leaves a bulletin
    // in the game directory, which is deleted below so that the first case can plant a link at
    // that name.
    ASSERT_EQ(run_plexrank(tmp.path(), {"--history=private/league.csv", "turn01"}).exit_code, 0);
    const std::string league = read_text(tmp / "private/league.csv");
    ASSERT_EQ(unlink((game + "/plexrank.blt").c_str()), 0);
    const std::string planted = game + "/" + c.name;
    const int made = testing::run_in_child(
        [&] {
          // The lambda's result becomes the child's exit status, so 0 means planted. Both symlink
          // and O_EXCL fail on a name that is taken, so a success means that the entry is nobody's
          // own.
          if (c.kind == plant::link) return symlink(c.target.c_str(), planted.c_str()) == 0 ? 0 : 1;
          const int fd = open(planted.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
          const auto size = static_cast<ssize_t>(c.target.size());
          return fd >= 0 && write(fd, c.target.data(), c.target.size()) == size && close(fd) == 0
                     ? 0
                     : 1;
        },
        true);
    ASSERT_EQ(made, 0) << "nobody plants " << planted;
    std::vector<std::string> args = c.args;
    args.push_back("turn01");
    const auto r = run_plexrank(tmp.path(), args);
    EXPECT_EQ(r.exit_code, 1);
    // A null err marks the bulletin's case, whose message comes on standard output after the
    // title; the others give their reason on standard error.
    if (c.err == nullptr) {
      EXPECT_EQ(r.out, kTitle + std::string(c.out) + planted + "\n");
    } else {
      EXPECT_EQ(r.err, "plexrank: " + planted + ": " + c.err + "\n");
    }
    // Nothing planted or named was written, nor anything made beside them.
    EXPECT_EQ(read_text(tmp / "private/secret"), secret);
    EXPECT_EQ(read_text(tmp / "private/league.csv"), league);
    // The two are secret and league.csv. Had the dangling link been followed, new.csv would be a
    // third.
    EXPECT_EQ(testing::list_dir(tmp / "private").size(), 2u);
    if (c.kind == plant::file) {
      EXPECT_EQ(read_text(planted), c.target);
    } else {
      EXPECT_FALSE(testing::exists(game + "/plexrank.html")) << "no page shows root's history";
    }
  }
}

}  // namespace
}  // namespace plexrank
