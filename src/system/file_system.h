// Everything a run asks of the operating system's files, behind one
// interface, so that the run's logic never names a system call. Its
// implementations (POSIX, Windows, files in memory), and what a port to
// another system adds: docs/design.md, "The operating system".
//
// Files are named relative to a game_dir: the current directory, or a game
// directory opened once from the command line's argument. A name may hold
// the separator and so reach another directory. Messages name a file by
// dir.path_of(name), the directory's prefix and the name.
//
// Input files are found as the game's files travel: a name that is not in
// its directory exactly is taken from the one entry that matches it
// ignoring ASCII case (PLAYER1.RST, HULLSPEC.DAT); none, or several such
// entries, mean the file is missing. Only regular files open.
//
// Calls may come from several threads at once only where a member says so.
#ifndef PLEXRANK_SYSTEM_FILE_SYSTEM_H_
#define PLEXRANK_SYSTEM_FILE_SYSTEM_H_

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "gamedata/random_access_file.h"
#include "system/system_calls.h"

namespace plexrank {

// What a file system keeps of a directory it opened (a descriptor, say);
// each implementation knows its own kind.
class directory_handle {
 public:
  virtual ~directory_handle() = default;
};

// A directory that files are named in, and the prefix that names them in
// messages. The default one is the current directory, with an empty prefix.
// A directory that did not open is still a game_dir: every file in it is
// then missing, and none can be created; its reason says why.
class game_dir {
 public:
  game_dir() = default;
  game_dir(std::string prefix, std::shared_ptr<const directory_handle> handle,
           std::string reason = {})
      : prefix_(std::move(prefix)), handle_(std::move(handle)), reason_(std::move(reason)) {}

  const std::string& prefix() const { return prefix_; }
  std::string path_of(std::string_view file) const { return prefix_ + std::string(file); }
  // Null for the current directory and for directories known only by name.
  const directory_handle* handle() const { return handle_.get(); }
  // Why the directory did not open, in the system's words ("No such file
  // or directory", "Not a directory"); empty when it opened.
  const std::string& reason() const { return reason_; }

