// Every file the program writes, on a POSIX system: replaced whole, the way
// a plain open-for-writing would have left it, and never half-written.
//
// replace_file_at(dir, name, contents) writes `name`, relative to the
// directory descriptor `dir` (AT_FDCWD for the current directory); `name` may
// hold slashes. Nothing is composed into one long path, so a deep directory works.
//
// The file written. Symbolic links are followed, as opening the path would
// follow them, to the file they name: that file is replaced, through a
// temporary in its own directory. A dangling link creates the file it names
// when that file's directory exists. A link loop, a missing directory, or
// something other than a regular file at the end give cannot_create.
//
// Write protection. An existing file is first opened for writing, without
// truncating it; when that is refused (a read-only file, a read-only file
// system) the result is cannot_create and the file is untouched. Whoever a
// plain open lets write the file may replace it.
//
// Replacing by rename. The contents go to a new file in the target's
// directory: unnamed (O_TMPFILE) where the system offers it, named
// NAME.XXXXXX only once complete, or else named from the start. That file
// gets the old one's owner, group and permission bits (0777; the set-user-ID,
// set-group-ID and sticky bits are never carried over), or 0666 less the
// umask for a new file, before any byte is written. Only after every write
// and the close succeeded is it renamed over the target; any failure
// removes it and leaves the old file byte-identical. A file system that
// cannot change owners or modes is no error where no change is needed.
//
// In place. Where a rename would change what others see, the file is
// written through its own descriptor as a plain write would: every byte
// from the start, then truncated to the new length. This happens when the
// file has more than one hard link, when its directory refuses the
// temporary but the file itself is writable, and when the old owner, group
// or permissions cannot be given to a new file. It is not atomic: a failure
// there can leave the file part new, part old.
//
// Nothing left behind. SIGXFSZ is ignored while writing, so a file-size
// limit is a failed write (cannot_write) rather than a killed process.
// From the temporary's creation to the rename, SIGINT, SIGTERM, SIGHUP and
// SIGQUIT are held back and act once the temporary is renamed or removed;
// with an unnamed temporary even SIGKILL can leave a name only in the few
// microseconds between naming it and the rename.
#include "system/posix_file_system.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <string>
#include <utility>

#include "system/output_file_testing.h"
#include "system/unique_fd.h"

namespace plexrank {

namespace output_file_testing {
void (*in_write_window)() = nullptr;
}  // namespace output_file_testing

namespace {

// Links followed before a path counts as a loop: the kernel's own limit.
constexpr int kMaxLinks = 40;

// Held back from the temporary's creation to its rename or removal, so that
// the signals a user or a host sends to stop a run never strand it.
class stop_signals_held {
 public:
  stop_signals_held() {
    sigset_t stop;
    sigemptyset(&stop);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&stop, sig);
    pthread_sigmask(SIG_BLOCK, &stop, &before_);
  }
  ~stop_signals_held() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  stop_signals_held(const stop_signals_held&) = delete;
  stop_signals_held& operator=(const stop_signals_held&) = delete;

 private:
  sigset_t before_;
};

// A file-size limit then fails the write with EFBIG instead of killing the
// process with its temporary in place.
class file_size_signal_ignored {
 public:
  file_size_signal_ignored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, &before_);
  }
  ~file_size_signal_ignored() { sigaction(SIGXFSZ, &before_, nullptr); }
  file_size_signal_ignored(const file_size_signal_ignored&) = delete;
  file_size_signal_ignored& operator=(const file_size_signal_ignored&) = delete;

 private:
  struct sigaction before_ {};
};

// The file a path leads to once its links are followed: the directory it
// stands in, its name there, and its status when it exists.
struct target {
  unique_fd own_dir;  // open when the directory is not the caller's
  int dir = AT_FDCWD;
  std::string name;
  bool exists = false;
  struct stat st {};
};

bool read_link(int dir, const std::string& name, std::string* link) {
  std::string buffer(256, '\0');
  for (;;) {
    const ssize_t n = readlinkat(dir, name.c_str(), buffer.data(), buffer.size());
    if (n < 0) return false;
    if (static_cast<std::size_t>(n) < buffer.size()) {
      buffer.resize(static_cast<std::size_t>(n));
      *link = std::move(buffer);
      return true;
    }
    buffer.resize(buffer.size() * 2);
  }
}

