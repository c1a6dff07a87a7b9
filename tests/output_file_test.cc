
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "system/posix_features.h"
#include "system/posix_file_system.h"
#include "system/posix_in_place.h"
#include "system/system_calls.h"
#include "test_util.h"

namespace plexrank {
namespace {

namespace fs = std::filesystem;
using testing::read_text;
using testing::temp_dir;

const std::string kOld = "OLD\r\n";
const std::string kNew(2000, 'n');  // larger than the file-size limit below
constexpr rlim_t kFileSizeLimit = 1000;

void put(const std::string& path, const std::string& text, mode_t mode = 0644) {
  testing::write_bytes(path, testing::bytes(text.begin(), text.end()));
  ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
}
void link_to(const std::string& target, const std::string& path) {
  ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0) << path;
}
// Gives a file, a link or a directory to `uid` (which only root may do).
void give(const std::string& path, uid_t uid) {
  ASSERT_EQ(lchown(path.c_str(), uid, uid), 0) << path;
}
// Gives game/ to `owner`, with `mode`; by default a shared directory:
// sticky, world-writable.
void share_game(const std::string& dir, uid_t owner, mode_t mode = 01777) {
  give(dir + "/game", owner);
  ASSERT_EQ(chmod((dir + "/game").c_str(), mode), 0);
}
constexpr uid_t kNobody = 65534;
constexpr uid_t kThirdUser = 4242;  // neither the one writing nor nobody
// A link game/NAME to `target`, of `link_owner`'s, in game/ shared by
// `dir_owner`.
void shared_link(const std::string& d, const char* name, const char* target, uid_t link_owner,
                 uid_t dir_owner) {
  link_to(target, d + "/game/" + name);
  give(d + "/game/" + name, link_owner);
  share_game(d, dir_owner);
}
// The file web/b, which only its owner may read, behind a link as above.
void shared_link_to_file(const std::string& d, uid_t link_owner, uid_t dir_owner) {
  put(d + "/web/b", kOld, 0600);
  shared_link(d, "plexrank.blt", "../web/b", link_owner, dir_owner);
}

enum class user {
  self,          // whoever runs the tests
  unprivileged,  // nobody when the tests run as root, else whoever runs them
  root,          // only when the tests run as root
};
enum class event {
  none,
  file_size_limit,
  stopped_in_window,
  rename_busy,          // the rename fails with EBUSY, as over a bind-mounted file
  directory_in_window,  // a non-empty directory takes the name inside the write window
  flush_fails,          // every flush of a file's contents fails with EIO
};

struct output_case {
  const char* what;
  // Builds the case in `dir`, whose subdirectories game/ and web/ exist.
  std::function<void(const std::string& dir)> setup;
  user as = user::self;
  event during = event::none;
  const char* name = "plexrank.blt";              // what replace_file writes, relative to game/
  int ends = static_cast<int>(write_status::ok);  // the child's exit status
  const char* file = "game/plexrank.blt";         // where the contents land; nullptr: nowhere
  bool replaced = true;              // the file holds the new contents (else as before)
  mode_t mode = 0;                   // the file's mode afterwards, when not 0
  const char* other_name = nullptr;  // a hard link that must see the same contents
  bool in_place = false;             // the same file afterwards, not a new one
  bool setup_needs_root = false;     // the setup gives the file what only root may
  durability kind = durability::plain;
};

void PrintTo(const output_case& c, std::ostream* os) {
  *os << c.what;
}

constexpr int kCannotCreate = static_cast<int>(write_status::cannot_create);
constexpr int kCannotWrite = static_cast<int>(write_status::cannot_write);
constexpr int kUnprotected = static_cast<int>(write_status::unprotected);

void writable_file_in_a_read_only_directory(const std::string& d) {
  put(d + "/game/plexrank.blt", kOld, 0666);
  ASSERT_EQ(chmod((d + "/game").c_str(), 0555), 0);
}

void hard_linked(const std::string& d) {
  put(d + "/game/plexrank.blt", kOld, 0640);
  ASSERT_EQ(link((d + "/game/plexrank.blt").c_str(), (d + "/web/copy").c_str()), 0);
}

// Nobody's file in game/, which a third user owns with `mode`.
std::function<void(const std::string&)> others_file_in_a_directory_of_mode(mode_t mode) {
  return [mode](const std::string& d) {
    put(d + "/game/plexrank.blt", kOld, 0666);
    give(d + "/game/plexrank.blt", kNobody);
    share_game(d, kThirdUser, mode);
  };
}

const output_case kCases[] = {
    {.what = "NewFileGetsThePlainCreateMode", .setup = [](const std::string&) {}, .mode = 0644},
    {.what = "ReplacedFileKeepsItsMode",
     .setup = [](const std::string& d) { put(d + "/game/plexrank.blt", kOld, 0640); },
     .mode = 0640},
    {.what = "RelativeSymlinkIsFollowed",
     .setup =
         [](const std::string& d) {
           put(d + "/web/b", kOld, 0664);
           link_to("../web/b", d + "/game/plexrank.blt");
         },
     .file = "web/b",
     .mode = 0664},
    {.what = "AbsoluteSymlinkIsFollowed",
     .setup =
         [](const std::string& d) {
           put(d + "/web/b", kOld);
           link_to(d + "/web/b", d + "/game/plexrank.blt");
         },
     .file = "web/b"},
    {.what = "ChainOfSymlinksIsFollowed",
     .setup =
         [](const std::string& d) {
           put(d + "/web/b", kOld);
           link_to("b", d + "/web/link");
           link_to("../web/link", d + "/game/plexrank.blt");
         },
     .file = "web/b"},
    {.what = "DanglingSymlinkCreatesItsFile",
     .setup = [](const std::string& d) { link_to("../web/b", d + "/game/plexrank.blt"); },
     .file = "web/b",
     .mode = 0644},
    {.what = "DanglingSymlinkIntoAMissingDirectory",
     .setup = [](const std::string& d) { link_to("../nowhere/b", d + "/game/plexrank.blt"); },
     .ends = kCannotCreate,
     .file = nullptr},
    {.what = "SymlinkLoop",
     .setup =
         [](const std::string& d) {
           link_to("loop", d + "/game/plexrank.blt");
           link_to("plexrank.blt", d + "/game/loop");
         },
     .ends = kCannotCreate,
     .file = nullptr},
    {.what = "SymlinkToADirectory",
     .setup = [](const std::string& d) { link_to("../web", d + "/game/plexrank.blt"); },
     .ends = kCannotCreate,
     .file = nullptr},
    {.what = "SymlinkToADevice",
     .setup = [](const std::string& d) { link_to("/dev/null", d + "/game/plexrank.blt"); },
     .ends = kCannotCreate,
     .file = nullptr},
    {.what = "DirectoryAtThePath",
     .setup =
         [](const std::string& d) {
           ASSERT_EQ(mkdir((d + "/game/plexrank.blt").c_str(), 0755), 0);
         },
     .ends = kCannotCreate,
     .file = nullptr},
    {.what = "MissingDirectory",
     .setup = [](const std::string&) {},
     .name = "nowhere/plexrank.blt",
     .ends = kCannotCreate,
     .file = nullptr},
    {.what = "NameWithSlashes",
     .setup = [](const std::string& d) { put(d + "/web/history.csv", kOld, 0600); },
     .name = "../web/history.csv",
     .file = "web/history.csv",
     .mode = 0600},
    {.what = "HardLinksAllSeeTheNewContents",
     .setup =
         [](const std::string& d) {
           put(d + "/game/plexrank.blt", kOld, 0640);
           ASSERT_EQ(link((d + "/game/plexrank.blt").c_str(), (d + "/web/copy").c_str()), 0);
         },
     .mode = 0640,
     .other_name = "web/copy",
     .in_place = true},
    {.what = "FlushedHardLinkedFileIsWrittenInPlaceAndItsJournalRemoved",
     .setup = hard_linked,
     .mode = 0640,
     .other_name = "web/copy",
     .in_place = true,
     .kind = durability::flushed},
    // Its journal, which holds the new contents too, is past the limit.
    {.what = "FlushedHardLinkedFileOverAFileSizeLimitIsLeftAsItWas",
     .setup = hard_linked,
     .during = event::file_size_limit,
     .ends = kUnprotected,
     .replaced = false,
     .mode = 0640,
     .other_name = "web/copy",
     .kind = durability::flushed},
    {.what = "HardLinkedFileLongerThanTheNewContentsHoldsThemExactly",
     .setup =
         [](const std::string& d) {
           put(d + "/game/plexrank.blt", std::string(3 * kNew.size(), 'o'));
           ASSERT_EQ(link((d + "/game/plexrank.blt").c_str(), (d + "/web/copy").c_str()), 0);
         },
     .other_name = "web/copy",
     .in_place = true},
    {.what = "ReadOnlyFileIsNotReplaced",
     .setup =
         [](const std::string& d) {
           ASSERT_EQ(chmod((d + "/game").c_str(), 0777), 0);
           put(d + "/game/plexrank.blt", kOld, 0444);
         },
     .as = user::unprivileged,
     .ends = kCannotCreate,
     .replaced = false,
     .mode = 0444},
    {.what = "WritableFileInAReadOnlyDirectoryIsWrittenInPlace",
     .setup = writable_file_in_a_read_only_directory,
     .as = user::unprivileged,
     .mode = 0666,
     .in_place = true},
    {.what = "FlushedFileInAReadOnlyDirectoryIsNotWrittenWithoutAJournal",
     .setup = writable_file_in_a_read_only_directory,
     .as = user::unprivileged,
     .ends = kUnprotected,
     .replaced = false,
     .mode = 0666,
     .kind = durability::flushed},
    // A sticky, world-writable directory: another user's link is not
    // followed, another user's file is not written, whatever the system's
    // own settings for such directories say.
    {.what = "OthersFileInAStickyDirectoryIsNotWritten",
     .setup =
         [](const std::string& d) {
           put(d + "/game/plexrank.blt", kOld, 0666);
           share_game(d, kThirdUser);
         },
     .as = user::unprivileged,
     .ends = kCannotCreate,
     .replaced = false,
     .mode = 0666,
     .setup_needs_root = true},
    {.what = "OthersFileInRootsStickyDirectoryIsNotWrittenByRoot",
     .setup =
         [](const std::string& d) {
           put(d + "/game/plexrank.blt", kOld, 0666);
           give(d + "/game/plexrank.blt", kNobody);
           share_game(d, geteuid());
         },
     .as = user::root,
     .ends = kCannotCreate,
     .replaced = false,
     .mode = 0666},
    // Sticky or world-writable alone, a directory is not shared.
    {.what = "OthersFileInAWorldWritableDirectoryWithoutTheStickyBitIsWrittenByRoot",
     .setup = others_file_in_a_directory_of_mode(0777),
     .as = user::root,
     .mode = 0666},
    {.what = "OthersFileInAStickyDirectoryOnlyItsOwnerMayWriteIsWrittenByRoot",
     .setup = others_file_in_a_directory_of_mode(01755),
     .as = user::root,
     .mode = 0666},
    {.what = "DirectoryOwnersFileInAStickyDirectoryIsWrittenInPlace",
     .setup =
         [](const std::string& d) {
           put(d + "/game/plexrank.blt", kOld, 0666);
           share_game(d, geteuid());
         },
     .as = user::unprivileged,
     .mode = 0666,
     .in_place = true,
     .setup_needs_root = true},
    {.what = "OthersSymlinkInAStickyDirectoryIsNotFollowed",
     .setup = [](const std::string& d) { shared_link_to_file(d, kNobody, geteuid()); },
     .as = user::root,
     .ends = kCannotCreate,
     .file = "web/b",
     .replaced = false,
     .mode = 0600},
    {.what = "OthersDanglingSymlinkInAStickyDirectoryCreatesNothing",
     .setup =
         [](const std::string& d) {
           shared_link(d, "plexrank.blt", "../web/b", kNobody, geteuid());
         },
     .as = user::root,
     .ends = kCannotCreate,
     .file = nullptr},
    {.what = "OthersSymlinkOnTheWayIsNotFollowed",
     .setup = [](const std::string& d) { shared_link(d, "league", "../web", kNobody, geteuid()); },
     .as = user::root,
     .name = "league/plexrank.blt",
     .ends = kCannotCreate,
     .file = nullptr},
    {.what = "DirectoryOwnersSymlinkInAStickyDirectoryIsFollowed",
     .setup = [](const std::string& d) { shared_link_to_file(d, kNobody, kNobody); },
     .as = user::root,
     .file = "web/b",
     .mode = 0600},
    {.what = "OwnSymlinkInAnotherUsersStickyDirectoryIsFollowed",
     .setup = [](const std::string& d) { shared_link_to_file(d, geteuid(), kThirdUser); },
     .as = user::root,
     .file = "web/b",
     .mode = 0600},
    {.what = "OwnerAndGroupAreKept",
     .setup =
         [](const std::string& d) {
           put(d + "/game/plexrank.blt", kOld, 0664);
           ASSERT_EQ(chown((d + "/game/plexrank.blt").c_str(), 65534, 65534), 0);
         },
     .as = user::root,
     .mode = 0664},
    {.what = "GroupAloneIsKept",
     .setup =
         [](const std::string& d) {
           put(d + "/game/plexrank.blt", kOld, 0664);
           ASSERT_EQ(chown((d + "/game/plexrank.blt").c_str(), geteuid(), 65534), 0);
         },
     .as = user::root,
     .mode = 0664},
    {.what = "AnAttributeTheWriterMayNotSetIsKeptByWritingInPlace",
     .setup =
         [](const std::string& d) {
           put(d + "/game/plexrank.blt", kOld, 0666);
           // File capabilities: only a privileged process may set them.
           const unsigned char cap_net_raw[20] = {1, 0, 0, 2, 0, 0x20};
           ASSERT_EQ(setxattr((d + "/game/plexrank.blt").c_str(), "security.capability",
                              cap_net_raw, sizeof cap_net_raw, 0),
                     0);
           ASSERT_EQ(chmod((d + "/game").c_str(), 0777), 0);
         },
     .as = user::unprivileged,
     .mode = 0666,
     .in_place = true,
     .setup_needs_root = true},
    {.what = "SetUserAndGroupIdAreNotCarried",
     .setup = [](const std::string& d) { put(d + "/game/plexrank.blt", kOld, 06775); },
     .mode = 0775},
    {.what = "FileSizeLimitIsAFailedWrite",
     .setup = [](const std::string& d) { put(d + "/game/plexrank.blt", kOld); },
     .during = event::file_size_limit,
     .ends = kCannotWrite,
     .replaced = false},
    {.what = "StoppedInsideTheWriteWindow",
     .setup = [](const std::string& d) { put(d + "/game/plexrank.blt", kOld); },
     .during = event::stopped_in_window,
     .ends = 128 + SIGTERM},
    {.what = "NameThatCannotBeRenamedOverIsWrittenInPlace",
     .setup = [](const std::string& d) { put(d + "/game/plexrank.blt", kOld, 0640); },
     .during = event::rename_busy,
     .mode = 0640,
     .in_place = true},
    {.what = "FailedFlushOfTheNewContentsLeavesTheOldFileAndNoTemporary",
     .setup = [](const std::string& d) { put(d + "/game/plexrank.blt", kOld); },
     .during = event::flush_fails,
     .ends = kCannotWrite,
     .replaced = false,
     .kind = durability::flushed},
    {.what = "FailedRenameIsReportedAndLeavesNoTemporary",
     .setup = [](const std::string& d) { put(d + "/game/plexrank.blt", kOld); },
     .during = event::directory_in_window,
     .ends = kCannotWrite,
     .file = nullptr},
};

// The calls of a write that a case's event falls on; `target` is where
// the write window's directory goes.
class event_calls final : public system_calls_wrapper {
 public:
  event_calls(event during, std::string target) : during_(during), target_(std::move(target)) {}

