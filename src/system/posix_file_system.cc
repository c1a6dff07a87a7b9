#include "system/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "system/errno_text.h"
#include "system/journal_format.h"
#include "system/paths.h"
#include "system/posix_in_place.h"
#include "system/posix_resolve.h"

namespace plexrank {

namespace {

struct posix_directory final : directory_handle {
  explicit posix_directory(unique_fd opened) : fd(std::move(opened)) {}
  unique_fd fd;  // not open when the directory did not open
};

// AT_FDCWD for the current directory, -1 for one that did not open.
int fd_of(const game_dir& dir) {
  const auto* d = dynamic_cast<const posix_directory*>(dir.handle());
  return d != nullptr ? d->fd.get() : AT_FDCWD;
}

opened_file failed_open() {
  const bool exhausted = errno == EMFILE || errno == ENFILE;
  return {nullptr, exhausted ? open_status::no_handles : open_status::missing,
          errno == ENOENT ? "" : errno_text(errno)};
}

opened_file open_regular(int dir, const std::string& name, system_calls& calls) {
  unique_fd fd(calls.open_at(dir, name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0));
  if (!fd) return failed_open();
  std::unique_ptr<random_access_file> file = open_descriptor(std::move(fd), calls);
  if (!file) return {nullptr, open_status::missing};
  return {std::move(file), open_status::ok};
}

// Calls f(name) for every entry of the directory; false when it cannot be
// listed.
template <typename F>
bool for_each_entry(int dir, F&& f) {
  unique_fd list_fd(openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!list_fd) return false;
  std::unique_ptr<DIR, int (*)(DIR*)> list(fdopendir(list_fd.get()), closedir);
  if (!list) return false;
  list_fd.release();  // closedir closes it
  while (const dirent* entry = readdir(list.get())) f(std::string_view(entry->d_name));
  return true;
}

}  // namespace

std::string posix_file_system::current_directory() {
  std::vector<char> buffer(256);
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return {};
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

game_dir posix_file_system::open_game_dir(std::string_view cwd, const std::string& argument) {
  unique_fd fd(open(argument.c_str(), kLookupDirectory));
  std::string reason = fd ? "" : errno_text(errno);
  return game_dir(posix_directory_prefix(cwd, argument),
                  std::make_shared<const posix_directory>(std::move(fd)), std::move(reason));
}

opened_file posix_file_system::open_input(const game_dir& dir, std::string_view name) {
  if (!dir.reason().empty()) return {};  // its files are missing, for the reason it has
  const std::string exact(name);
  opened_file f = open_regular(fd_of(dir), exact, calls());
  if (f.status != open_status::missing || !f.reason.empty()) return f;
  struct stat st;
  if (fstatat(fd_of(dir), exact.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    return {nullptr, open_status::missing};  // there, but not a readable file
  }
  std::string match;
  int matches = 0;
  const bool listed = for_each_entry(fd_of(dir), [&](std::string_view entry) {
    if (!equal_ignoring_ascii_case(entry, name)) return;
    match = entry;
    ++matches;
  });
  if (!listed) return failed_open();
  return matches == 1 ? open_regular(fd_of(dir), match, calls()) : opened_file{};
}

namespace {

// The reason for a failure on `name`: the system's text for `error`, or,
// where no call failed (error 0), what stands at the name instead of a
// regular file; `otherwise` when a regular file does.
std::string reason_of(int error, int dir, const std::string& name, const char* otherwise) {
  struct stat st;
  if (error == 0 && fstatat(dir, name.c_str(), &st, 0) != 0) error = errno;
  if (error != 0) return errno_text(error);
  if (S_ISDIR(st.st_mode)) return errno_text(EISDIR);
  return S_ISREG(st.st_mode) ? otherwise : "not a regular file";
}

whole_file_result cannot_read(int error, int dir, const std::string& name) {
  return {whole_file_status::cannot_read,
          reason_of(error, dir, name, "the file changed while it was read")};
}

// The reason for what the rule for shared directories refused.
std::string refusal_reason(shared_refusal refused) {
  return refused == shared_refusal::link
             ? "another user's link in a sticky world-writable directory is not followed"
             : "another user's file in a sticky world-writable directory is not used";
}

whole_file_result refused_read(shared_refusal refused) {
  return {whole_file_status::refused, refusal_reason(refused)};
}

// The failed write's result, its reason from errno where the system gave one.
write_result written_failure(write_status status, shared_refusal refused, int dir,
                             std::string_view name) {
  if (refused != shared_refusal::none) return {status, refusal_reason(refused)};
  if (status == write_status::unprotected) {
    // Recovery has removed or finished every journal of the program's own
    // there, so what stands at the name is none.
    const std::string why = errno == EEXIST ? "its name is taken by something that is not a "
                                              "journal (a link, a FIFO, another user's file)"
                                            : errno_text(errno);
    return {status, journal_format::unprotected_reason(why)};
  }
  return {status, reason_of(errno, dir, std::string(name), "the file was not written in full")};
}

}  // namespace

whole_file_result posix_file_system::read_file(const game_dir& dir, std::string_view name,
                                               read_limit limit, std::string* contents) {
  const std::string file(name);
  // Followed as an output's name is, so that the rule for shared
  // directories keeps another user's link or file from being read as the
  // program's own (the score history, which a run extends and a page shows).
  resolved_path t;
  if (!resolve(fd_of(dir), name, &t)) {
    if (t.refused != shared_refusal::none) return refused_read(t.refused);
    if (errno == ENOENT) return {whole_file_status::missing, errno_text(ENOENT)};
    return cannot_read(errno, fd_of(dir), file);
  }
  if (!t.exists) return {whole_file_status::missing, errno_text(ENOENT)};
  // Without blocking, so that a FIFO at the name is refused, not waited on.
  const unique_fd fd(
      calls().open_at(t.dir, t.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0));
  if (!fd && errno == ENOENT) return {whole_file_status::missing, errno_text(ENOENT)};
  if (!fd) return cannot_read(errno, fd_of(dir), file);
  struct stat st;
  if (calls().status_of(fd.get(), &st) != 0) return cannot_read(errno, fd_of(dir), file);
  if (!S_ISREG(st.st_mode)) return cannot_read(0, fd_of(dir), file);
  off_t at = 0;
  const auto next = [&](char* buffer, std::size_t want) {
    for (;;) {
      const ssize_t n = calls().read_at(fd.get(), buffer, want, at);
      if (n > 0) at += n;
      if (n >= 0 || errno != EINTR) return n;
    }
  };
  return read_limited(limit, static_cast<std::uint64_t>(st.st_size), contents, next,
                      [&] { return cannot_read(errno, fd_of(dir), file); });
}

write_result posix_file_system::replace_file(const game_dir& dir, std::string_view name,
                                             std::string_view contents, durability kind) {
  errno = 0;
  shared_refusal refused = shared_refusal::none;
  std::string left;
  const write_status status =
      replace_file_at(fd_of(dir), name, contents, kind, calls(), &refused, &left);
  if (status == write_status::ok) return {};
  write_result failed = written_failure(status, refused, fd_of(dir), name);
  // Left beside the file, for the user to see; the next run's write
  // removes it, or finishes the write its journal was for.
  if (!left.empty()) failed.reason += "; a file the write made is left beside it: " + left;
  return failed;
}

lock_result posix_file_system::lock_file(const game_dir& dir, std::string_view name, lock_use use) {
  return lock_file_at(fd_of(dir), name, use, calls());
}

recovery_result posix_file_system::recover_file(const game_dir& dir, std::string_view name) {
  kept_journal kept;
  const recovery_status status = recover_file_at(fd_of(dir), name, calls(), &kept);
  if (status == recovery_status::kept) {
    return {status, kept.error != 0
                        ? journal_format::unremoved_reason(kept.name, errno_text(kept.error))
                        : journal_format::kept_reason(kept.name, kept.why)};
  }
  if (status != recovery_status::failed) return {status, {}};
  return {status, errno_text(errno)};
}

read_result descriptor_file::read_at(std::int64_t offset, std::span<std::uint8_t> out) const {
  if (offset < 0) return {read_status::failed, 0, errno_text(EINVAL)};
  std::size_t have = 0;
  while (have < out.size()) {
    const ssize_t got =
        calls_->read_at(fd_.get(), out.data() + have, out.size() - have,
                        static_cast<off_t>(offset + static_cast<std::int64_t>(have)));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return {read_status::failed, 0, errno_text(errno)};
    if (got == 0) break;  // the end of the file
    have += static_cast<std::size_t>(got);
  }
  return {read_status::ok, have};
}

std::unique_ptr<random_access_file> open_descriptor(unique_fd fd, system_calls& calls) {
  struct stat st;
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  auto file = std::make_unique<descriptor_file>(std::move(fd), std::int64_t{st.st_size}, calls);
  if (st.st_size > kWholeFileLimit) return file;
  const auto size = static_cast<std::size_t>(st.st_size);
  auto bytes = std::make_unique_for_overwrite<std::uint8_t[]>(size);
  const read_result got = file->read_at(0, std::span(bytes.get(), size));
  // A file that changed under the whole read is read as its readers ask.
  if (got.status != read_status::ok || got.bytes != size) return file;
  return std::make_unique<memory_file>(std::move(bytes), size);
}

}  // namespace plexrank
