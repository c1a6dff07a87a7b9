// The program's files on Windows.
//
// Every name crosses into UTF-16 here (win32_text.h) and is resolved as
// Windows resolves a path (GetFullPathNameW: the current directory and
// drive, "..", "/" for "\"), then handed to every call in the extended
// form \\?\ (paths.h), so that no path is cut at 260 characters and no name
// in a game directory is taken for a device (NUL, CON). A game directory is
// kept as its resolved path.
//
// Input files are opened sharing reading and deletion, so that a run never
// keeps another program from replacing a file it reads, and are read with
// ReadFile at an offset: a read names its offset, so several threads may
// read one file at once. As on POSIX, a file of at most kWholeFileLimit
// bytes is read whole when it opens. A file to open or to read whole (the
// score history, the page) that another program holds, as a sync client
// or an editor may, is tried again for about two seconds, as a replacement
// is, and the wait announced after a second (file_system::tell_wait).
//
// The file system ignores case by itself: a name is first opened as it
// stands, so that whatever file Windows picks for it is the one read. Only
// when Windows finds nothing, as in a directory that tells case apart, is
// the directory listed (FindFirstFileExW) for the one entry that matches
// ignoring ASCII case.
#ifndef PLEXRANK_SYSTEM_WIN32_FILE_SYSTEM_H_
#define PLEXRANK_SYSTEM_WIN32_FILE_SYSTEM_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "system/file_system.h"
#include "system/win32_api.h"

namespace plexrank {

class win32_file_system final : public file_system {
 public:
  using file_system::file_system;

  std::string current_directory() override;
  bool paths_may_hold_quotes() const override { return false; }
  game_dir open_game_dir(std::string_view cwd, const std::string& argument) override;
  opened_file open_input(const game_dir& dir, std::string_view name) override;
  whole_file_result read_file(const game_dir& dir, std::string_view name, read_limit limit,
                              std::string* contents) override;
  write_result replace_file(const game_dir& dir, std::string_view name, std::string_view contents,
                            durability kind) override;
  lock_result lock_file(const game_dir& dir, std::string_view name, lock_use use) override;
  recovery_result recover_file(const game_dir& dir, std::string_view name) override;
};

// The path that every call takes for `name` in `dir`: resolved, in the
// extended form. Nothing when there is none: a name that is not UTF-8, or
// a game directory whose argument did not resolve.
std::optional<std::wstring> native_path(const game_dir& dir, std::string_view name);

// What a call that failed left: the status, and Windows' error code
// (GetLastError, 0 when none applies), whose words error_text gives.
struct write_outcome {
  write_status status = write_status::ok;
  unsigned long error = 0;
};

// replace_file's rules (win32_output_file.cc) for the file at `path`, a
// native_path; the write window is that of `calls`, and a file another
// program holds is waited for, announced by `wait_notice` (holder_wait).
write_outcome replace_file_at(const std::wstring& path, std::string_view contents,
                              durability kind = durability::plain,
                              system_calls& calls = native_system_calls(),
                              std::function<void()> wait_notice = {});

// Writes `bytes` at `at` onwards through `calls` (its write_at); false,
// with the error set, when a write fails or writes nothing.
bool write_all(HANDLE file, std::string_view bytes, std::uint64_t at, system_calls& calls);

// Writes `contents` into the existing file open for writing at `file`,
// whose path is `final_path` (links followed), in place: every byte from
// the start, then cut to the new length; a flushed file under a journal, as
// on POSIX (docs/design.md, "How a file is replaced"), through `calls`. A
// stop request waits until the write is done or undone (write_windows_held).
write_outcome write_in_place(unique_handle file, const std::wstring& final_path,
                             std::string_view contents, durability kind, system_calls& calls);

// recover_file for the file at `path`, a native_path (its outcomes:
// recovery_status in file_system.h), the journal looked for beside the file
// the path leads to. On failed, `*error` is Windows' code and the journal is
// kept for the next run; on kept, `*kept` is the journal's path, and
// `*error` the code that kept one done with from being removed (else 0).
recovery_status recover_file_at(const std::wstring& path, system_calls& calls, unsigned long* error,
                                std::wstring* kept);

// lock_file's rules (win32_file_lock.cc) for the file at `path`, a
// native_path.
lock_result lock_file_at(const std::wstring& path, lock_use use);

// The wait for a file that another program holds, one for each file
// tried: each try waits a little longer than the last, about two seconds
// in all. Once the pauses have added up to a second, `tell` is called,
// once, so that the wait is announced before it goes on.
class holder_wait {
 public:
  explicit holder_wait(std::function<void()> tell = {}) : tell_(std::move(tell)) {}

  // Waits before another try; false, without waiting, once the time is up.
  bool waited();

 private:
  int attempt_ = 0;
  unsigned long waited_ms_ = 0;
  std::function<void()> tell_;
};

// The path of the file an open handle is on, links and junctions followed,
// in the extended form; `otherwise` when Windows cannot tell.
std::wstring final_path_of(HANDLE h, const std::wstring& otherwise);

// Waits until no replacement is between naming its temporary and renaming
// it over the old file, and keeps any from getting there while the lock is
// held: what a request to stop the program (Ctrl+C, the console closed)
// does before the process ends.
std::unique_lock<std::mutex> write_windows_held();

}  // namespace plexrank

#endif  // PLEXRANK_SYSTEM_WIN32_FILE_SYSTEM_H_
