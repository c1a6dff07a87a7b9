// replace_file on a POSIX system. replace_file_at writes `name`, relative
// to the directory descriptor `dir`; `name` may hold slashes, and nothing
// is composed into one long path, so a deep directory works. The contents
// go to a temporary beside the file the name leads to, renamed over it once
// complete, or are written in place (posix_in_place.h) where a rename would
// change what others see. How it keeps replace_file's promises, and what
// more it keeps (owner, mode, extended attributes, signals held back, the
// temporaries a killed run left removed): docs/design.md, "How a file is
// replaced".
#include "system/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <memory>
#include <string>
#include <utility>

#include "system/linux_unnamed_file.h"
#include "system/posix_extended_attributes.h"
#include "system/posix_features.h"
#include "system/posix_in_place.h"
#include "system/posix_resolve.h"
#include "system/posix_signals.h"
#include "system/system_calls.h"
#include "system/unique_fd.h"

namespace plexrank {

namespace {

bool flushed(int fd, durability kind, system_calls& calls) {
  return kind == durability::plain || calls.flush_file(fd) == 0;
}

// Gives the new file the old one's owner, group, permission bits and
// extended attributes, calling on the file system only for what differs.
// False when it cannot. The attributes come last: a POSIX ACL sets the
// group bits of the mode to its mask, which a mode set after it would undo.
bool take_attributes(int fd, int old_fd, const struct stat& old) {
  struct stat now;
  if (fstat(fd, &now) != 0) return false;
  if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) &&
      fchown(fd, old.st_uid, old.st_gid) != 0) {
    return false;
  }
  const mode_t mode = old.st_mode & 0777;
  if ((now.st_mode & 07777) != mode && fchmod(fd, mode) != 0) return false;
  return copy_extended_attributes(old_fd, fd);
}

// The errors of a rename that mean the name cannot be replaced though the
// file at it can be written: a file bind-mounted on its own (EBUSY), one
// that another mount or the directory's rules keep where it is.
bool renaming_refused(int error) {
  return error == EBUSY || error == EXDEV || error == EPERM || error == EACCES;
}

constexpr std::string_view kTemporaryMark = ".plexrank-";
// The names a temporary of a target may take, NAME.plexrank-0 to -7: few,
// so that a later run can try each, and enough for as many writers of one
// file at once as anyone runs.
constexpr int kTemporaryNames = 8;
// Versions before these names gave a temporary six random letters.
constexpr std::size_t kOldTemporaryLetters = 6;
constexpr std::string_view kOldLetters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// A directory no larger than this is listed in a read or two.
constexpr off_t kSmallDirectory = 32 * 1024;

// What every temporary of `target` is named from: the target's name, cut so
// that the suffix never makes a name longer than a name may be (cut for an
// older version's six letters, so that its leftovers' names still match),
// and a mark no other file is likely to carry.
std::string temporary_stem(const std::string& target) {
  constexpr std::size_t kSuffix = kTemporaryMark.size() + kOldTemporaryLetters;
  return target.substr(0, std::min<std::size_t>(target.size(), NAME_MAX - kSuffix)) +
         std::string(kTemporaryMark);
}

std::string temporary_name(const std::string& target, int number) {
  return temporary_stem(target) + static_cast<char>('0' + number);
}

// True for a name `stem` plus one of the temporaries' numbers, or plus the
// six letters of an older version's temporary.
bool is_temporary_of(std::string_view entry, const std::string& stem) {
  if (!entry.starts_with(stem)) return false;
  const std::string_view suffix = entry.substr(stem.size());
  if (suffix.size() == 1) return suffix[0] >= '0' && suffix[0] < '0' + kTemporaryNames;
  return suffix.size() == kOldTemporaryLetters &&
         suffix.find_first_not_of(kOldLetters) == std::string_view::npos;
}

// Whether the entry `name` in `dir` is the file open at `fd`.
bool named_at(int dir, const std::string& name, int fd) {
  struct stat at, open;
  return fstatat(dir, name.c_str(), &at, AT_SYMLINK_NOFOLLOW) == 0 && fstat(fd, &open) == 0 &&
         same_file(at, open);
}

