// Writing a file in place, through its own descriptor, as a plain write
// writes it: every byte from the start, then cut to the new length. A
// flushed file is written so only under a rollback journal beside it,
// made and on the disk with its name before the file is touched and
// removed once the file is written and flushed; recover_file_at finishes
// such a write that a run did not. The rules, and which journal is the
// file's: docs/design.md, "How a file is replaced"; the journal itself:
// posix_journal.h; its bytes: journal_format.h.
#ifndef PLEXRANK_SYSTEM_POSIX_IN_PLACE_H_
#define PLEXRANK_SYSTEM_POSIX_IN_PLACE_H_

#include <sys/types.h>

#include <string>
#include <string_view>

#include "system/file_system.h"
#include "system/posix_resolve.h"
#include "system/system_calls.h"
#include "system/unique_fd.h"

namespace plexrank {

// Each call below writes and flushes through `calls` (system_calls.h).

// Writes `bytes` at `at` onwards, tried again where a signal interrupts a
// write; false with errno set when a write fails or writes nothing.
bool write_all(int fd, std::string_view bytes, off_t at, system_calls& calls);

// Flushes the directory `dir` (fsync), so that the names made or changed
// in it reach the disk; true where it cannot be opened for reading or its
// file system flushes no directory, which then leaves that to the file
// system. (A journal's name is flushed by stricter rules: docs/design.md.)
bool directory_flushed(int dir, system_calls& calls);

// Notes in `*left`, when not null, the file `name` that a write made and
// the system refused to remove (errno): its name and the error, after any
// noted before. errno is left as it was.
void note_left(std::string* left, const std::string& name);

// Writes `contents` into the existing file open for writing at `file`,
// which `t` resolved (its directory and name, its status), under a journal;
// with durability::plain, plainly and unflushed. A journal the
// system refuses to remove is noted in `*left` (note_left) and fails the
// write: complete or put back, the next run removes it.
write_status write_in_place(unique_fd file, const resolved_path& t, std::string_view contents,
                            durability kind, system_calls& calls, std::string* left = nullptr);

// recover_file for `name` relative to `dir` (its outcomes: recovery_status
// in file_system.h), stop signals held throughout; a recovery stopped part
// way is done again by the next. `*kept` names a journal kept, and why; on
// failed, errno is set.
// A journal that recover_file_at kept: its name beside the file, and why it
// may not be the file's, or the error that kept one no longer needed from
// being removed.
struct kept_journal {
  std::string name;
  const char* why = "";
  int error = 0;
};

recovery_status recover_file_at(int dir, std::string_view name,
                                system_calls& calls = native_system_calls(),
                                kept_journal* kept = nullptr);

}  // namespace plexrank

#endif  // PLEXRANK_SYSTEM_POSIX_IN_PLACE_H_