// Follows `path` from `dir` as opening it would. False for a missing
// directory, a loop, or any other failure to look a component up.
bool resolve(int dir, std::string_view path_in, target* t) {
  t->dir = dir;
  std::string path(path_in);
  for (int links = 0; links <= kMaxLinks; ++links) {
    const std::size_t slash = path.rfind('/');
    if (slash != std::string::npos) {
      const std::string parent = slash == 0 ? "/" : path.substr(0, slash);
      unique_fd opened(openat(t->dir, parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
      if (!opened) return false;
      t->dir = opened.get();
      t->own_dir = std::move(opened);
      path.erase(0, slash + 1);
    }
    if (path.empty()) return false;  // a path ending in "/" names a directory
    if (fstatat(t->dir, path.c_str(), &t->st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) return false;
      t->name = std::move(path);
      t->exists = false;
      return true;
    }
    if (!S_ISLNK(t->st.st_mode)) {
      t->name = std::move(path);
      t->exists = true;
      return true;
    }
    std::string link;
    if (!read_link(t->dir, path, &link)) return false;
    path = std::move(link);  // relative to the link's own directory
  }
  return false;
}

bool write_all(int fd, std::string_view bytes) {
  off_t at = 0;
  while (!bytes.empty()) {
    const ssize_t n = pwrite(fd, bytes.data(), bytes.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
    at += n;
  }
  return true;
}

// As a plain write leaves it: the same file, every byte new, cut to length.
write_status write_in_place(unique_fd file, std::string_view contents) {
  bool ok = write_all(file.get(), contents) &&
            ftruncate(file.get(), static_cast<off_t>(contents.size())) == 0;
  ok = file.close() && ok;
  return ok ? write_status::ok : write_status::cannot_write;
}

// Gives the new file the old one's owner, group and permission bits,
// calling on the file system only for what differs. False when it cannot.
bool take_attributes(int fd, const struct stat& old) {
  struct stat now;
  if (fstat(fd, &now) != 0) return false;
  if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) &&
      fchown(fd, old.st_uid, old.st_gid) != 0) {
    return false;
  }
  const mode_t mode = old.st_mode & 0777;
  return (now.st_mode & 07777) == mode || fchmod(fd, mode) == 0;
}

// A name beside the target, free with good odds; O_EXCL and linkat settle it.
std::string candidate_name(const std::string& target) {
  static std::uint64_t state = 0;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  state += 0x9E3779B97F4A7C15u ^ (static_cast<std::uint64_t>(now.tv_nsec) << 16) ^
           static_cast<std::uint64_t>(getpid());
  std::uint64_t x = state;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9u;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBu;
  x ^= x >> 31;
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  // Cut so that the suffix never makes a name longer than a name may be.
  std::string name = target.substr(0, std::min<std::size_t>(target.size(), NAME_MAX - 7)) + '.';
  for (int i = 0; i < 6; ++i, x /= 62) name += kLetters[x % 62];
  return name;
}

constexpr int kNameTries = 100;

// The new contents until they are renamed over the target. Unnamed while
// being written where the system allows; whatever name it was given is
// removed again unless the rename happened.
class temporary {
 public:
  temporary(int dir, std::string target) : dir_(dir), target_(std::move(target)) {}
  ~temporary() { discard(); }
  temporary(const temporary&) = delete;
  temporary& operator=(const temporary&) = delete;

  // False, with errno set, when the directory refuses a new file.
  bool create() {
    fd_ = unique_fd(openat(dir_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
    struct stat st;
    // Without privilege, only /proc can give an unnamed file a name.
    if (fd_ && stat(proc_path().c_str(), &st) == 0) return true;
    fd_.reset();
    for (int i = 0; i < kNameTries; ++i) {
      std::string name = candidate_name(target_);
      fd_ = unique_fd(
          openat(dir_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
      if (fd_) {
        name_ = std::move(name);
        return true;
      }
      if (errno != EEXIST) return false;
    }
    return false;
  }

  int fd() const { return fd_.get(); }

  // Gives a complete unnamed file its name, then closes it.
  bool name_and_close() {
    for (int i = 0; name_.empty() && i < kNameTries; ++i) {
      std::string name = candidate_name(target_);
      if (linkat(fd_.get(), "", dir_, name.c_str(), AT_EMPTY_PATH) == 0 ||
          (errno != EEXIST &&
           linkat(AT_FDCWD, proc_path().c_str(), dir_, name.c_str(), AT_SYMLINK_FOLLOW) == 0)) {
        name_ = std::move(name);
      } else if (errno != EEXIST) {
        return false;
      }
    }
    return !name_.empty() && fd_.close();
  }

  bool rename_over_target() {
    if (renameat(dir_, name_.c_str(), dir_, target_.c_str()) != 0) return false;
    name_.clear();
    return true;
  }

  void discard() {
    fd_.reset();
    if (!name_.empty()) unlinkat(dir_, name_.c_str(), 0);
    name_.clear();
  }

 private:
  std::string proc_path() const { return "/proc/self/fd/" + std::to_string(fd_.get()); }

  int dir_;
  std::string target_;
  unique_fd fd_;
  std::string name_;  // empty while unnamed
};

}  // namespace

write_status replace_file_at(int dir, std::string_view name, std::string_view contents) {
  const file_size_signal_ignored file_size_signal;
  target t;
  if (!resolve(dir, name, &t)) return write_status::cannot_create;
  unique_fd old;
  if (t.exists) {
    if (!S_ISREG(t.st.st_mode)) return write_status::cannot_create;
    // Opening the old file for writing asks exactly what a plain write asks.
    old = unique_fd(openat(t.dir, t.name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!old || fstat(old.get(), &t.st) != 0 || !S_ISREG(t.st.st_mode)) {
      return write_status::cannot_create;
    }
    if (t.st.st_nlink > 1) return write_in_place(std::move(old), contents);
  }

  const stop_signals_held stop_signals;
  temporary temp(t.dir, t.name);
  if (!temp.create()) {
    if (old && (errno == EACCES || errno == EPERM)) return write_in_place(std::move(old), contents);
    return write_status::cannot_create;
  }
  if (old && !take_attributes(temp.fd(), t.st)) {
    temp.discard();
    return write_in_place(std::move(old), contents);
  }
  if (!write_all(temp.fd(), contents) || !temp.name_and_close()) return write_status::cannot_write;
  if (output_file_testing::in_write_window != nullptr) output_file_testing::in_write_window();
  return temp.rename_over_target() ? write_status::ok : write_status::cannot_write;
}

}  // namespace plexrank