  void in_write_window() override {
    if (during_ == event::stopped_in_window) kill(getpid(), SIGTERM);
    if (during_ != event::directory_in_window) return;
    unlink(target_.c_str());
    mkdir(target_.c_str(), 0755);
    close(open((target_ + "/inside").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
  }
  int rename_at(int from_dir, const char* from, int to_dir, const char* to) override {
    if (during_ != event::rename_busy) return renameat(from_dir, from, to_dir, to);
    errno = EBUSY;
    return -1;
  }
  int flush_file(int fd) override {
    if (during_ != event::flush_fails) return system_calls_wrapper::flush_file(fd);
    errno = EIO;
    return -1;
  }

 private:
  event during_;
  std::string target_;
};

struct entry {
  fs::file_type type;
  std::string link;  // a symlink's target
  bool operator==(const entry&) const = default;
};

// Every name under `dir`, links not followed.
void snapshot(const fs::path& dir, const fs::path& root, std::map<std::string, entry>* names) {
  for (const auto& e : fs::directory_iterator(dir)) {
    const fs::file_type type = e.symlink_status().type();
    (*names)[e.path().lexically_relative(root).string()] = {
        type, type == fs::file_type::symlink ? fs::read_symlink(e.path()).string() : ""};
    if (type == fs::file_type::directory) snapshot(e.path(), root, names);
  }
}
std::map<std::string, entry> snapshot(const std::string& dir) {
  std::map<std::string, entry> names;
  snapshot(dir, dir, &names);
  return names;
}

class OutputFileTest : public ::testing::TestWithParam<output_case> {};

TEST_P(OutputFileTest, ReplacesAsAPlainWriteWouldAndLeavesNothingBehind) {
  const output_case& c = GetParam();
  const bool root = geteuid() == 0;
  if ((c.as == user::root || c.setup_needs_root) && !root) {
    GTEST_SKIP() << "needs root to give the old file an owner or an attribute";
  }
  temp_dir tmp;
  const std::string dir = tmp.path();
  ASSERT_EQ(chmod(dir.c_str(), 0755), 0);  // so that nobody can reach it
  ASSERT_EQ(mkdir((dir + "/game").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir + "/web").c_str(), 0755), 0);
  c.setup(dir);
  if (HasFatalFailure()) return;
  const std::string file = c.file != nullptr ? dir + "/" + c.file : "";
  struct stat before {};
  const bool existed = c.file != nullptr && lstat(file.c_str(), &before) == 0;
  const std::string contents_before = existed ? read_text(file) : "";
  const auto names_before = snapshot(dir);

  const int ended = testing::run_in_child(
      [&] {
        umask(022);
        if (c.during == event::file_size_limit) {
          signal(SIGXFSZ, SIG_DFL);
          const rlimit limit{kFileSizeLimit, kFileSizeLimit};
          if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 126;
        }
        event_calls calls(c.during, dir + "/game/" + c.name);
        const int game = open((dir + "/game").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        return static_cast<int>(replace_file_at(game, c.name, kNew, c.kind, calls));
      },
      c.as == user::unprivileged);
  if (ended == testing::kCannotDropPrivileges) {
    GTEST_SKIP() << "cannot become the user nobody";
  }
  EXPECT_EQ(ended, c.ends);

  // No temporary and no other new name; every link as it was.
  auto names_after = snapshot(dir);
  if (c.during == event::directory_in_window) {
    EXPECT_EQ(names_after.erase("game/plexrank.blt/inside"), 1u);
    EXPECT_EQ(names_after.at("game/plexrank.blt").type, fs::file_type::directory);
    names_after["game/plexrank.blt"] = names_before.at("game/plexrank.blt");
  }
  if (!existed && c.replaced && c.file != nullptr) {
    EXPECT_EQ(names_after.erase(c.file), 1u) << "created " << c.file;
  }
  EXPECT_EQ(names_after, names_before);
  if (c.file == nullptr) return;

  EXPECT_EQ(read_text(file), c.replaced ? kNew : contents_before);
  if (c.other_name != nullptr) {
    EXPECT_EQ(read_text(dir + "/" + c.other_name), c.replaced ? kNew : contents_before);
  }
  struct stat after {};
  ASSERT_EQ(lstat(file.c_str(), &after), 0);
  if (c.mode != 0) {
    EXPECT_EQ(after.st_mode & 07777, c.mode) << std::oct << after.st_mode;
  }
  if (existed) {
    EXPECT_EQ(after.st_uid, before.st_uid) << "owner kept";
    EXPECT_EQ(after.st_gid, before.st_gid) << "group kept";
    EXPECT_EQ(after.st_nlink, before.st_nlink);
    if (c.replaced) {
      EXPECT_EQ(after.st_ino == before.st_ino, c.in_place) << "written in place";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, OutputFileTest, ::testing::ValuesIn(kCases),
                         [](const auto& tested) { return std::string(tested.param.what); });

// Records the renames and flushes that replace_file_at makes, in order.
class recorded_calls final : public system_calls_wrapper {
 public:
  int rename_at(int from_dir, const char* from, int to_dir, const char* to) override {
    calls.push_back("rename");
    return renameat(from_dir, from, to_dir, to);
  }
  int flush_file(int fd) override {
    calls.push_back("flush file");
    return fdatasync(fd);
  }
  int flush_directory(int fd) override {
    calls.push_back("flush directory");
    return fsync(fd);
  }

  std::vector<std::string> calls;
};

TEST(OutputFileFlushTest, AFlushedFileReachesTheDiskBeforeItsNameAndItsDirectoryAfter) {
  temp_dir dir;
  put(dir / "history.csv", kOld);
  recorded_calls recorded;
  ASSERT_EQ(replace_file_at(AT_FDCWD, dir / "history.csv", kNew, durability::flushed, recorded),
            write_status::ok);
  EXPECT_EQ(recorded.calls, (std::vector<std::string>{"flush file", "rename", "flush directory"}));
  EXPECT_EQ(read_text(dir / "history.csv"), kNew);
  recorded.calls.clear();
  ASSERT_EQ(replace_file_at(AT_FDCWD, dir / "plexrank.blt", kNew, durability::plain, recorded),
            write_status::ok);
  EXPECT_EQ(recorded.calls, std::vector<std::string>{"rename"});
  // Written in place, it is flushed once written, after its journal and
  // the journal's name.
  ASSERT_EQ(link((dir / "history.csv").c_str(), (dir / "copy.csv").c_str()), 0);
  recorded.calls.clear();
  ASSERT_EQ(replace_file_at(AT_FDCWD, dir / "history.csv", kOld, durability::flushed, recorded),
            write_status::ok);
  EXPECT_EQ(recorded.calls,
            (std::vector<std::string>{"flush file", "flush directory", "flush file"}));
  EXPECT_EQ(read_text(dir / "copy.csv"), kOld);
}

// What a temporary was like while it was written, seen from the write
// itself: kept in memory that the test process shares with its children.
struct seen_while_written {
  bool named = false;
  mode_t mode = 0;
  int opened_by_nobody = 0;  // temporaries the user nobody managed to open
};
seen_while_written* seen = nullptr;
std::string written_dir;

ssize_t watched_write(int fd, const void* bytes, std::size_t size, off_t at) {
  struct stat st {};
  if (fstat(fd, &st) == 0) {
    seen->named = st.st_nlink > 0;
    seen->mode = st.st_mode & 07777;
  }
  if (geteuid() == 0) {  // another user races to open it, as one who watches the directory
    seen->opened_by_nobody = testing::run_in_child(
        [] {
          int opened = 0;
          for (const std::string& name : testing::list_dir(written_dir)) {
            if (name.find(".plexrank-") == std::string::npos) continue;
            const int got = open((written_dir + "/" + name).c_str(), O_RDONLY | O_CLOEXEC);
            if (got >= 0) ++opened, close(got);
          }
          return opened;
        },
        true);
  }
  return pwrite(fd, bytes, size, at);
}

// Whether the directory `dir` gives an unnamed file (O_TMPFILE) here.
bool takes_unnamed_files(const std::string& dir) {
  const int fd = open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  close(fd);
  return true;
}

// Calls whose writes are `write`, and that offer unnamed temporaries only
// where `unnamed` says so.
class written_by final : public system_calls_wrapper {
 public:
  written_by(ssize_t (*write)(int, const void*, std::size_t, off_t), bool unnamed)
      : write_(write), unnamed_(unnamed) {}

  bool unnamed_temporaries() override { return unnamed_; }
  ssize_t write_at(int fd, const void* bytes, std::size_t size, off_t at) override {
    return write_(fd, bytes, size, at);
  }

 private:
  ssize_t (*write_)(int, const void*, std::size_t, off_t);
  bool unnamed_;
};

// The temporary is unnamed while it is written where the system and the
// directory give one (a build with O_TMPFILE, and /proc or the privilege
// to name it later), and named otherwise; either way it is readable by its
// owner alone while written, and takes the old file's mode, or a new
// file's, only once written.
TEST(OutputFileTemporaryTest, TheTemporaryIsTheOwnersAloneWhileItIsWritten) {
  enum class without { nothing, unnamed_files, proc };  // O_TMPFILE refused; no /proc mounted
  constexpr int kNoNamespace = 124;
  const struct {
    without lacking;
    mode_t old_mode;  // 0: no old file
    mode_t mode;      // the file's afterwards
  } cases[] = {{without::nothing, 0, 0644},
               {without::unnamed_files, 0, 0644},
               {without::unnamed_files, 0640, 0640},
               {without::proc, 0, 0644},
               {without::proc, 0666, 0666}};
  auto* shared = static_cast<seen_while_written*>(mmap(nullptr, sizeof(seen_while_written),
                                                       PROT_READ | PROT_WRITE,
                                                       MAP_SHARED | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(shared, MAP_FAILED);
  seen = shared;
  for (const auto& c : cases) {
    const char* lacking[] = {"the system's own temporary", "no unnamed file", "no /proc"};
    SCOPED_TRACE(std::string(lacking[static_cast<int>(c.lacking)]) +
                 (c.old_mode != 0 ? ", an old file" : ", a new file"));
    temp_dir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);  // so that nobody can reach it
    written_dir = dir.path();
    if (c.old_mode != 0) put(dir / "history.csv", kOld, c.old_mode);
    *seen = {};
    const int ended = testing::run_in_child([&] {
      umask(022);
      // A mount namespace of its own, in which /proc is an empty directory.
      if (c.lacking == without::proc &&
          (unshare(CLONE_NEWNS) != 0 ||
           mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
           mount("none", "/proc", "tmpfs", 0, nullptr) != 0)) {
        return kNoNamespace;
      }
      written_by watched(watched_write, c.lacking != without::unnamed_files);
      return static_cast<int>(
          replace_file_at(AT_FDCWD, dir / "history.csv", kNew, durability::plain, watched));
    });
    if (ended == kNoNamespace) {
      std::cout << "skipped: no mount namespace of its own here (needs root)\n";
      continue;
    }
    EXPECT_EQ(ended, static_cast<int>(write_status::ok));
    const bool unnamed = c.lacking == without::nothing && PLEXRANK_HAS_UNNAMED_FILES &&
                         takes_unnamed_files(dir.path());
    EXPECT_EQ(seen->named, !unnamed) << "the named temporary is used only without an unnamed one";
    EXPECT_EQ(seen->mode, 0600u) << std::oct << seen->mode;
    EXPECT_EQ(seen->opened_by_nobody, 0);
    struct stat after {};
    ASSERT_EQ(stat((dir / "history.csv").c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, c.mode) << std::oct << after.st_mode;
    EXPECT_EQ(read_text(dir / "history.csv"), kNew);
    EXPECT_EQ(testing::list_dir(dir.path()).size(), 1u) << "no temporary left behind";
  }
  munmap(shared, sizeof(seen_while_written));
}

TEST(OutputFileStaleTest, TemporariesThatNoLiveWriterHoldsAreRemovedAndHeldOnesKept) {
  enum class left { removed, kept, kept_when_crowded };
  const struct {
    const char* name;
    bool held;  // by a writer still at work
    left after;
  } files[] = {
      {"plexrank.blt.plexrank-0", false, left::removed},
      {"plexrank.blt.plexrank-7", false, left::removed},
      {"plexrank.blt.plexrank-3", true, left::kept},
      // An older version's temporaries, found only by listing.
      {"plexrank.blt.plexrank-Ab3xYz", false, left::kept_when_crowded},
      {"plexrank.blt.plexrank-Q9w8E7", true, left::kept},
      // Names that are not this file's temporaries, though they look alike.
      {"plexrank.blt.plexrank-journal", false, left::kept},
      {"plexrank.blt.plexrank-8", false, left::kept},
      {"plexrank.blt.plexrank-Ab3xY", false, left::kept},
      {"plexrank.blt.plexrank-Ab3xY!", false, left::kept},
      {"plexrank.json.plexrank-0", false, left::kept},
      {"plexrank.blt.backup", false, left::kept},
  };
  for (const bool crowded : {false, true}) {
    SCOPED_TRACE(crowded ? "a crowded directory" : "a small directory");
    temp_dir dir;
    std::vector<int> held;
    for (const auto& f : files) {
      put(dir / f.name, kOld);
      if (!f.held) continue;
      held.push_back(open((dir / f.name).c_str(), O_RDONLY | O_CLOEXEC));
      ASSERT_EQ(flock(held.back(), LOCK_EX), 0);
    }
    constexpr int kOthers = 4000;
    for (int i = 0; crowded && i < kOthers; ++i) {
      put(dir / ("unrelated-file-" + std::to_string(i)), "");
    }
    struct stat st {};
    ASSERT_EQ(stat(dir.path().c_str(), &st), 0);
    if (crowded && st.st_size <= 32 * 1024) {
      GTEST_SKIP() << "this file system does not show a directory's size in it";
    }
    ASSERT_EQ(replace_file_at(AT_FDCWD, dir / "plexrank.blt", kNew), write_status::ok);
    for (const int fd : held) close(fd);
    std::size_t kept = 0;
    for (const auto& f : files) {
      const bool stays = f.after == left::kept || (f.after == left::kept_when_crowded && crowded);
      EXPECT_EQ(testing::exists(dir / f.name), stays) << f.name;
      kept += stays;
    }
    EXPECT_EQ(testing::list_dir(dir.path()).size(), kept + 1 + (crowded ? kOthers : 0));
  }
}

// The next run, started by a live writer from inside its write, after a
// run killed in its own: what each finds, as an exit code of the live one.
constexpr int kKilledOneKept = 101, kLiveOneRemoved = 102, kNextRunFailed = 103;
const std::string* killed_target = nullptr;

ssize_t write_and_run_the_next(int fd, const void* bytes, std::size_t size, off_t at) {
  const std::string dir = fs::path(*killed_target).parent_path();
  if (testing::list_dir(dir) != std::vector<std::string>{"plexrank.blt.plexrank-0"}) {
    _exit(kKilledOneKept);
  }
  struct stat own {
  }, named{};
  if (fstat(fd, &own) != 0 || stat((dir + "/plexrank.blt.plexrank-0").c_str(), &named) != 0 ||
      own.st_ino != named.st_ino) {
    _exit(kKilledOneKept);
  }
  const int next = testing::run_in_child(
      [] { return static_cast<int>(replace_file_at(AT_FDCWD, *killed_target, kOld)); });
  if (next != static_cast<int>(write_status::ok)) _exit(kNextRunFailed);
  if (fstat(fd, &own) != 0 || own.st_nlink != 1) _exit(kLiveOneRemoved);
  return pwrite(fd, bytes, size, at);
}

TEST(OutputFileStaleTest, AKilledRunsTemporaryIsRemovedByTheNextRunAndALiveOnesKept) {
  temp_dir dir;
  const std::string target = dir / "plexrank.blt";
  killed_target = &target;
  const int killed = testing::run_in_child([&] {
    written_by killing(  // named for the whole write
        [](int, const void*, std::size_t, off_t) -> ssize_t {
          kill(getpid(), SIGKILL);
          return -1;
        },
        false);
    return static_cast<int>(replace_file_at(AT_FDCWD, target, kNew, durability::plain, killing));
  });
  ASSERT_EQ(killed, 128 + SIGKILL);
  ASSERT_EQ(testing::list_dir(dir.path()), std::vector<std::string>{"plexrank.blt.plexrank-0"});
  // The next writer removes it and takes its name; a run started while that
  // one writes names its own temporary otherwise and leaves that one be.
  const int live = testing::run_in_child([&] {
    written_by running_the_next(write_and_run_the_next, false);
    return static_cast<int>(
        replace_file_at(AT_FDCWD, target, kNew, durability::plain, running_the_next));
  });
  EXPECT_EQ(live, static_cast<int>(write_status::ok));
  EXPECT_EQ(read_text(target), kNew);
  EXPECT_EQ(testing::list_dir(dir.path()), std::vector<std::string>{"plexrank.blt"});
}

TEST(OutputFileBindMountTest, AFileMountedOnItsOwnIsWrittenInPlace) {
  temp_dir dir;
  put(dir / "host.blt", kOld);
  put(dir / "plexrank.blt", kOld);
  if (geteuid() != 0 || mount((dir / "host.blt").c_str(), (dir / "plexrank.blt").c_str(), nullptr,
                              MS_BIND, nullptr) != 0) {
    GTEST_SKIP() << "cannot bind-mount a file here (needs root and a mount namespace)";
  }
  const write_status written = replace_file_at(AT_FDCWD, dir / "plexrank.blt", kNew);
  umount((dir / "plexrank.blt").c_str());
  EXPECT_EQ(written, write_status::ok);
  EXPECT_EQ(read_text(dir / "host.blt"), kNew);
  EXPECT_EQ(testing::list_dir(dir.path()).size(), 2u) << "no temporary left behind";
}

// The events of a write in place that a stop can fall on: every write of
// bytes and every flush, counted from 1 in the child that writes. Calls
// that stop at event `at`, killed (where a write writes half) or failing.
enum class stop { killed, failed };

class stopped_at_event final : public system_calls_wrapper {
 public:
  stopped_at_event(int at, stop how) : stop_at_(at), how_(how) {}

  ssize_t write_at(int fd, const void* bytes, size_t size, off_t at) override {
    return stopped_here(fd, bytes, size, at) ? -1 : pwrite(fd, bytes, size, at);
  }
  int flush_file(int fd) override { return stopped_here(fd, nullptr, 0, 0) ? -1 : fdatasync(fd); }
  int flush_directory(int fd) override { return stopped_here(fd, nullptr, 0, 0) ? -1 : fsync(fd); }

 private:
  // True at the event the stop falls on.
  bool stopped_here(int fd, const void* bytes, size_t size, off_t at) {
    if (++events_ != stop_at_) return false;
    if (how_ == stop::failed) {
      errno = ENOSPC;
      return true;
    }
    if (bytes != nullptr && pwrite(fd, bytes, size / 2, at) < 0) _exit(126);
    kill(getpid(), SIGKILL);
    return true;
  }

  int events_ = 0;
  int stop_at_;
  stop how_;
};

// Rows of text, so that a torn file shows where its halves meet.
std::string rows_of(char mark, std::size_t size) {
  std::string text;
  for (std::size_t row = 0; text.size() < size; ++row) {
    text += mark + std::to_string(row) + ",some score fields\r\n";
  }
  return text;
}

TEST(OutputFileJournalTest, AFlushedWriteInPlaceStoppedAtAnyStepLeavesTheOldFileOrTheNew) {
  // Longer than a piece of the journal's copy, so that it takes several.
  const std::string old_text = rows_of('o', 150000);
  int torn_before_recovery = 0;
  for (const std::size_t new_size : {std::size_t{230000}, std::size_t{70000}}) {
    const std::string new_text = rows_of('n', new_size);
    for (const stop how : {stop::killed, stop::failed}) {
      for (int n = 1;; ++n) {
        SCOPED_TRACE(::testing::Message() << "new size " << new_size << ", stopped at event " << n
                                          << (how == stop::killed ? " by SIGKILL" : " by ENOSPC"));
        temp_dir dir;
        const std::string history = dir / "history.csv";
        put(history, old_text);
        ASSERT_EQ(link(history.c_str(), (dir / "copy.csv").c_str()), 0);
        const int ended = testing::run_in_child([&] {
          stopped_at_event stopping(n, how);
          return static_cast<int>(
              replace_file_at(AT_FDCWD, history, new_text, durability::flushed, stopping));
        });
        const std::vector<std::string> only_the_file = {"copy.csv", "history.csv"};
        if (ended == static_cast<int>(write_status::ok)) {  // past the last event
          EXPECT_TRUE(read_text(history) == new_text);
          EXPECT_EQ(testing::list_dir(dir.path()), only_the_file);
          EXPECT_GT(n, 5) << "a journal of several pieces, flushed, then the file";
          break;
        }
        if (how == stop::failed) {
          // Put back at once, nothing left for the next run.
          EXPECT_TRUE(ended == kCannotWrite || ended == kUnprotected) << ended;
          EXPECT_TRUE(read_text(history) == old_text);
          EXPECT_EQ(testing::list_dir(dir.path()), only_the_file);
          EXPECT_EQ(recover_file_at(AT_FDCWD, history), recovery_status::none);
          continue;
        }
        ASSERT_EQ(ended, 128 + SIGKILL);
        const std::string left = read_text(history);
        torn_before_recovery += left != old_text && left != new_text;
        // A recovery killed at its first step is done again by the next.
        testing::run_in_child([&] {
          stopped_at_event stopping(1, stop::killed);
          return static_cast<int>(recover_file_at(AT_FDCWD, history, stopping));
        });
        const recovery_status recovered = recover_file_at(AT_FDCWD, history);
        const std::string now = read_text(history);
        EXPECT_TRUE(now == old_text || now == new_text);
        if (now == new_text || left == new_text) {
          // Once the new contents reached the file whole, they are kept.
          EXPECT_EQ(recovered, recovery_status::finished);
          EXPECT_TRUE(now == new_text);
        }
        if (left != old_text) {
          EXPECT_NE(recovered, recovery_status::none);
        }
        EXPECT_TRUE(read_text(dir / "copy.csv") == now);
        EXPECT_EQ(testing::list_dir(dir.path()), only_the_file);
        EXPECT_EQ(recover_file_at(AT_FDCWD, history), recovery_status::none);
      }
    }
  }
  EXPECT_GT(torn_before_recovery, 0) << "some stop fell inside the write itself";
}

// The events of a short file's write in place: the journal's old contents,
// its new ones, its header, its flush, its directory's, then the file's
// write and its flush.
constexpr int kFileWrite = 6, kFileFlush = 7;

// A run killed as it writes a file through one name leaves a journal that
// a later run through a hard link elsewhere cannot see. Once that run has
// written the file, the journal is not the file's: the file is kept.
TEST(OutputFileJournalTest, AJournalIsNotUsedOnAFileWrittenSinceThroughAnotherName) {
  const std::string old_text = rows_of('o', 3000), new_text = rows_of('n', 5000);
  const struct {
    const char* what;
    int killed_at;
    std::string later;  // written through the other name; "": the file is
                        // replaced by a copy of itself instead
    recovery_status recovered;
  } cases[] = {
      {"written whole, then again elsewhere", kFileFlush, new_text + "n1,later\r\n",
       recovery_status::outdated},
      {"written whole, then a shorter one", kFileFlush, old_text + "n0,x\r\n",
       recovery_status::outdated},
      {"torn, then written elsewhere", kFileWrite, rows_of('m', 4000), recovery_status::outdated},
      {"torn, then replaced by a copy", kFileWrite, "", recovery_status::outdated},
      {"torn, nothing since", kFileWrite, "(none)", recovery_status::restored},
  };
  for (const auto& c : cases) {
    temp_dir dir;
    testing::make_directory(dir / "a");
    testing::make_directory(dir / "b");
    const std::string history = dir / "a/history.csv", link_name = dir / "b/history.csv";
    put(history, old_text);
    ASSERT_EQ(link(history.c_str(), link_name.c_str()), 0);
    testing::run_in_child([&] {
      stopped_at_event stopping(c.killed_at, stop::killed);
      return static_cast<int>(
          replace_file_at(AT_FDCWD, history, new_text, durability::flushed, stopping));
    });
    ASSERT_TRUE(testing::exists(history + ".plexrank-journal")) << c.what;
    if (c.later.empty()) {
      put(dir / "copy", read_text(history));
      ASSERT_EQ(rename((dir / "copy").c_str(), history.c_str()), 0);
    } else if (c.later != "(none)") {
      ASSERT_EQ(replace_file_at(AT_FDCWD, link_name, c.later, durability::flushed),
                write_status::ok)
          << c.what;
    }
    const std::string before = read_text(history);
    EXPECT_EQ(recover_file_at(AT_FDCWD, history), c.recovered) << c.what;
    EXPECT_TRUE(read_text(history) ==
                (c.recovered == recovery_status::restored ? old_text : before))
        << c.what;
    EXPECT_EQ(testing::list_dir(dir / "a"), std::vector<std::string>{"history.csv"}) << c.what;
  }
}

// Memory that runs out while the journal is made (here, as its first
// piece is written) leaves no journal, and the file as it was.
TEST(OutputFileJournalTest, MemoryRunningOutWhileTheJournalIsMadeLeavesNone) {
  temp_dir dir;
  const std::string history = dir / "history.csv";
  put(history, kOld);
  ASSERT_EQ(link(history.c_str(), (dir / "copy.csv").c_str()), 0);
  const int ended = testing::run_in_child([&] {
    written_by failing([](int, const void*, size_t, off_t) -> ssize_t { throw std::bad_alloc(); },
                       true);
    try {
      replace_file_at(AT_FDCWD, history, kNew, durability::flushed, failing);
    } catch (const std::bad_alloc&) {
      return 0;
    }
    return 1;
  });
  EXPECT_EQ(ended, 0);
  EXPECT_EQ(read_text(history), kOld);
  EXPECT_EQ(testing::list_dir(dir.path()), (std::vector<std::string>{"copy.csv", "history.csv"}));
}

TEST(OutputFileJournalTest, AJournalThatIsNotWholeIsRemovedAndTheFileLeftAsItIs) {
  temp_dir dir;
  put(dir / "history.csv", kOld);
  for (const std::string& journal :
       {std::string(), std::string("plexrank journal 1\n0000"), std::string(200, 'x')}) {
    put(dir / "history.csv.plexrank-journal", journal);
    EXPECT_EQ(recover_file_at(AT_FDCWD, dir / "history.csv"), recovery_status::none);
    EXPECT_EQ(read_text(dir / "history.csv"), kOld);
    EXPECT_EQ(testing::list_dir(dir.path()), std::vector<std::string>{"history.csv"});
  }
}

// The history.csv in `dir`, hard-linked as copy.csv, holding `old_text`,
// and a flushed write of `new_text` to it killed at event `killed_at`: the
// journal is left beside it, and its path returned (empty when none is).
std::string killed_in_place(const std::string& dir, const std::string& old_text,
                            const std::string& new_text, int killed_at) {
  const std::string history = dir + "/history.csv";
  put(history, old_text);
  if (link(history.c_str(), (dir + "/copy.csv").c_str()) != 0) return "";
  testing::run_in_child([&] {
    stopped_at_event stopping(killed_at, stop::killed);
    return static_cast<int>(
        replace_file_at(AT_FDCWD, history, new_text, durability::flushed, stopping));
  });
  for (const std::string& name : testing::list_dir(dir)) {
    if (name != "history.csv" && name != "copy.csv") return dir + "/" + name;
  }
  return "";
}

const std::vector<std::string> kOnlyTheFile = {"copy.csv", "history.csv"};

// A journal whose header does not hash to the checksum it ends with was
// not written whole, so the file was never touched: here its checksum's
// last digit is changed on the journal of a write killed halfway.
TEST(OutputFileJournalTest, AJournalWhoseHeaderFailsItsOwnChecksumIsRemovedAndTheFileKept) {
  temp_dir dir;
  const std::string history = dir / "history.csv", old_text = rows_of('o', 3000);
  const std::string journal = killed_in_place(dir.path(), old_text, rows_of('n', 5000), kFileWrite);
  ASSERT_NE(journal, "");
  const std::string torn = read_text(history);
  ASSERT_NE(torn, old_text);
  std::string made = read_text(journal);
  const std::size_t header_end = made.find(old_text);
  ASSERT_NE(header_end, std::string::npos);
  ASSERT_EQ(made[header_end - 1], '\n');
  char& digit = made[header_end - 2];
  digit = digit == '0' ? '1' : '0';
  put(journal, made);
  EXPECT_EQ(recover_file_at(AT_FDCWD, history), recovery_status::none);
  EXPECT_TRUE(read_text(history) == torn);
  EXPECT_EQ(testing::list_dir(dir.path()), kOnlyTheFile);
}

// Flushes of files that fail, or that note whether a file other than the
// history and its hard link stands in `dir` as each is made.
class recovery_flushes final : public system_calls_wrapper {
 public:
  recovery_flushes(std::string dir, bool fail) : dir_(std::move(dir)), fail_(fail) {}

  int flush_file(int fd) override {
    if (fail_) {
      errno = EIO;
      return -1;
    }
    journal_there.push_back(testing::list_dir(dir_) != kOnlyTheFile);
    return system_calls_wrapper::flush_file(fd);
  }

  std::vector<bool> journal_there;

 private:
  std::string dir_;
  bool fail_;
};

// What a recovery puts into the file reaches the disk before the journal
// that would put it there again is removed: where that flush fails, the
// journal stays for the next run.
TEST(OutputFileJournalTest, ARecoveredFileIsFlushedBeforeItsJournalIsRemoved) {
  const std::string old_text = rows_of('o', 3000), new_text = rows_of('n', 5000);
  const struct {
    const char* what;
    int killed_at;
    recovery_status recovered;
  } cases[] = {
      {"torn, the old contents written back", kFileWrite, recovery_status::restored},
      {"written whole, not yet flushed", kFileFlush, recovery_status::finished},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    temp_dir dir;
    const std::string history = dir / "history.csv";
    ASSERT_NE(killed_in_place(dir.path(), old_text, new_text, c.killed_at), "");
    recovery_flushes failing(dir.path(), true);
    EXPECT_EQ(recover_file_at(AT_FDCWD, history, failing), recovery_status::failed);
    EXPECT_EQ(testing::list_dir(dir.path()).size(), 3u) << "the journal is kept";
    recovery_flushes flushing(dir.path(), false);
    EXPECT_EQ(recover_file_at(AT_FDCWD, history, flushing), c.recovered);
    EXPECT_EQ(flushing.journal_there, std::vector<bool>{true});
    EXPECT_TRUE(read_text(history) ==
                (c.recovered == recovery_status::restored ? old_text : new_text));
    EXPECT_EQ(testing::list_dir(dir.path()), kOnlyTheFile);
  }
}

// A file's access ACL, or nullopt where it has none.
std::optional<std::string> access_acl(const std::string& path) {
  char value[1024];
  const ssize_t n = getxattr(path.c_str(), "system.posix_acl_access", value, sizeof value);
  if (n < 0) return std::nullopt;
  return std::string(value, static_cast<std::size_t>(n));
}

// In a directory whose default ACL lets nobody read and write, the
// temporary inherits that ACL; the file that replaces the old one must carry
// exactly the old one's, so that nobody may read it no more than before.
TEST(OutputFileAclTest, TheNewFileHasTheOldFilesAclNotTheOneItInherited) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to try reading as nobody";
  if (!PLEXRANK_HAS_LINUX_XATTR) GTEST_SKIP() << "this build has no calls for extended attributes";
  struct {
    const char* what;
    const char* old_acl;  // given to the old file; nullptr: none
  } cases[] = {
      {"an old file without an ACL", nullptr},
      {"an old file whose ACL shuts nobody out", "u:nobody:-"},
  };
  for (const auto& c : cases) {
    temp_dir tmp;
    ASSERT_EQ(chmod(tmp.path().c_str(), 0755), 0);
    const std::string file = tmp / "plexrank.blt";
    put(file, kOld, 0660);
    if (c.old_acl != nullptr) {
      ASSERT_EQ(std::system(("setfacl -m " + std::string(c.old_acl) + " '" + file + "'").c_str()),
                0);
    }
    const std::optional<std::string> before = access_acl(file);
    ASSERT_EQ(before.has_value(), c.old_acl != nullptr) << c.what;
    if (std::system(("setfacl -d -m u:nobody:rw '" + tmp.path() + "' 2>/dev/null").c_str()) != 0) {
      GTEST_SKIP() << "no default ACL here (setfacl missing, or a file system without ACLs)";
    }
    struct stat old_st {};
    ASSERT_EQ(stat(file.c_str(), &old_st), 0);

    ASSERT_EQ(replace_file_at(AT_FDCWD, file, kNew), write_status::ok) << c.what;
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_NE(st.st_ino, old_st.st_ino) << c.what << ": replaced by a new file";
    EXPECT_EQ(access_acl(file), before) << c.what;
    EXPECT_EQ(st.st_mode & 07777, 0660u) << c.what;
    const int read_as_nobody = testing::run_in_child(
        [&] { return open(file.c_str(), O_RDONLY | O_CLOEXEC) < 0 && errno == EACCES ? 0 : 1; },
        true);
    EXPECT_EQ(read_as_nobody, 0) << c.what << ": nobody may not read it";
  }
}

TEST(OutputFileJournalTest, AnotherUsersJournalInASharedDirectoryIsNeverUsed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the journal another owner";
  temp_dir dir;
  const std::string history = dir / "history.csv", journal = history + ".plexrank-journal";
  put(history, kOld);
  ASSERT_EQ(link(history.c_str(), (dir / "copy.csv").c_str()), 0);
  // Killed halfway through the file's write: the journal's pieces, its
  // header, its flush and its directory's come first.
  testing::run_in_child([&] {
    stopped_at_event stopping(kFileWrite, stop::killed);
    return static_cast<int>(
        replace_file_at(AT_FDCWD, history, kNew, durability::flushed, stopping));
  });
  const std::string torn = read_text(history);
  ASSERT_NE(torn, kOld);
  ASSERT_TRUE(testing::exists(journal));
  ASSERT_EQ(chmod(dir.path().c_str(), 01777), 0);
  ASSERT_EQ(chown(journal.c_str(), 65534, 65534), 0);
  EXPECT_EQ(recover_file_at(AT_FDCWD, history), recovery_status::none);
  EXPECT_EQ(read_text(history), torn);
  EXPECT_EQ(replace_file_at(AT_FDCWD, history, kNew, durability::flushed),
            write_status::unprotected);
  EXPECT_TRUE(testing::exists(journal));
  // The user's own journal is.
  ASSERT_EQ(chown(journal.c_str(), geteuid(), getegid()), 0);
  EXPECT_EQ(recover_file_at(AT_FDCWD, history), recovery_status::restored);
  EXPECT_EQ(read_text(history), kOld);
}

}  // namespace
}  // namespace plexrank
