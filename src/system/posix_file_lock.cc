// The score history's lock on a POSIX system: an flock on the file the
// name resolves to, asked for without waiting and held only while the name
// still leads to that file; a history not there yet is made empty to be
// locked, and removed again if nothing was written to it. Why, and what a
// kill leaves: docs/design.md, "How a file is replaced".
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <string>

#include "system/errno_text.h"
#include "system/posix_file_system.h"
#include "system/posix_resolve.h"

namespace plexrank {

namespace {

// Attempts to take the lock before giving up: each one follows a
// replacement that another run made meanwhile.
constexpr int kLockTries = 1000;

class file_lock final : public held_lock {
 public:
  file_lock(unique_fd fd, system_calls& calls) : fd_(std::move(fd)), calls_(calls) {}
  file_lock(const file_lock&) = delete;
  file_lock& operator=(const file_lock&) = delete;
  int fd() const { return fd_.get(); }
  // Remembers that the lock created the file `mine`, at `name` in `dir`;
  // one whose status could not be learnt is removed without it.
  void created(unique_fd dir, std::string name, std::optional<struct stat> mine) {
    created_dir_ = std::move(dir);
    created_name_ = std::move(name);
    mine_ = mine;
  }
  ~file_lock() override { static_cast<void>(release()); }
  // Removes a created file that nothing was written to, then unlocks.
  std::string release() override {
    struct stat now;
    std::string refused;
    if (created_dir_ &&
        (!mine_ ||
         (fstatat(created_dir_.get(), created_name_.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
          same_file(*mine_, now) && now.st_size == 0)) &&
        calls_.remove_at(created_dir_.get(), created_name_.c_str(), 0) != 0) {
      refused = errno_text(errno);
    }
    created_dir_.reset();
    fd_.reset();
    return refused;
  }

 private:
  unique_fd fd_;  // closing it unlocks
  system_calls& calls_;
  unique_fd created_dir_;
  std::string created_name_;
  std::optional<struct stat> mine_;
};

// Whether `name` from `dir` still leads to the file open at `fd`.
bool still_named(int dir, std::string_view name, int fd) {
  resolved_path now;
  struct stat held;
  return resolve(dir, name, &now) && now.exists && fstat(fd, &held) == 0 && same_file(now.st, held);
}

lock_result locked(std::unique_ptr<file_lock> held) {
  return {lock_status::locked, std::move(held), {}};
}

}  // namespace

bool flock_file(int fd, int how) {
  int locked;
  while ((locked = flock(fd, how)) != 0 && errno == EINTR) {
  }
  return locked == 0;
}

lock_result lock_file_at(int dir, std::string_view name, lock_use use, system_calls& calls) {
  for (int i = 0; i < kLockTries; ++i) {
    resolved_path t;
    // Another user's file in a shared directory, which resolve refuses, is
    // not read either.
    if (!resolve(dir, name, &t)) return {lock_status::nothing, nullptr, {}};
    if (t.exists && !S_ISREG(t.st.st_mode)) return {lock_status::nothing, nullptr, {}};
    unique_fd created_in;  // the directory of a file the lock creates
    unique_fd fd;
    if (t.exists) {
      fd = unique_fd(
          calls.open_at(t.dir, t.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0));
      if (!fd && (errno == ENOENT || errno == ELOOP)) continue;  // replaced meanwhile
      if (!fd) return {lock_status::nothing, nullptr, {}};       // the read will fail the same way
    } else {
      if (use == lock_use::read) return {lock_status::nothing, nullptr, {}};
      // Opened first, so that the file is never made where it could not be
      // removed again.
      created_in = unique_fd(calls.open_at(t.dir, ".", kLookupDirectory, 0));
      if (!created_in) return {lock_status::failed, nullptr, errno_text(errno)};
      fd = unique_fd(calls.open_at(t.dir, t.name.c_str(),
                                   O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
      if (!fd && errno == EEXIST) continue;  // another run created it first
      if (!fd && (errno == EMFILE || errno == ENFILE)) {
        return {lock_status::failed, nullptr, errno_text(errno)};
      }
      if (!fd) return {lock_status::nothing, nullptr, {}};
    }
    // The created file is told by what it was when made, so that its
    // release asks nothing of the system but to remove it. Where that
    // cannot be learnt, the lock fails, and its release removes the file
    // unasked: made a moment ago, and only its creator removes one.
    struct stat mine;
    auto held = std::make_unique<file_lock>(std::move(fd), calls);
    if (created_in && calls.status_of(held->fd(), &mine) != 0) {
      std::string why = errno_text(errno);
      held->created(std::move(created_in), t.name, std::nullopt);
      return {lock_status::failed, std::move(held), std::move(why)};
    }
    if (created_in) held->created(std::move(created_in), t.name, mine);
    if (!flock_file(held->fd(), (use == lock_use::read ? LOCK_SH : LOCK_EX) | LOCK_NB)) {
      const int error = errno;
      // A file this run created goes again with `held`.
      if (error != EWOULDBLOCK) return {lock_status::failed, nullptr, errno_text(error)};
      held->created({}, {}, {});  // a file this run created and another locked is the other's
      return {lock_status::busy, nullptr, {}};
    }
    if (still_named(dir, name, held->fd())) return locked(std::move(held));
  }
  return {lock_status::failed, nullptr, errno_text(EAGAIN)};
}

}  // namespace plexrank