 private:
  std::string prefix_;
  std::shared_ptr<const directory_handle> handle_;
  std::string reason_;
};

// An input file of at most this many bytes is read whole when it opens and
// served from memory, one read instead of one per section; a larger one is
// read as its readers ask, so memory does not grow with the file. Every
// file system serves its files so.
constexpr std::int64_t kWholeFileLimit = 64 * 1024;

enum class open_status {
  ok,
  missing,     // no regular file that can be opened stands at the name
  no_handles,  // the process or the system has no file handle left: a try
               // after another file has closed may succeed
};

struct opened_file {
  std::unique_ptr<random_access_file> file;  // set exactly when ok
  open_status status = open_status::missing;
  // Why it did not open, in the system's words; empty when it opened, and
  // when nothing stands at the name.
  std::string reason = {};
};

enum class whole_file_status {
  ok,
  missing,      // nothing stands at the name
  cannot_read,  // something does, but it is not a regular file that reads whole
  refused,      // it is not the program's own to read: another user's link or
                // file in a shared directory (posix_resolve.h)
  too_large,    // a regular file of more bytes than the read's limit: none
                // read, the contents left empty
};

// How much of a file a read takes: at most `bytes`, so that no file's size
// sets the memory a run takes. A larger file is, with `cut`, read up to the
// limit (a look at how it starts), and otherwise not read at all.
struct read_limit {
  std::size_t bytes = 0;
  bool cut = false;
};

enum class write_status {
  ok,
  cannot_create,  // no directory, no regular file at the name, or write-protected
  cannot_write,   // a write, the close, the truncation or the rename failed
  unprotected,    // a flushed file that must be written in place, where no
                  // journal to undo a stopped write can be kept: untouched
};

// How much a replaced file must survive. A flushed file's new contents
// reach the disk before it takes the name, and the name after, so that a
// power cut leaves the old file or the new one, never an empty one: for the
// score history, which nothing can make again. Where it must be written in
// place, what brings the old contents back is on the disk first, and
// recover_file undoes a write that was stopped part way.
enum class durability { plain, flushed };

// A failure carries its reason for the messages that name the file, in the
// system's words, as every failure this layer reports does (a read of an
// input file, a lock): its error text ("Permission denied"), or where no
// call failed, what stands in the way ("Is a directory", "not a regular
// file"). The layers above compose messages and never word a system's
// failure themselves. The reason is empty exactly when the status is ok
// (or, for a read, too_large); a missing file's says that nothing is there.
struct whole_file_result {
  whole_file_status status = whole_file_status::ok;
  std::string reason;
};

struct write_result {
  write_status status = write_status::ok;
  std::string reason;
};

// For the implementations of read_file: the capacity to read a file of
// `size` bytes into, room for it, a sixteenth and a turn more, so that
// merging a turn into a history, or rewriting its LF line ends as CRLF,
// never moves it (capacity never written costs no memory); and the result
// of a read that took `contents`, held to `limit`.
inline std::size_t read_room(std::uint64_t size) {
  return static_cast<std::size_t>(size + size / 16 + 65536);
}
inline whole_file_result read_within(read_limit limit, std::string* contents) {
  if (contents->size() <= limit.bytes) return {};
  if (limit.cut) {
    contents->resize(limit.bytes);
    return {};
  }
  contents->clear();
  return {whole_file_status::too_large, {}};
}

// The read of a file of `size` bytes (as its status gives it) into
// `contents` within `limit`, as every read_file makes it: one that the
// limit refuses is not read at all; otherwise `next(buffer, want)` is
// asked for the file's next bytes, at most `want` of them, until it gives
// none (the end) or the limit is passed. Each time it asks up to one byte
// past the limit, which tells a file that grew meanwhile. `next` returns
// how many bytes it gave, or a negative count when the read failed, and
// the result is then `failed()`. A file that ends before `size` is asked
// once more, and where it still gives nothing it has grown shorter while
// it was read: cannot_read, since what was read is not the file.
template <typename Next, typename Failed>
whole_file_result read_limited(read_limit limit, std::uint64_t size, std::string* contents,
                               Next&& next, Failed&& failed) {
  contents->clear();
  if (size > limit.bytes && !limit.cut) return {whole_file_status::too_large, {}};
  const std::uint64_t expected = std::min<std::uint64_t>(size, limit.bytes);
  contents->reserve(read_room(expected));
  char buffer[65536];
  for (bool ended_early = false;;) {
    const std::size_t left = limit.bytes - contents->size();
    const auto n = next(buffer, left < sizeof buffer ? left + 1 : sizeof buffer);
    if (n < 0) return failed();
    contents->append(buffer, static_cast<std::size_t>(n));
    if (n == 0 && contents->size() < expected) {
      if (std::exchange(ended_early, true)) {
        contents->clear();
        return {whole_file_status::cannot_read,
                "the file grew shorter while it was read, so it is left as it is"};
      }
      continue;
    }
    ended_early = false;
    if (n == 0 || contents->size() > limit.bytes) return read_within(limit, contents);
  }
}

// What recover_file found of a flushed in-place write that a run did not
// finish (killed, a power cut).
enum class recovery_status {
  none,      // no such write: the file is as its last write left it
  restored,  // one, undone: the file holds the contents it had before it
  finished,  // one whose new contents had all reached the file: kept
  outdated,  // one that the file has been written past since (through
             // another name, or replaced): the file is kept as it is
  kept,      // one that may not be the file's, or one done with that cannot
             // be removed (see `reason`, which says what to do): the
             // record kept as it is, the file as this left it
  failed,    // one that cannot be undone (see `reason`): the file may be torn
};

struct recovery_result {
  recovery_status status = recovery_status::none;
  std::string reason = {};  // failed: the system's error text; kept: why, and what to do
};

// Held until it is destroyed, or released.
class held_lock {
 public:
  virtual ~held_lock() = default;
  // Lets it go now. An empty file the lock made, where nothing was written
  // to it, is removed; where the system refuses that, the error, else
  // empty.
  virtual std::string release() { return {}; }
};

// What one who reads a file (shared) or replaces it (exclusive) asks of
// others doing the same.
enum class lock_use { read, update };

enum class lock_status {
  locked,   // `lock` is held
  busy,     // another holds a lock that this one must wait for: try again
  nothing,  // no file to lock stands there, and none is created: nothing
            // can read it, or an update could not write it either
  failed,   // the file is there, but no lock can be had: see `reason`
};

struct lock_result {
  lock_status status = lock_status::failed;
  // Set when locked; when failed, it may hold the empty file the lock
  // made, for its release to remove.
  std::unique_ptr<held_lock> lock;
  std::string reason = {};  // failed: the system's words for why
};

class file_system {
 public:
  explicit file_system(system_calls& calls = native_system_calls()) : calls_(&calls) {}
  virtual ~file_system() = default;

  // The calls on the system that this file system makes, and that the run
  // asks of it beyond files (system_calls.h): the system's own, unless a
  // test gave it others.
  system_calls& calls() const { return *calls_; }

  // The current directory, absolute; empty when it cannot be determined.
  virtual std::string current_directory() = 0;

