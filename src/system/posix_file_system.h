// The program's files on a POSIX system.
//
// The game directory is opened once and its files are opened, created and
// renamed relative to its descriptor, so no composed path ever has to fit
// the system's path length limit. Input files are opened without blocking,
// so that a FIFO at a name never hangs a run, and are read with pread:
// a read names its offset and moves no shared position, so several threads
// may read one file at once. A file of at most kWholeFileLimit bytes is
// read whole when it opens and served from memory, one read instead of one
// per section; a larger one is read as its readers ask, a batch at a time,
// so memory does not grow with the file.
#ifndef PLEXRANK_SYSTEM_POSIX_FILE_SYSTEM_H_
#define PLEXRANK_SYSTEM_POSIX_FILE_SYSTEM_H_

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "gamedata/random_access_file.h"
#include "system/file_system.h"
#include "system/posix_resolve.h"
#include "system/system_calls.h"
#include "system/unique_fd.h"

namespace plexrank {

class posix_file_system final : public file_system {
 public:
  using file_system::file_system;

  std::string current_directory() override;
  game_dir open_game_dir(std::string_view cwd, const std::string& argument) override;
  opened_file open_input(const game_dir& dir, std::string_view name) override;
  whole_file_result read_file(const game_dir& dir, std::string_view name, read_limit limit,
                              std::string* contents) override;
  write_result replace_file(const game_dir& dir, std::string_view name, std::string_view contents,
                            durability kind) override;
  lock_result lock_file(const game_dir& dir, std::string_view name, lock_use use) override;
  recovery_result recover_file(const game_dir& dir, std::string_view name) override;
};

// A regular file read with the read_at of `calls` (pread); its size is
// taken once, when it opens.
class descriptor_file final : public random_access_file {
 public:
  descriptor_file(unique_fd fd, std::int64_t size, system_calls& calls)
      : fd_(std::move(fd)), size_(size), calls_(&calls) {}

  std::int64_t size() const override { return size_; }
  read_result read_at(std::int64_t offset, std::span<std::uint8_t> out) const override;

 private:
  unique_fd fd_;
  std::int64_t size_;
  system_calls* calls_;
};

// Serves the regular file behind `fd` as described above, or returns
// nullptr when it is not a regular file.
std::unique_ptr<random_access_file> open_descriptor(unique_fd fd,
                                                    system_calls& calls = native_system_calls());

// replace_file (posix_output_file.cc) for `name` relative to the
// directory descriptor `dir` (AT_FDCWD for the current directory). On a
// failure errno holds the error of the call that failed, for the message;
// where none failed (something other than a regular file stands at the
// name), errno is left as it was, and replace_file, which clears it first,
// then tells what stands there. The cleanup on the way out (closing and
// removing the temporary) must not change it. Where the rule for shared
// directories refuses the name (posix_resolve.h), `*refused` says what it
// refused. Its writes, renames and flushes are those of `calls`. A file
// it made that the system refuses to remove (a temporary, a journal) is
// noted in `*left` (note_left, posix_in_place.h), and the write is not ok.
write_status replace_file_at(int dir, std::string_view name, std::string_view contents,
                             durability kind = durability::plain,
                             system_calls& calls = native_system_calls(),
                             shared_refusal* refused = nullptr, std::string* left = nullptr);

// lock_file's rules (posix_file_lock.cc) for `name` relative to `dir`; it
// opens and removes files through `calls`.
lock_result lock_file_at(int dir, std::string_view name, lock_use use,
                         system_calls& calls = native_system_calls());

// flock(fd, how), tried again when a signal interrupts it.
bool flock_file(int fd, int how);

}  // namespace plexrank

#endif  // PLEXRANK_SYSTEM_POSIX_FILE_SYSTEM_H_
