// The Windows file system: how a file is replaced (the old one opened for
// writing first, a temporary that goes when closed, the rename, another
// program holding the file, a stop request in the write window), paths
// beyond 260 characters, and the game directory as Windows users type it.
#include "system/win32_file_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "gamegen/game_generator.h"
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

// What replace_file makes of `name` in the directory `dir`, under `calls`.
write_outcome replace(const std::string& dir, const std::string& name,
                      system_calls& calls = native_system_calls()) {
  file_system& fs = native_file_system();
  const game_dir game = fs.open_game_dir(fs.current_directory(), dir);
  const std::optional<std::wstring> path = native_path(game, name);
  if (!path) return {write_status::cannot_create, 0};
  return replace_file_at(*path, kNew, durability::plain, calls);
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
// keeps it from being replaced while open.
TEST(Win32ReplaceHeldTest, AFileHeldOpenIsTriedAgainThenCannotBeWrittenAndStaysWhole) {
  for (const DWORD sharing :
       {DWORD{FILE_SHARE_READ}, DWORD{FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE}}) {
    temp_dir tmp;
    put(tmp / "plexrank.blt", kOld);
    const unique_handle held(CreateFileW(wide(tmp / "plexrank.blt").c_str(), GENERIC_READ, sharing,
                                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(held);
    const auto start = std::chrono::steady_clock::now();
    const write_outcome r = replace(tmp.path(), "plexrank.blt");
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(r.status, write_status::cannot_write) << sharing;
    EXPECT_NE(r.error, 0u);
    EXPECT_GE(waited, std::chrono::seconds(1)) << "tried again for a while";
    EXPECT_LT(waited, std::chrono::seconds(10)) << "but not for long";
    EXPECT_EQ(read_text(tmp / "plexrank.blt"), kOld);
    EXPECT_EQ(testing::list_dir(tmp.path()), std::vector<std::string>{"plexrank.blt"});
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
