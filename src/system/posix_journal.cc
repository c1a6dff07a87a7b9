#include "system/posix_journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <string>
#include <utility>

#include "system/posix_features.h"
#include "system/posix_in_place.h"

namespace plexrank {

namespace {

namespace format = journal_format;

constexpr std::size_t kPiece = 64 * 1024;

// What tells the file open at `fd` (of status `st`) from another that may
// later have its number: its device, its number and, where the system
// gives it, its birth time.
format::file_identity identity_of(int fd, const struct stat& st) {
  format::file_identity id{static_cast<std::uint64_t>(st.st_dev),
                           static_cast<std::uint64_t>(st.st_ino), 0, 0};
#if PLEXRANK_HAS_STATX
  struct statx sx;
  if (statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME) != 0) {
    id.birth_seconds = static_cast<std::uint64_t>(sx.stx_btime.tv_sec);
    id.birth_nanoseconds = sx.stx_btime.tv_nsec;
  }
#else
  static_cast<void>(fd);
#endif
  return id;
}

// Flushes the journal just made, open at `file`, into the directory `dir`
// by name: the directory is flushed (fsync). One its user may write and
// search but not read cannot be opened to flush it; the whole file system
// is then flushed through the journal (syncfs), and where the system has
// no such call the journal is refused (EACCES), since without its name on
// the disk a power cut could leave the file torn and nothing to undo it.
bool name_flushed(int dir, int file, system_calls& calls) {
  const unique_fd fd(calls.open_at(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
  if (fd) return calls.flush_directory(fd.get()) == 0 || errno == EINVAL;
  if (errno != EACCES) return false;
  if (calls.flush_file_system(file) == 0) return true;
  if (errno == ENOSYS) errno = EACCES;  // the directory's refusal is the reason
  return false;
}

// Reads `size` bytes into `to` from offset `at`; false, with errno set,
// when a read fails or the file ends first.
bool read_exactly(int from, char* to, std::size_t size, off_t at, system_calls& calls) {
  while (size > 0) {
    const ssize_t n = calls.read_at(from, to, size, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    to += n;
    size -= static_cast<std::size_t>(n);
    at += n;
  }
  return true;
}

// Reads `size` bytes of `from` from offset `at` in pieces through `buffer`,
// passing each piece and its offset from `at` to `each`; false, with errno
// set, when a read or `each` fails.
template <typename Each>
bool read_pieces(int from, off_t at, std::uint64_t size, std::string& buffer, system_calls& calls,
                 Each&& each) {
  for (std::uint64_t done = 0; done < size;) {
    const std::size_t n =
        static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - done));
    if (!read_exactly(from, buffer.data(), n, at + static_cast<off_t>(done), calls) ||
        !each(std::string_view(buffer.data(), n), static_cast<off_t>(done))) {
      return false;
    }
    done += n;
  }
  return true;
}

// How many bytes of contents `length` long lie under `piece` at `at`.
std::size_t part(std::string_view piece, off_t at, std::uint64_t length) {
  const std::uint64_t from = static_cast<std::uint64_t>(at);
  return static_cast<std::size_t>(
      std::min<std::uint64_t>(piece.size(), length - std::min(length, from)));
}

journal::stands as_stands(format::stands s) {
  switch (s) {
    case format::stands::written: return journal::stands::written;
    case format::stands::torn: return journal::stands::torn;
    case format::stands::later: return journal::stands::later;
    case format::stands::other: return journal::stands::other;
    case format::stands::unknown: break;
  }
  return journal::stands::unknown;
}

}  // namespace

journal::journal(const resolved_path& t, std::string name, system_calls& calls, std::string* left)
    : dir_(t.dir), name_(std::move(name)), buffer_(kPiece, '\0'), calls_(calls), left_(left) {}

bool journal::create(const resolved_path& t, int file, std::string_view contents) {
  const unique_fd old(
      calls_.open_at(t.dir, t.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0));
  struct stat st, file_st;
  if (!old || calls_.status_of(old.get(), &st) != 0 || calls_.status_of(file, &file_st) != 0) {
    return false;
  }
  if (!same_file(st, file_st)) {
    errno = ESTALE;
    return false;
  }
  fd_ = unique_fd(calls_.open_at(dir_, name_.c_str(),
                                 O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                 t.st.st_mode & 0666));
  if (!fd_) return false;
  try {
    if (filled(old.get(), st, contents)) return true;
  } catch (...) {
    remove();
    throw;
  }
  const int error = errno;
  remove();
  errno = error;
  return false;
}

journal::found journal::open(bool removable) {
  struct stat st;
  if (fstatat(dir_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? found::none : found::unreadable;
  }
  if (!S_ISREG(st.st_mode) || !shared_entry_trusted(dir_, st.st_uid)) return found::none;
  fd_ = unique_fd(
      calls_.open_at(dir_, name_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0));
  if (!fd_) return errno == ENOENT ? found::none : found::unreadable;
  if (calls_.status_of(fd_.get(), &st) != 0) return found::unreadable;
  if (!S_ISREG(st.st_mode) || !shared_entry_trusted(dir_, st.st_uid)) return found::none;
  std::array<char, format::kHeaderSize> start;
  const std::size_t have =
      std::min<std::size_t>(start.size(), static_cast<std::size_t>(st.st_size));
  if (!read_exactly(fd_.get(), start.data(), have, 0, calls_)) return found::unreadable;
  switch (format::parse_header(std::string_view(start.data(), have), &header_)) {
    case format::parsed::later: return found::later;
    case format::parsed::whole:
      if (static_cast<std::uint64_t>(st.st_size) ==
              format::header_size(header_) + header_.old_size + header_.new_size &&
          hashes_to(old_at(), header_.old_size, header_.old_hash) &&
          hashes_to(new_at(), header_.new_size, header_.new_hash)) {
        return found::whole;
      }
      break;
    case format::parsed::cut:
    case format::parsed::foreign: break;
  }
  if (removable) remove();
  return found::none;
}

journal::stands journal::compare(int file) {
  struct stat st;
  if (calls_.status_of(file, &st) != 0) return stands::failed;
  const format::stands same = format::identity(header_, identity_of(file, st));
  if (same != format::stands::torn) return as_stands(same);
  format::comparison bytes(header_, static_cast<std::uint64_t>(st.st_size));
  if (bytes.result() == format::stands::later) return stands::later;  // a length it cannot leave
  std::string was(kPiece, '\0'), will(kPiece, '\0');
  const bool read = read_pieces(
      file, 0, static_cast<std::uint64_t>(st.st_size), buffer_, calls_,
      [&](std::string_view piece, off_t at) {
        const std::size_t olds = part(piece, at, header_.old_size),
                          news = part(piece, at, header_.new_size);
        if (!read_exactly(fd_.get(), was.data(), olds, old_at() + at, calls_) ||
            !read_exactly(fd_.get(), will.data(), news, new_at() + at, calls_)) {
          return false;
        }
        bytes.add(piece, std::string_view(was.data(), olds), std::string_view(will.data(), news));
        return true;
      });
  if (!read) return stands::failed;
  return as_stands(bytes.result());
}

bool journal::restore(int file) {
  return read_pieces(fd_.get(), old_at(), header_.old_size, buffer_, calls_,
                     [&](std::string_view piece, off_t at) {
                       return write_all(file, piece, at, calls_);
                     }) &&
         calls_.truncate_file(file, static_cast<off_t>(header_.old_size)) == 0 &&
         calls_.flush_file(file) == 0;
}

bool journal::remove() {
  fd_.reset();
  const bool gone = calls_.remove_at(dir_, name_.c_str(), 0) == 0;
  if (!gone) note_left(left_, name_);
  return gone;
}

bool journal::filled(int old, const struct stat& st, std::string_view contents) {
  // Owned as the file is, where the creator may give it the file's owner
  // (root may), so that the file's owner can finish a write another user
  // left; else in the file's group where it may, so that it is readable
  // by those who may read the file; else by fewer.
  if (fchown(fd_.get(), st.st_uid, st.st_gid) != 0) {
    static_cast<void>(fchown(fd_.get(), static_cast<uid_t>(-1), st.st_gid) == 0);
  }
  format::hash64 old_hash;
  header_.old_size = static_cast<std::uint64_t>(st.st_size);
  if (!read_pieces(old, 0, header_.old_size, buffer_, calls_,
                   [&](std::string_view piece, off_t at) {
                     old_hash.add(piece);
                     return write_all(fd_.get(), piece, old_at() + at, calls_);
                   })) {
    return false;
  }
  header_ = {2,
             header_.old_size,
             old_hash.value(),
             contents.size(),
             format::hash_of(contents),
             identity_of(old, st)};
  const auto header = format::header_text(header_);
  return write_all(fd_.get(), contents, new_at(), calls_) &&
         write_all(fd_.get(), std::string_view(header.data(), header.size()), 0, calls_) &&
         calls_.flush_file(fd_.get()) == 0 && name_flushed(dir_, fd_.get(), calls_);
}

bool journal::hashes_to(off_t at, std::uint64_t size, std::uint64_t hash) {
  format::hash64 h;
  return read_pieces(fd_.get(), at, size, buffer_, calls_,
                     [&](std::string_view piece, off_t) {
                       h.add(piece);
                       return true;
                     }) &&
         h.value() == hash;
}

}  // namespace plexrank
