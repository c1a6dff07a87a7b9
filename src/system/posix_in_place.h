// Writing a file in place, through its own descriptor, and finishing such
// a write that a run did not.
//
// In place, a file is written as a plain write writes it: every byte from
// the start, then cut to the new length. That is not atomic: stopped part
// way, the file holds part of each. A flushed file (the score history) is
// therefore written under a rollback journal, so that its old contents can
// always be had back:
//
//   1. NAME.plexrank-journal (a name too long for that is cut, and a hash
//      of the whole name set before the mark, journal_format.h) is created
//      beside the file, exclusively, with the file's permission bits, owner
//      and group where the creator may give them (root may: so that the
//      file's owner can finish a write that root's run left), and receives
//      a header, the file's old contents and its new ones; it is flushed
//      (fdatasync), and its name after it: its directory (fsync), or where
//      the directory cannot be opened for reading (mode 0333) the whole
//      file system (syncfs). Where neither can be flushed the journal is
//      refused, since a power cut could then leave the file torn and no
//      journal to undo it;
//   2. the file is written, cut to length and flushed;
//   3. the journal is removed.
//
// Where no journal can be made (the directory refuses new files, the disk
// has no room for it, something stands at its name: a journal of a write
// not yet finished, or another user's link or FIFO, which is never
// followed), the file is not written: unprotected, the file untouched. A
// write that fails part way (a full disk, a file-size limit) puts the old
// contents back at once and then removes the journal; the result is
// cannot_write. Memory that runs out while the journal is made leaves none.
//
// The header (journal_format.h) holds the lengths and hashes of the old
// contents and of the new ones, the file's identity (device, inode number,
// birth time where statx gives one) and a hash of its own, so that a
// journal cut short (the run stopped while writing it, before the file was
// touched) is told from a complete one.
//
// A journal is used only on the file it was made for, and only while that
// file is in a state the journal's write, or a power cut in it, can leave:
// the same inode and birth time (a file that took a freed inode number
// was born later), a length from the shorter contents' to the longer's, and
// each byte of it the old contents' or the new ones' at its place, or zero
// (blocks whose data never reached the disk; the history holds no zero). The file may have been
// written since: through a name that does not find the journal (a hard link in another directory),
// or emptied or cut by hand; such a file is kept as it is (outdated), the journal removed, and so
// is a file that replaced the journal's at the name. Where the device number changed (a restart can
// renumber devices) and the file system gives no birth time, the inode number does not tell the
// file, and a journal of a later version cannot be read: both are kept as they are (kept), and the
// run stops and says what to do. Holding the new contents whole, the file is kept (finished); else
// it is torn, and the old contents are written back (restored).
//
// The journal stands beside the file that the name resolves to (symbolic
// links followed), so every name that reaches the file through links finds
// it; a hard link in another directory does not. Anything at its name but
// a regular file (a link, a FIFO) is not a journal, and is neither followed
// nor touched. In a shared directory (posix_resolve.h) a journal of
// another user's is not the program's own: never used, and, standing where
// the journal would go, it keeps the file from being written in place. A
// journal that an earlier release left at the cut name two long names
// shared is used only on the file it names, and left for it otherwise.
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
// system. (A journal's name is flushed by stricter rules, above.)
bool directory_flushed(int dir, system_calls& calls);

// Notes in `*left`, when not null, the file `name` that a write made and
// the system refused to remove (errno): its name and the error, after any
// noted before. errno is left as it was.
void note_left(std::string* left, const std::string& name);

// Writes `contents` into the existing file open for writing at `file`,
// which `t` resolved (its directory and name, its status), by the rules
// above; with durability::plain, plainly and unflushed. A journal the
// system refuses to remove is noted in `*left` (note_left) and fails the
// write: complete or put back, the next run removes it.
write_status write_in_place(unique_fd file, const resolved_path& t, std::string_view contents,
                            durability kind, system_calls& calls, std::string* left = nullptr);

// recover_file's rules for `name` relative to `dir`: a journal cut short is
// removed (the file was never touched); one that is not the file's (see
// above) is removed, the file kept (outdated); one that may not be is kept
// with the file, `*kept` saying which and why (kept); where the file holds the new
// contents whole, the journal is removed (finished); otherwise the old
// contents are written back, cut to length and flushed, then the journal
// is removed (restored). Stop signals are held throughout, and a recovery
// stopped part way is done again by the next. On failed, errno is set.
// A journal that recover_file_at kept because it cannot tell whether it is
// the file's: its name beside the file, and why.
struct kept_journal {
  std::string name;
  const char* why = "";
};

recovery_status recover_file_at(int dir, std::string_view name,
                                system_calls& calls = native_system_calls(),
                                kept_journal* kept = nullptr);

}  // namespace plexrank

#endif  // PLEXRANK_SYSTEM_POSIX_IN_PLACE_H_
