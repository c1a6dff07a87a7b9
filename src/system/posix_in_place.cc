#include "system/posix_in_place.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>

#include "system/errno_text.h"
#include "system/journal_format.h"
#include "system/posix_journal.h"
#include "system/posix_signals.h"

namespace plexrank {

namespace {

namespace format = journal_format;

std::string journal_name(const std::string& target) {
  return format::name_for(target, NAME_MAX);
}

// Written, cut to length and, when flushed, on the disk.
bool written(int file, std::string_view contents, durability kind, system_calls& calls) {
  return write_all(file, contents, 0, calls) &&
         calls.truncate_file(file, static_cast<off_t>(contents.size())) == 0 &&
         (kind == durability::plain || calls.flush_file(file) == 0);
}

}  // namespace

bool write_all(int fd, std::string_view bytes, off_t at, system_calls& calls) {
  while (!bytes.empty()) {
    const ssize_t n = calls.write_at(fd, bytes.data(), bytes.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
    at += n;
  }
  return true;
}

bool directory_flushed(int dir, system_calls& calls) {
  const unique_fd fd(calls.open_at(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
  return !fd || calls.flush_directory(fd.get()) == 0 || errno == EINVAL;
}

void note_left(std::string* left, const std::string& name) {
  if (left == nullptr) return;
  if (!left->empty()) *left += ", ";
  *left += name + " (" + errno_text(errno) + ")";
}

write_status write_in_place(unique_fd file, const resolved_path& t, std::string_view contents,
                            durability kind, system_calls& calls, std::string* left) {
  if (kind == durability::plain) {
    bool ok = written(file.get(), contents, kind, calls);
    ok = file.close() && ok;
    return ok ? write_status::ok : write_status::cannot_write;
  }
  journal undo(t, journal_name(t.name), calls, left);
  if (!undo.create(t, file.get(), contents)) return write_status::unprotected;
  if (written(file.get(), contents, kind, calls)) {
    // Complete, so the next run finishes it and removes the journal.
    const bool removed = undo.remove();
    return file.close() && removed ? write_status::ok : write_status::cannot_write;
  }
  const int error = errno;
  if (undo.restore(file.get())) undo.remove();  // else the next run restores it
  errno = error;
  return write_status::cannot_write;
}

namespace {

// recover_file_at's rules for the journal `undo` beside the file `t`
// resolved. A journal at the name an earlier release gave it, which two
// long names could share (`own` false), is used only on the file it names;
// any other's is left as it is.
recovery_status recover_from(journal& undo, const resolved_path& t, bool own, system_calls& calls,
                             kept_journal* kept) {
  const auto keep = [&](const char* why) {
    if (kept != nullptr) *kept = {undo.name(), why};
    return recovery_status::kept;
  };
  // A journal no longer needed that cannot be removed is kept, named, so
  // that no write goes on beside it.
  const auto done = [&](recovery_status status) {
    if (undo.remove()) return status;
    if (kept != nullptr) *kept = {undo.name(), "", errno};
    return recovery_status::kept;
  };
  switch (undo.open(own)) {
    case journal::found::none: return recovery_status::none;
    case journal::found::unreadable: return recovery_status::failed;
    case journal::found::later:
      if (!own) return recovery_status::none;
      return keep(format::kLaterVersion.data());
    case journal::found::whole: break;
  }
  const unique_fd file(
      calls.open_at(t.dir, t.name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0));
  if (!file) return recovery_status::failed;
  switch (undo.compare(file.get())) {
    case journal::stands::failed: return recovery_status::failed;
    case journal::stands::unknown:
      return keep(
          "the file's device has changed since it was made, and its file system gives no birth "
          "time to tell the file by");
    case journal::stands::other:
      if (!own) return recovery_status::none;
      [[fallthrough]];
    case journal::stands::later: return done(recovery_status::outdated);
    case journal::stands::written:
      if (calls.flush_file(file.get()) != 0) return recovery_status::failed;
      return done(recovery_status::finished);
    case journal::stands::torn: break;
  }
  if (!undo.restore(file.get())) return recovery_status::failed;
  return done(recovery_status::restored);
}

}  // namespace

recovery_status recover_file_at(int dir, std::string_view name, system_calls& calls,
                                kept_journal* kept) {
  const file_size_signal_ignored file_size_signal;
  const stop_signals_held stop_signals;
  resolved_path t;
  // A history that is not there, or not the program's own, is not read either.
  if (!resolve(dir, name, &t) || !t.exists || !S_ISREG(t.st.st_mode)) {
    return recovery_status::none;
  }
  journal own(t, journal_name(t.name), calls);
  const recovery_status status = recover_from(own, t, true, calls, kept);
  const std::string old_name = format::old_name_for(t.name, NAME_MAX);
  if (status != recovery_status::none || old_name == own.name()) return status;
  journal shared(t, old_name, calls);
  return recover_from(shared, t, false, calls, kept);
}

}  // namespace plexrank