// Removes the temporary `name` in `dir` when a killed run left it: when its
// lock can be taken, since every live writer holds its own's.
void remove_if_stale(int dir, const std::string& name) {
  const unique_fd fd(openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat st;
  if (fd && fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) &&
      flock_file(fd.get(), LOCK_EX | LOCK_NB) && named_at(dir, name, fd.get())) {
    unlinkat(dir, name.c_str(), 0);
  }
}

// Removes the temporaries of `target` in `dir` that a killed run left. A
// small directory is listed, which takes a read or two and finds an older
// version's leftovers too. A larger one, or one that cannot be listed, has
// each name a temporary can take tried instead, so that a crowded directory
// costs no more than an empty one; an older version's leftovers stay there.
void remove_stale_temporaries(int dir, const std::string& target) {
  struct stat st;
  unique_fd list_fd;
  if (fstatat(dir, ".", &st, 0) == 0 && st.st_size <= kSmallDirectory) {
    list_fd = unique_fd(openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  }
  const std::unique_ptr<DIR, int (*)(DIR*)> list(list_fd ? fdopendir(list_fd.get()) : nullptr,
                                                 closedir);
  if (!list) {
    for (int i = 0; i < kTemporaryNames; ++i) remove_if_stale(dir, temporary_name(target, i));
    return;
  }
  list_fd.release();  // closedir closes it
  const std::string stem = temporary_stem(target);
  while (const dirent* entry = readdir(list.get())) {
    if (is_temporary_of(entry->d_name, stem)) remove_if_stale(dir, entry->d_name);
  }
}

// The new contents until they are renamed over the target. Unnamed while
// being written where the system allows; whatever name it was given is
// removed again unless the rename happened. Locked from its creation to
// its rename or removal, through a descriptor of its own that outlives the
// close of the written one.
class temporary {
 public:
  // One it cannot remove is noted in `*left` (note_left), when not null.
  temporary(int dir, std::string target, system_calls& calls, std::string* left)
      : dir_(dir), target_(std::move(target)), calls_(calls), left_(left) {}
  ~temporary() { discard(); }
  temporary(const temporary&) = delete;
  temporary& operator=(const temporary&) = delete;

  // False, with errno set, when the directory refuses a new file. Created
  // with `mode` (less the umask).
  bool create(mode_t mode = 0600) {
    if (calls_.unnamed_temporaries()) fd_ = create_unnamed_file(dir_, mode);
    if (fd_) return lock();
    for (int i = 0; i < kTemporaryNames; ++i) {
      std::string name = temporary_name(target_, i);
      fd_ = unique_fd(calls_.open_at(dir_, name.c_str(),
                                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
      if (!fd_ && errno != EEXIST) return false;
      if (!fd_) continue;
      if (!lock()) return false;
      // Another run may have taken it for a stale one before the lock.
      if (named_at(dir_, name, fd_.get())) {
        name_ = std::move(name);
        return true;
      }
      fd_.reset();
      lock_.reset();
    }
    errno = EEXIST;
    return false;
  }

  int fd() const { return fd_.get(); }

  // Gives a complete unnamed file its name, then closes it.
  bool name_and_close() {
    for (int i = 0; name_.empty() && i < kTemporaryNames; ++i) {
      std::string name = temporary_name(target_, i);
      if (name_unnamed_file(fd_.get(), dir_, name.c_str())) {
        name_ = std::move(name);
      } else if (errno != EEXIST) {
        return false;
      }
    }
    return !name_.empty() && fd_.close();
  }

  bool rename_over_target() {
    if (calls_.rename_at(dir_, name_.c_str(), dir_, target_.c_str()) != 0) return false;
    name_.clear();
    lock_.reset();
    return true;
  }

  // Removes it; false, with errno set, when its name stays (the next run
  // that finds it unlocked removes it).
  bool removed() {
    fd_.reset();
    const bool gone = name_.empty() || calls_.remove_at(dir_, name_.c_str(), 0) == 0;
    if (!gone) note_left(left_, name_);
    name_.clear();
    lock_.reset();  // unlocked only once the name is gone
    return gone;
  }

  // Removes it on the way out of a write, leaving errno as the failure set it.
  void discard() {
    const int error = errno;
    static_cast<void>(removed());
    errno = error;
  }

 private:
  bool lock() {
    lock_ = unique_fd(fcntl(fd_.get(), F_DUPFD_CLOEXEC, 0));
    return lock_ && flock_file(lock_.get(), LOCK_EX);
  }

  int dir_;
  std::string target_;
  system_calls& calls_;
  std::string* left_;
  unique_fd fd_;
  unique_fd lock_;    // shares fd_'s open file, so holds the same lock
  std::string name_;  // empty while unnamed
};

// Gives the temporary of a new file, open at `fd`, the mode and attributes
// that a plain create gives one. They are learnt from an empty file made as
// a plain create makes it, since the umask cannot be read without setting
// it for every thread, and a default ACL replaces it.
bool take_new_file_attributes(int dir, const std::string& target, int fd, system_calls& calls,
                              std::string* left) {
  temporary plain(dir, target, calls, left);
  struct stat st;
  return plain.create(0666) && fstat(plain.fd(), &st) == 0 && take_attributes(fd, plain.fd(), st) &&
         plain.removed();
}

// Opens the existing file at `t` for writing; false when a plain write
// would be refused or it is no regular file.
bool open_old(resolved_path* t, unique_fd* old, system_calls& calls) {
  if (!S_ISREG(t->st.st_mode)) return false;
  // Opening the old file for writing asks exactly what a plain write asks.
  *old = unique_fd(
      calls.open_at(t->dir, t->name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0));
  return *old && fstat(old->get(), &t->st) == 0 && S_ISREG(t->st.st_mode);
}

}  // namespace

write_status replace_file_at(int dir, std::string_view name, std::string_view contents,
                             durability kind, system_calls& calls, shared_refusal* refused,
                             std::string* left) {
  const file_size_signal_ignored file_size_signal;
  resolved_path t;
  unique_fd old;
  if (!resolve(dir, name, &t) || (t.exists && !open_old(&t, &old, calls))) {
    if (refused != nullptr) *refused = t.refused;
    return write_status::cannot_create;
  }
  const stop_signals_held stop_signals;
  if (old && t.st.st_nlink > 1) {
    return write_in_place(std::move(old), t, contents, kind, calls, left);
  }
  remove_stale_temporaries(t.dir, t.name);

  temporary temp(t.dir, t.name, calls, left);
  if (!temp.create()) {
    if (old && (errno == EACCES || errno == EPERM)) {
      return write_in_place(std::move(old), t, contents, kind, calls, left);
    }
    return write_status::cannot_create;
  }
  if (!write_all(temp.fd(), contents, 0, calls)) return write_status::cannot_write;
  // A temporary the system refuses to remove fails the write, which leaves
  // the old file as it was, rather than be left beside a new one.
  if (old && !take_attributes(temp.fd(), old.get(), t.st)) {
    if (!temp.removed()) return write_status::cannot_write;
    return write_in_place(std::move(old), t, contents, kind, calls, left);
  }
  if ((!old && !take_new_file_attributes(t.dir, t.name, temp.fd(), calls, left)) ||
      !flushed(temp.fd(), kind, calls) || !temp.name_and_close()) {
    return write_status::cannot_write;
  }
  calls.in_write_window();
  if (!temp.rename_over_target()) {
    if (!old || !renaming_refused(errno)) return write_status::cannot_write;
    if (!temp.removed()) return write_status::cannot_write;
    return write_in_place(std::move(old), t, contents, kind, calls, left);
  }
  return kind == durability::plain || directory_flushed(t.dir, calls) ? write_status::ok
                                                                      : write_status::cannot_write;
}

}  // namespace plexrank
