// The Windows file system: how a file is replaced (the old one opened for
// writing first, a temporary that goes when closed, the rename, another
// program holding the file, a stop request in the write window), a flushed
// file written in place under its journal and a write of it killed or cut
// by a power failure at each step, paths beyond 260 characters, and the
// game directory as Windows users type it.
#include "system/win32_file_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <thread>

#include "gamegen/game_generator.h"
#include "report/history.h"
#include "system/paths.h"
#include "system/platform.h"
#include "system/system_calls.h"
#include "system/utf8_path.h"
#include "system/win32_api.h"
#include "system/win32_text.h"
#include "test_util.h"

namespace plexrank {
namespace {

namespace fs = std::filesystem;
using testing::read_text;
using testing::temp_dir;

const std::string kOld = "OLD\r\n";
const std::string kNew(2000, 'n');

std::wstring wide(const std::string& utf8) {
  return utf16_of(utf8).value();
}

void put(const std::string& path, const std::string& text) {
  testing::write_bytes(path, testing::bytes(text.begin(), text.end()));
}

// What replace_file makes of `name` in the directory `dir`, under `calls`,
// a wait for another program's hold announced by `wait_notice`.
write_outcome replace(const std::string& dir, const std::string& name,
                      system_calls& calls = native_system_calls(),
                      std::function<void()> wait_notice = {}) {
  file_system& fs = native_file_system();
  const game_dir game = fs.open_game_dir(fs.current_directory(), dir);
  const std::optional<std::wstring> path = native_path(game, name);
  if (!path) return {write_status::cannot_create, 0};
  return replace_file_at(*path, kNew, durability::plain, calls, std::move(wait_notice));
}

// Every name under `dir`.
std::map<std::string, fs::file_type> snapshot(const std::string& dir) {
  std::map<std::string, fs::file_type> names;
  for (const auto& e : fs::recursive_directory_iterator(utf8_path(dir))) {
    names[utf8_string(e.path().lexically_relative(utf8_path(dir)))] = e.status().type();
  }
  return names;
}

struct replace_case {
  const char* what;
  std::function<void(const std::string& dir)> setup;  // game/ and web/ exist in `dir`
  const char* name = "plexrank.blt";                  // relative to game/
  write_status ends = write_status::ok;
  const char* file = "game\\plexrank.blt";  // where the contents land; nullptr: nowhere
  bool replaced = true;                     // the file holds the new contents (else as before)
  const char* other_name = nullptr;         // a hard link that must see the same contents
};

void PrintTo(const replace_case& c, std::ostream* os) {
  *os << c.what;
}

const replace_case kCases[] = {
    {.what = "NewFile", .setup = [](const std::string&) {}},
    {.what = "OldFileIsReplaced",
     .setup = [](const std::string& d) { put(d + "\\game\\plexrank.blt", kOld); }},
    {.what = "ReadOnlyFileIsNotReplaced",
     .setup =
         [](const std::string& d) {
           put(d + "\\game\\plexrank.blt", kOld);
           ASSERT_TRUE(SetFileAttributesW(wide(d + "\\game\\plexrank.blt").c_str(),
                                          FILE_ATTRIBUTE_READONLY));
         },
     .ends = write_status::cannot_create,
     .replaced = false},
    {.what = "DirectoryAtThePath",
     .setup = [](const std::string& d) { testing::make_directory(d + "\\game\\plexrank.blt"); },
     .ends = write_status::cannot_create,
     .file = nullptr},
    {.what = "MissingDirectory",
     .setup = [](const std::string&) {},
     .name = "nowhere\\plexrank.blt",
     .ends = write_status::cannot_create,
     .file = nullptr},
    {.what = "NameWithSlashes",
     .setup = [](const std::string& d) { put(d + "\\web\\history.csv", kOld); },
     .name = "../web/history.csv",
     .file = "web\\history.csv"},
    {.what = "HardLinksAllSeeTheNewContents",
     .setup =
         [](const std::string& d) {
           put(d + "\\game\\plexrank.blt", kOld);
           ASSERT_TRUE(CreateHardLinkW(wide(d + "\\web\\copy").c_str(),
                                       wide(d + "\\game\\plexrank.blt").c_str(), nullptr));
         },
     .other_name = "web\\copy"},
};

class Win32ReplaceTest : public ::testing::TestWithParam<replace_case> {};

TEST_P(Win32ReplaceTest, ReplacesAsAPlainWriteWouldAndLeavesNothingBehind) {
  const replace_case& c = GetParam();
  temp_dir tmp;
  const std::string dir = tmp.path();
  testing::make_directory(dir + "\\game");
  testing::make_directory(dir + "\\web");
  c.setup(dir);
  if (HasFatalFailure()) return;
  const std::string file = c.file != nullptr ? dir + "\\" + c.file : "";
  const bool existed = c.file != nullptr && testing::exists(file);
  const std::string before = existed ? read_text(file) : "";
  const DWORD attributes_before = existed ? GetFileAttributesW(wide(file).c_str()) : 0;
  const auto names_before = snapshot(dir);

  EXPECT_EQ(replace(dir + "\\game", c.name).status, c.ends);

  auto names_after = snapshot(dir);
  if (!existed && c.replaced && c.file != nullptr) {
    EXPECT_EQ(names_after.erase(c.file), 1u) << "created " << c.file;
  }
  EXPECT_EQ(names_after, names_before) << "no temporary, no other new name";
  if (c.file == nullptr) return;
  EXPECT_EQ(read_text(file), c.replaced ? kNew : before);
  if (c.other_name != nullptr) {
    EXPECT_EQ(read_text(dir + "\\" + c.other_name), kNew);
  }
  if (existed && !c.replaced) {
    EXPECT_EQ(GetFileAttributesW(wide(file).c_str()), attributes_before);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Win32ReplaceTest, ::testing::ValuesIn(kCases),
                         [](const auto& tested) { return std::string(tested.param.what); });

// Another program's handle on the old bulletin: one that shares no writing
// keeps it from opening for writing, one that shares everything still
// keeps it from being replaced while open. Either is the other program's
// hold, announced once while it is waited for.
TEST(Win32ReplaceHeldTest, AFileHeldOpenIsTriedAgainThenCannotBeWrittenAndStaysWhole) {
  for (const DWORD sharing :
       {DWORD{FILE_SHARE_READ}, DWORD{FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE}}) {
    temp_dir tmp;
    put(tmp / "plexrank.blt", kOld);
    const unique_handle held(CreateFileW(wide(tmp / "plexrank.blt").c_str(), GENERIC_READ, sharing,
                                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(held);
    int told = 0;
    const auto start = std::chrono::steady_clock::now();
    const write_outcome r =
        replace(tmp.path(), "plexrank.blt", native_system_calls(), [&told] { ++told; });
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(r.status, write_status::cannot_write) << sharing;
    EXPECT_EQ(r.error, DWORD{ERROR_SHARING_VIOLATION}) << sharing;
    EXPECT_EQ(told, 1) << sharing;
    EXPECT_GE(waited, std::chrono::seconds(1)) << "tried again for a while";
    EXPECT_LT(waited, std::chrono::seconds(10)) << "but not for long";
    EXPECT_EQ(read_text(tmp / "plexrank.blt"), kOld);
    EXPECT_EQ(testing::list_dir(tmp.path()), std::vector<std::string>{"plexrank.blt"});
  }
}

// A result file that another program locks after it opened (a sync client
// taking its bytes) fails the read with Windows' reason, that another
// program holds it, not with the C library's nearest "Permission denied".
TEST(Win32InputTest, AReadOfBytesAnotherProgramLockedSaysSo) {
  temp_dir tmp;
  put(tmp / "player1.rst", std::string(kWholeFileLimit + 1, 'r'));  // read as asked, not whole
  file_system& fs = native_file_system();
  const opened_file f =
      fs.open_input(fs.open_game_dir(fs.current_directory(), tmp.path()), "player1.rst");
  ASSERT_NE(f.file, nullptr);
  const unique_handle other(CreateFileW(wide(tmp / "player1.rst").c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(other);
  OVERLAPPED at{};
  ASSERT_TRUE(
      LockFileEx(other.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 100, 0, &at));
  std::uint8_t out[10];
  const read_result got = f.file->read_at(0, out);
  UnlockFileEx(other.get(), 0, 100, 0, &at);
  if (got.status == read_status::ok) {
    GTEST_SKIP() << "this system lets a read into bytes another handle locked (Wine does)";
  }
  EXPECT_EQ(got.status, read_status::failed);
  EXPECT_EQ(got.reason, "the file is used by another program");
}

// A result file that another program holds (a sync client still writing
// it) is waited for as an output is, the wait told once: opened once it is
// let go (here by the one told), else not opened, with the reason.
TEST(Win32InputTest, AResultFileHeldByAnotherProgramIsWaitedFor) {
  for (const bool let_go : {true, false}) {
    temp_dir tmp;
    put(tmp / "player1.rst", kOld);
    unique_handle held(CreateFileW(wide(tmp / "player1.rst").c_str(), GENERIC_READ, 0, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(held);
    win32_file_system fs;
    int told = 0;
    fs.tell_waits_to([&](const std::string&) {
      ++told;
      if (let_go) held.reset();
    });
    const opened_file f =
        fs.open_input(fs.open_game_dir(fs.current_directory(), tmp.path()), "player1.rst");
    EXPECT_EQ(told, 1) << let_go;
    EXPECT_EQ(f.file != nullptr, let_go);
    EXPECT_EQ(f.reason, let_go ? "" : "the file is used by another program");
  }
}

TEST(Win32ReplaceHeldTest, AFileLetGoWhileItIsTriedAgainIsReplaced) {
  temp_dir tmp;
  put(tmp / "plexrank.blt", kOld);
  unique_handle held(CreateFileW(wide(tmp / "plexrank.blt").c_str(), GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(held);
  std::thread let_go([&held] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    held.reset();
  });
  EXPECT_EQ(replace(tmp.path(), "plexrank.blt").status, write_status::ok);
  let_go.join();
  EXPECT_EQ(read_text(tmp / "plexrank.blt"), kNew);
  EXPECT_EQ(testing::list_dir(tmp.path()), std::vector<std::string>{"plexrank.blt"});
}

// A stop request (what the console's handler does on Ctrl+C) that comes
// while the temporary has its lasting name waits until it is renamed, so
// that the process can end only with nothing left behind.
// Asks the program to stop from another thread inside the write window,
// and sees that the stop still waits a while later.
class stopped_in_window final : public system_calls_wrapper {
 public:
  explicit stopped_in_window(const std::string& dir) : dir_(dir) {}

  void in_write_window() override {
    stop = std::thread([this] {
      const std::unique_lock<std::mutex> held = write_windows_held();
      names_when_stopped = testing::list_dir(dir_);
      stopped = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(stopped) << "the stop waits while the temporary has a name";
    EXPECT_EQ(testing::list_dir(dir_).size(), 2u) << "the old file and the temporary";
  }

  std::thread stop;
  std::atomic<bool> stopped{false};
  std::vector<std::string> names_when_stopped;

 private:
  std::string dir_;
};

TEST(Win32ReplaceHeldTest, AStopRequestInTheWriteWindowWaitsUntilTheTemporaryIsGone) {
  temp_dir tmp;
  put(tmp / "plexrank.blt", kOld);
  stopped_in_window stopping(tmp.path());
  const write_outcome r = replace(tmp.path(), "plexrank.blt", stopping);
  stopping.stop.join();
  EXPECT_EQ(r.status, write_status::ok);
  EXPECT_TRUE(stopping.stopped);
  EXPECT_EQ(stopping.names_when_stopped, std::vector<std::string>{"plexrank.blt"});
  EXPECT_EQ(read_text(tmp / "plexrank.blt"), kNew);
}

// A flushed file with two hard links is written in place, under a journal.
// The old contents span pieces of the journal's copy, and the new ones are
// longer, so that the file grows.
const std::string kOldHistory = [] {
  std::string text;
  for (int i = 0; text.size() < 150 * 1024; ++i) text += "old row " + std::to_string(i) + "\r\n";
  return text;
}();
const std::string kNewHistory = [] {
  std::string text;
  for (int i = 0; text.size() < 180 * 1024; ++i) text += "new row " + std::to_string(i) + "\r\n";
  return text;
}();

// How a write is ended at one of its writes and flushes: killed (a write
// done halfway, a flush done, then nothing more), or cut by a power failure
// (nothing since the file's last flush on the disk: those writes lost, or
// left as zeros where the file had grown over them). Until the step, a cut
// write keeps every write in memory until its file is flushed.
enum class ended { killed, cut_dropped, cut_zeroed };
constexpr int kEndedExit = 86;

class ended_at final : public system_calls_wrapper {
 public:
  ended_at(int step, ended how) : step_(step), how_(how) {}

  bool write_at(void* file, const void* bytes, unsigned long size, std::uint64_t at,
                unsigned long* written) override {
    const std::string data(static_cast<const char*>(bytes), size);
    if (++calls_ == step_) {
      if (how_ == ended::killed) base(file, data.substr(0, size / 2), at);
      end();
    }
    if (how_ == ended::killed)
      return system_calls_wrapper::write_at(file, bytes, size, at, written);
    pending_.push_back({file, at, data});
    *written = size;
    return true;
  }
  bool flush_file(void* file) override {
    if (how_ != ended::killed && ++calls_ == step_) end();
    for (auto it = pending_.begin(); it != pending_.end();) {
      if (it->file != file) {
        ++it;
        continue;
      }
      base(file, it->data, it->at);
      it = pending_.erase(it);
    }
    const bool flushed = system_calls_wrapper::flush_file(file);
    if (how_ == ended::killed && ++calls_ == step_) end();
    return flushed;
  }

  int calls() const { return calls_; }

 private:
  struct write {
    void* file;
    std::uint64_t at;
    std::string data;
  };

  void base(void* file, const std::string& data, std::uint64_t at) {
    unsigned long n = 0;
    system_calls_wrapper::write_at(file, data.data(), static_cast<unsigned long>(data.size()), at,
                                   &n);
  }
  [[noreturn]] void end() {
    if (how_ == ended::cut_zeroed) {
      for (const write& w : pending_) base(w.file, std::string(w.data.size(), '\0'), w.at);
    }
    TerminateProcess(GetCurrentProcess(), kEndedExit);
    for (;;) Sleep(INFINITE);
  }

  int step_, calls_ = 0;
  ended how_;
  std::vector<write> pending_;
};

// A directory that a death test's child, which runs the test again from
// its start in a new process, finds as the test made it: the environment
// names it to the child.
class shared_dir {
 public:
  shared_dir() {
    wchar_t given[1024];
    const DWORD n = GetEnvironmentVariableW(kName, given, 1024);
    if (n > 0 && n < 1024) {
      path_ = utf8_of(std::wstring_view(given, n));
      return;
    }
    own_.emplace();
    path_ = own_->path();
    SetEnvironmentVariableW(kName, wide(path_).c_str());
  }
  ~shared_dir() {
    if (own_) SetEnvironmentVariableW(kName, nullptr);
  }
  shared_dir(const shared_dir&) = delete;
  shared_dir& operator=(const shared_dir&) = delete;
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

 private:
  static constexpr const wchar_t* kName = L"PLEXRANK_TEST_SHARED_DIR";
  std::optional<temp_dir> own_;
  std::string path_;
};

class Win32InPlaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::make_directory(dir / "a");
    testing::make_directory(dir / "b");
    put_linked(kOldHistory);
  }

  // The history `text` at a/`name`, hard-linked as b/`name`.
  void put_linked(const std::string& text, const std::string& name = "league.csv") {
    DeleteFileW(wide(dir / ("b/" + name)).c_str());
    put(dir / ("a/" + name), text);
    EXPECT_TRUE(CreateHardLinkW(wide(dir / ("b/" + name)).c_str(),
                                wide(dir / ("a/" + name)).c_str(), nullptr));
  }
  std::wstring path() const {
    file_system& fs = native_file_system();
    return *native_path(fs.open_game_dir(fs.current_directory(), dir / "a"), "league.csv");
  }
  write_outcome write(system_calls& calls, const std::string& contents = kNewHistory) const {
    return replace_file_at(path(), contents, durability::flushed, calls);
  }
  // Writes the new history, ended at `step` as `how` says, in a process of
  // its own.
  void end_write_at(int step, ended how) {
    EXPECT_EXIT(
        {
          ended_at calls(step, how);
          write(calls);
          std::fflush(nullptr);
          TerminateProcess(GetCurrentProcess(), 0);
        },
        ::testing::ExitedWithCode(kEndedExit), "")
        << "step " << step;
  }
  recovery_result recover() const {
    file_system& fs = native_file_system();
    return fs.recover_file(fs.open_game_dir(fs.current_directory(), dir / "a"), "league.csv");
  }
  std::vector<std::string> names() const { return testing::list_dir(dir / "a"); }

  shared_dir dir;
};

TEST_F(Win32InPlaceTest, AWriteThatIsNotStoppedLeavesNoJournal) {
  ended_at never(0, ended::killed);
  EXPECT_EQ(write(never).status, write_status::ok);
  EXPECT_EQ(read_text(dir / "b/league.csv"), kNewHistory);
  EXPECT_EQ(names(), std::vector<std::string>{"league.csv"});
  EXPECT_EQ(recover().status, recovery_status::none);
}

// A stop request (Ctrl+C) that comes while the history is written in place
// waits until the write is done and its journal gone.
class stopped_in_place final : public system_calls_wrapper {
 public:
  explicit stopped_in_place(const std::string& dir) : dir_(dir) {}

  bool flush_file(void* file) override {
    const bool flushed = system_calls_wrapper::flush_file(file);
    if (!stop.joinable()) {  // the journal's flush: the history is written next
      stop = std::thread([this] {
        asked = true;
        const std::unique_lock<std::mutex> held = write_windows_held();
        names_when_stopped = testing::list_dir(dir_);
        history_when_stopped = read_text(dir_ + "/league.csv");
      });
      // Time for the stop to get through, were it not held back.
      while (!asked) std::this_thread::yield();
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return flushed;
  }

  std::thread stop;
  std::atomic<bool> asked{false};
  std::vector<std::string> names_when_stopped;
  std::string history_when_stopped;

 private:
  std::string dir_;
};

TEST_F(Win32InPlaceTest, AStopRequestDuringTheWriteWaitsUntilTheJournalIsGone) {
  stopped_in_place stopping(dir / "a");
  EXPECT_EQ(write(stopping).status, write_status::ok);
  stopping.stop.join();
  EXPECT_EQ(stopping.names_when_stopped, std::vector<std::string>{"league.csv"});
  EXPECT_TRUE(stopping.history_when_stopped == kNewHistory);
}

// Killed or cut at every write and flush, the history is old or new once
// the next run has finished the write, and no journal is left.
TEST_F(Win32InPlaceTest, AWriteEndedAtAnyStepIsFinishedByTheNextRun) {
  ended_at counted(0, ended::killed);
  ASSERT_EQ(write(counted).status, write_status::ok);
  const int steps = counted.calls();
  ASSERT_GE(steps, 6) << "the journal's writes and flush, the history's write and flush";
  std::map<recovery_status, int> seen;
  int torn = 0;
  for (const ended how : {ended::killed, ended::cut_dropped, ended::cut_zeroed}) {
    for (int step = 1; step <= steps; ++step) {
      const std::string what =
          "step " + std::to_string(step) + ", way " + std::to_string(static_cast<int>(how));
      put_linked(kOldHistory);
      end_write_at(step, how);
      const std::string left = read_text(dir / "a/league.csv");
      torn += left != kOldHistory && left != kNewHistory;
      const recovery_result r = recover();
      ++seen[r.status];
      EXPECT_TRUE(r.status == recovery_status::none || r.status == recovery_status::restored ||
                  r.status == recovery_status::finished)
          << what << ": " << r.reason;
      const std::string now = read_text(dir / "b/league.csv");
      EXPECT_TRUE(now == (r.status == recovery_status::finished ? kNewHistory : kOldHistory))
          << what;
      EXPECT_EQ(names(), std::vector<std::string>{"league.csv"}) << what;
    }
  }
  EXPECT_GT(torn, 0) << "some steps leave the history torn";
  EXPECT_GT(seen[recovery_status::none], 0) << "ended while the journal was made";
  EXPECT_GT(seen[recovery_status::restored], 0);
  EXPECT_GT(seen[recovery_status::finished], 0);
}

// A whole journal, left by a run killed as it wrote the history, meets a
// history that no stopped write leaves: it is not applied, and the file is
// kept as it stands.
TEST_F(Win32InPlaceTest, AJournalIsAppliedOnlyToTheFileItWasMadeFor) {
  const std::string later = kNewHistory + "a later row\r\n";
  const struct {
    const char* what;
    std::function<void(const std::string& file)> change;
    std::optional<std::string> kept;  // nothing: as the killed write left it
  } cases[] = {
      {"emptied for a new league", [](const std::string& f) { put(f, ""); }, ""},
      {"cut shorter than either contents",
       [](const std::string& f) { put(f, kOldHistory.substr(0, 1000)); },
       kOldHistory.substr(0, 1000)},
      {"written whole since", [&](const std::string& f) { put(f, later); }, later},
      {"replaced by a copy of itself (from a backup)",
       [](const std::string& f) {
         const std::string other = f + ".other";
         put(other, read_text(f));
         ASSERT_TRUE(MoveFileExW(wide(other).c_str(), wide(f).c_str(), MOVEFILE_REPLACE_EXISTING));
       },
       std::nullopt},
  };
  ended_at counted(0, ended::killed);
  ASSERT_EQ(write(counted).status, write_status::ok);
  for (const auto& c : cases) {
    put_linked(kOldHistory);
    end_write_at(counted.calls() - 1, ended::killed);  // halfway through the history's write
    EXPECT_EQ(names().size(), 2u) << c.what << ": the journal is left";
    const std::string torn = read_text(dir / "a/league.csv");
    c.change(dir / "a/league.csv");
    EXPECT_EQ(recover().status, recovery_status::outdated) << c.what;
    EXPECT_TRUE(read_text(dir / "a/league.csv") == c.kept.value_or(torn)) << c.what;
    EXPECT_EQ(names(), std::vector<std::string>{"league.csv"}) << c.what;
  }
}

// What stands at the journal's name and is not a whole journal of this
// program: cut short before the history was touched, it goes; something
// else is left alone, and keeps the history from being written in place.
TEST_F(Win32InPlaceTest, WhatIsNotAWholeJournalIsNeverApplied) {
  const std::string journal = dir / "a/league.csv.plexrank-journal";
  const struct {
    const char* what;
    std::string bytes;
    bool removed;
  } cases[] = {
      {"cut within its first line", "plexrank jour", true},
      {"cut after its header", "plexrank journal 2\n" + std::string(9 * 17, '0'), true},
      {"zeros that a power failure left", std::string(4096, '\0'), true},
      {"another program's file", "notes\r\n", false},
  };
  for (const auto& c : cases) {
    put(journal, c.bytes);
    EXPECT_EQ(recover().status, recovery_status::none) << c.what;
    EXPECT_EQ(testing::exists(journal), !c.removed) << c.what;
    EXPECT_EQ(read_text(dir / "a/league.csv"), kOldHistory) << c.what;
    if (c.removed) continue;
    const write_outcome w = write(native_system_calls());
    EXPECT_EQ(w.status, write_status::unprotected) << c.what;
    EXPECT_EQ(read_text(dir / "a/league.csv"), kOldHistory) << c.what;
    EXPECT_EQ(read_text(journal), c.bytes) << c.what;
    DeleteFileW(wide(journal).c_str());
  }
}

// A journal of a later version of the program is that version's to
// finish: it and the history are kept, and the reason names the journal.
TEST_F(Win32InPlaceTest, AJournalOfALaterVersionIsKeptWithTheHistory) {
  const std::string journal = dir / "a/league.csv.plexrank-journal";
  const std::string bytes = "plexrank journal 3\n" + std::string(200, 'x');
  put(journal, bytes);
  const recovery_result r = recover();
  EXPECT_EQ(r.status, recovery_status::kept);
  EXPECT_NE(r.reason.find("league.csv.plexrank-journal"), std::string::npos) << r.reason;
  EXPECT_NE(r.reason.find("later version"), std::string::npos) << r.reason;
  EXPECT_EQ(read_text(journal), bytes);
  EXPECT_EQ(read_text(dir / "a/league.csv"), kOldHistory);
}

// Two histories whose names are too long for the journal's mark share the
// start of their names, but never a journal.
TEST_F(Win32InPlaceTest, LongNamesThatBeginAlikeHaveJournalsOfTheirOwn) {
  const std::string stem(245, 'L');
  for (const char* end : {"X.csv", "Y.csv"}) put_linked(kOldHistory, stem + end);
  file_system& fs = native_file_system();
  const game_dir a = fs.open_game_dir(fs.current_directory(), dir / "a");
  ended_at counted(0, ended::killed);
  ASSERT_EQ(
      replace_file_at(*native_path(a, stem + "X.csv"), kNewHistory, durability::flushed, counted)
          .status,
      write_status::ok);
  put(dir / ("a/" + stem + "X.csv"), kOldHistory);
  EXPECT_EXIT(
      {
        ended_at calls(counted.calls() - 1, ended::killed);
        replace_file_at(*native_path(a, stem + "X.csv"), kNewHistory, durability::flushed, calls);
      },
      ::testing::ExitedWithCode(kEndedExit), "");
  // A write of the other leaves the first one's journal, which then undoes it.
  ASSERT_EQ(
      replace_file_at(*native_path(a, stem + "Y.csv"), kNewHistory, durability::flushed).status,
      write_status::ok);
  EXPECT_EQ(fs.recover_file(a, stem + "X.csv").status, recovery_status::restored);
  EXPECT_EQ(read_text(dir / ("a/" + stem + "X.csv")), kOldHistory);
  EXPECT_EQ(read_text(dir / ("a/" + stem + "Y.csv")), kNewHistory);
  EXPECT_EQ(names().size(), 3u) << "the two histories and league.csv, no journal";
}

// A run killed halfway through its write of a hard-linked history: the next
// run undoes the write, says so, and records its turn into the old history.
TEST(Win32InPlaceRunTest, TheNextRunUndoesAKilledWriteAndRecordsItsTurn) {
  const shared_dir dir;
  std::string error;
  ASSERT_TRUE(gamegen::write_turns(1, 1, dir.path(), &error)) << error;
  testing::make_directory(dir / "b");
  std::vector<history_row> rows;
  for (std::int16_t day = 100; day < 300; ++day) {
    for (history_row& row : testing::history_turn(day)) rows.push_back(std::move(row));
  }
  const std::string old = format_history(rows);
  const auto put_linked = [&] {
    DeleteFileW(wide(dir / "b/league.csv").c_str());
    put(dir / "league.csv", old);
    EXPECT_TRUE(CreateHardLinkW(wide(dir / "b/league.csv").c_str(),
                                wide(dir / "league.csv").c_str(), nullptr));
  };
  const std::vector<std::string> record = {"--history=league.csv", "turn01"};
  put_linked();
  EXPECT_EQ(testing::run_plexrank(dir.path(), record).exit_code, 0);
  const std::string recorded = read_text(dir / "league.csv");
  file_system& fs = native_file_system();
  const std::wstring path =
      *native_path(fs.open_game_dir(fs.current_directory(), dir.path()), "league.csv");
  put_linked();
  ended_at counted(0, ended::killed);
  EXPECT_EQ(replace_file_at(path, recorded, durability::flushed, counted).status, write_status::ok);
  put_linked();
  EXPECT_EXIT(
      {
        ended_at calls(counted.calls() - 1, ended::killed);
        replace_file_at(path, recorded, durability::flushed, calls);
      },
      ::testing::ExitedWithCode(kEndedExit), "");
  const std::string torn = read_text(dir / "league.csv");
  EXPECT_TRUE(torn != old && torn != recorded);
  const testing::run_result next = testing::run_plexrank(dir.path(), record);
  EXPECT_EQ(next.exit_code, 0);
  EXPECT_EQ(next.err,
            "plexrank: warning: league.csv: an earlier run was stopped while writing it; its "
            "write is undone\n");
  EXPECT_TRUE(read_text(dir / "league.csv") == recorded);
  EXPECT_TRUE(read_text(dir / "b/league.csv") == recorded);
  EXPECT_FALSE(testing::exists(dir / "league.csv.plexrank-journal"));
}

// Whole runs of the built program.
class Win32RunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(gamegen::write_game(1, gamegen::game_size::demo, dir_.path(), "game", &error))
        << error;
  }
  temp_dir dir_;
};

// The entries of a directory named in the extended form, which the
// standard library's directory listing does not take.
std::vector<std::wstring> entries_of(const std::wstring& dir) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW entry;
  const HANDLE list = FindFirstFileW((dir + L"\\*").c_str(), &entry);
  if (list == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = entry.cFileName;
    if (name != L"." && name != L"..") names.push_back(name);
  } while (FindNextFileW(list, &entry));
  FindClose(list);
  return names;
}

void remove_tree(const std::wstring& dir) {
  for (const std::wstring& name : entries_of(dir)) {
    const std::wstring path = dir + L"\\" + name;
    if (!DeleteFileW(path.c_str())) remove_tree(path);
  }
  RemoveDirectoryW(dir.c_str());
}

TEST_F(Win32RunTest, AGameDirectoryBeyondTwoHundredAndSixtyCharacters) {
  // Levels of 100-character names below the current directory, named by a
  // relative argument; the run sees the whole path only in the extended form.
  std::string deep = "game";
  while ((dir_.path() + "\\" + deep).size() <= 600) deep = std::string(100, 'd') + "\\" + deep;
  const std::wstring top = LR"(\\?\)" + wide(testing::shown(dir_.path()));
  const std::wstring to = top + L"\\" + wide(deep);
  fs::create_directories(fs::path(to).parent_path());
  ASSERT_TRUE(MoveFileW((top + L"\\game").c_str(), to.c_str()));
  const testing::run_result r = testing::run_plexrank(dir_.path(), {"--json", deep});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "\nPlexrank v1.2\n\n");
  EXPECT_EQ(r.err, "");
  // The eleven result files and the two outputs, and no temporary.
  std::vector<std::wstring> files = entries_of(to);
  std::sort(files.begin(), files.end());
  ASSERT_EQ(files.size(), 13u);
  EXPECT_EQ(files[11], L"plexrank.blt");
  EXPECT_EQ(files[12], L"plexrank.json");
  remove_tree(top + L"\\" + std::wstring(100, L'd'));
}

// The game directory typed in each way a Windows user may type it, and the
// names that the messages then show: no result file is there, so every one
// of them is named, and the directory in the line that says nothing is
// written.
TEST_F(Win32RunTest, TheGameDirectoryAsItIsTyped) {
  testing::make_directory(dir_ / "empty");
  const std::string cwd = testing::shown(dir_.path());
  const std::string base = utf8_string(utf8_path(cwd).filename());
  const std::string no_drive = cwd.substr(2);  // C:\x\y as \x\y
  struct {
    std::string argument;
    std::string prefix;
  } cases[] = {
      {"empty", cwd + "\\empty\\"},
      {"empty/", cwd + "\\empty\\"},
      {"..\\" + base + "\\empty", cwd + "\\..\\" + base + "\\empty\\"},
      {cwd + "\\empty", cwd + "\\empty\\"},
      {cwd + "/empty", cwd + "\\empty\\"},
      {no_drive + "\\empty", cwd.substr(0, 2) + no_drive + "\\empty\\"},
      {cwd.substr(0, 2) + "empty", cwd + "\\empty\\"},
  };
  ASSERT_EQ(windows_drive_of(cwd), cwd[0]) << cwd;
  for (const auto& c : cases) {
    const testing::run_result r = testing::run_plexrank(dir_.path(), {c.argument});
    EXPECT_EQ(r.exit_code, 1) << c.argument;
    std::string want = "\nPlexrank v1.2\n\n";
    for (int n = 1; n <= 11; ++n) {
      want += "ERROR: Cannot open the result file " + c.prefix + "player" + std::to_string(n) +
              ".rst\n";
    }
    EXPECT_EQ(r.out, want) << c.argument;
    EXPECT_EQ(r.err, "plexrank: " + c.prefix.substr(0, c.prefix.size() - 1) +
                         ": no result file could be read, so nothing is written\n")
        << c.argument;
    EXPECT_FALSE(testing::exists(dir_ / "empty/plexrank.blt")) << c.argument;
  }
}

// As on POSIX: what the run printed must reach standard output, or the
// run fails, naming the reason; none to write to is no failure when
// nothing was printed.
TEST_F(Win32RunTest, StandardOutputThatCannotBeWrittenFailsTheRun) {
  temp_dir capture;
  const std::string err_path = capture / "err";
  auto run_with_output = [&](HANDLE out, const char* option) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const unique_handle err(CreateFileW(wide(err_path).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                        &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    return testing::run_plexrank_on(dir_.path(), {option}, out, err.get());
  };
  HANDLE read_end = nullptr, write_end = nullptr;
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  ASSERT_TRUE(CreatePipe(&read_end, &write_end, &inherit, 0));
  CloseHandle(read_end);  // a pipe nobody reads
  EXPECT_EQ(run_with_output(write_end, "--version"), 1);
  CloseHandle(write_end);
  EXPECT_TRUE(read_text(err_path).starts_with("plexrank: write error")) << read_text(err_path);

  EXPECT_EQ(run_with_output(nullptr, "--help"), 1) << "printed, with nowhere to go";
  EXPECT_TRUE(read_text(err_path).starts_with("plexrank: write error")) << read_text(err_path);

  const unique_handle null(CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_WRITE, &inherit,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  EXPECT_EQ(run_with_output(null.get(), "--version"), 0);
  EXPECT_EQ(read_text(err_path), "");
}

}  // namespace
}  // namespace plexrank
