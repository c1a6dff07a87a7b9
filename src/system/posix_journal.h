// The rollback journal of one flushed in-place write (posix_in_place.h), as
// a file beside the one written: made before the file is touched, found
// again by the next run, compared with the file, its old contents put back,
// and removed. When each step is taken, and why: docs/design.md, "How a
// file is replaced"; the journal's bytes: journal_format.h.
#ifndef PLEXRANK_SYSTEM_POSIX_JOURNAL_H_
#define PLEXRANK_SYSTEM_POSIX_JOURNAL_H_

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "system/journal_format.h"
#include "system/posix_resolve.h"
#include "system/system_calls.h"
#include "system/unique_fd.h"

namespace plexrank {

// The journal of one in-place write of the file `t` resolved: made before
// the file is touched, and removed once the write is done or undone. It
// holds, after its header, the file's old contents and then its new ones.
// Every call reads, writes and flushes through `calls` (system_calls.h).
class journal {
 public:
  // The journal at `name` beside the file `t` resolved.
  // One it cannot remove is noted in `*left` (note_left), when not null.
  journal(const resolved_path& t, std::string name, system_calls& calls,
          std::string* left = nullptr);
  journal(const journal&) = delete;
  journal& operator=(const journal&) = delete;

  // Makes it: the old contents of `file` (open for writing at `t`) and the
  // new `contents`, on the disk with its name. False, with errno set and
  // nothing left, when it cannot; nothing is left either when an exception
  // (memory that runs out) passes through.
  bool create(const resolved_path& t, int file, std::string_view contents);

  enum class found {
    none,        // no journal: nothing there, or nothing this program made
    whole,       // a whole journal, whose header is read
    later,       // a journal of a later version of the program: kept
    unreadable,  // one that cannot be read: errno set
  };

  // Opens a journal a run left. Anything but a regular file of the
  // program's own at the name (a link, a FIFO, another user's file in a
  // shared directory) is none of its, and is neither followed nor touched.
  // One that is not whole (its run stopped before it touched the file) is
  // removed where `removable`, and counts as none.
  found open(bool removable);

  // How the file open at `file` stands to the write this journal was made
  // for (journal_format.h); failed, with errno set, when it cannot be read.
  enum class stands { written, torn, later, other, unknown, failed };
  stands compare(int file);

  // Puts the old contents back into `file`, cut to length and flushed.
  bool restore(int file);

  // False, with errno set, when its name stays.
  bool remove();

  const std::string& name() const { return name_; }

 private:
  off_t old_at() const { return static_cast<off_t>(journal_format::header_size(header_)); }
  off_t new_at() const { return old_at() + static_cast<off_t>(header_.old_size); }

  // Fills the journal just made from the file open at `old` (of status
  // `st`) and `contents`, and flushes it.
  bool filled(int old, const struct stat& st, std::string_view contents);

  // Whether the journal's `size` bytes from `at` have the hash `hash`.
  bool hashes_to(off_t at, std::uint64_t size, std::uint64_t hash);

  int dir_;
  std::string name_;
  unique_fd fd_;
  std::string buffer_;  // the pieces read pass through it: had before the journal is made
  system_calls& calls_;
  std::string* left_;
  journal_format::header header_;
};

}  // namespace plexrank

#endif  // PLEXRANK_SYSTEM_POSIX_JOURNAL_H_