  // Whether a path may hold a '"'. One that no path can hold is a slip of
  // the command line (Windows' C runtime reads "game one\" as a quote and
  // takes the arguments after it into this one).
  virtual bool paths_may_hold_quotes() const { return true; }

  // Opens the directory that `argument` names, relative to the current
  // directory `cwd` or absolute. Its prefix is the directory's absolute
  // path and a closing separator, composed by the system's rule.
  virtual game_dir open_game_dir(std::string_view cwd, const std::string& argument) = 0;

  // Opens an input file for reading. Safe to call from several threads;
  // the file returned may be read from several at once.
  virtual opened_file open_input(const game_dir& dir, std::string_view name) = 0;

  // Reads a text file whole, within `limit`. A file that is there but
  // cannot be read must never be taken for a missing one: the score
  // history that it may be would then be replaced as if it were empty. Nor
  // may a file that another user planted in a shared directory be read as
  // the program's own.
  virtual whole_file_result read_file(const game_dir& dir, std::string_view name, read_limit limit,
                                      std::string* contents) = 0;

  // Replaces a file with `contents` whole, as a plain open for writing
  // would have left it; every file the program writes goes through here.
  // Every implementation promises:
  //  - the file the name leads to gets the contents (a link is followed);
  //  - a file the user may not write, a missing directory, or anything but
  //    a regular file at the name: cannot_create, nothing touched;
  //  - never half-written: a failure (cannot_write) leaves the old file
  //    byte-identical, unless taking the name would change what others see
  //    (another hard link, say): the file is then written in place as a
  //    plain write would (torn by a failure), a flushed one only under a
  //    journal that recover_file undoes, else not at all (unprotected);
  //  - nothing left behind: a failed write removes what it made, where the
  //    system lets it; a stop by the user leaves the old file or the new
  //    one (but for a plain file Windows writes in place); a kill may also
  //    leave a temporary, or tear a file written in place;
  //  - flushed (durability::flushed): the contents reach the disk before
  //    the name, and the name after, where the system can order them so.
  // How each system keeps them: docs/design.md, "How a file is replaced".
  virtual write_result replace_file(const game_dir& dir, std::string_view name,
                                    std::string_view contents, durability kind) = 0;

  // A lock on the file that `name` resolves to, whatever name reaches it,
  // held until the handle is destroyed, so that runs reading and replacing
  // one score history take turns. Held, the name still leads to the locked
  // file. An update of a file that is not there yet locks it all the same
  // (the rules are the implementation's, in posix_file_lock.cc and
  // win32_file_lock.cc). A lock another holds is busy, and the caller
  // decides how long to try again.
  virtual lock_result lock_file(const game_dir& dir, std::string_view name, lock_use use) = 0;

  // The clock that a wait for a lock is measured by, and a pause in it:
  // the system's, here; a file system whose locks are simulated may let
  // its time pass without waiting.
  virtual std::chrono::steady_clock::time_point now() { return std::chrono::steady_clock::now(); }
  virtual void pause(std::chrono::milliseconds how_long) { std::this_thread::sleep_for(how_long); }

  // Who is told that a file another program holds open is being waited
  // for: a system that waits a while for such a file (Windows, where a
  // file held open without sharing cannot be read or replaced) calls it
  // once, with the file's name as messages give it, when the wait has
  // lasted a second, then waits on to its bound. The caller words the
  // notice; unset, nobody is told. Set by one run at a time, from the
  // thread that reads and replaces its files whole.
  void tell_waits_to(std::function<void(const std::string& path)> listener) {
    wait_listener_ = std::move(listener);
  }
  void tell_wait(const std::string& path) const {
    if (wait_listener_) wait_listener_(path);
  }

  // Finishes a flushed in-place write of `name` that a run did not: the
  // file then holds its old contents or its new ones whole. Only the file
  // that write was made on is touched, and only while it is as that write,
  // or a power cut in it, can have left it (each byte its old contents' or
  // its new ones', or zero where neither reached the disk): a file written
  // since through a name that does not lead to the unfinished write's
  // record (a hard link elsewhere), emptied, or replaced, is kept
  // (outdated); where it cannot tell, the file and the record are kept
  // (kept). Called
  // with the file's lock held, before it is read. A file system that never leaves
  // one (its writes are atomic, or kept in memory) has nothing to do.
  virtual recovery_result recover_file(const game_dir& /*dir*/, std::string_view /*name*/) {
    return {};
  }

 private:
  system_calls* calls_;
  std::function<void(const std::string&)> wait_listener_;
};

}  // namespace plexrank

#endif  // PLEXRANK_SYSTEM_FILE_SYSTEM_H_
