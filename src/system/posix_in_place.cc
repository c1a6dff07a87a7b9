#include "system/posix_in_place.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

#include "system/posix_signals.h"

namespace plexrank {

namespace {

constexpr std::string_view kJournalMark = ".plexrank-journal";
constexpr std::string_view kMagic = "plexrank journal 1\n";
// The header's fields, each 16 hexadecimal digits and a line end: the old
// contents' length and hash, the new contents' length and hash, the file's
// inode number, and the hash of the header before it.
constexpr std::size_t kFieldSize = 17;
constexpr std::size_t kFields = 6;
constexpr std::size_t kHeaderSize = kMagic.size() + kFields * kFieldSize;
constexpr std::size_t kPiece = 64 * 1024;

// Cut, like a temporary's name, so that it never grows past a name's limit.
std::string journal_name(const std::string& target) {
  return target.substr(0, std::min(target.size(), NAME_MAX - kJournalMark.size())) +
         std::string(kJournalMark);
}

// A 64-bit hash of bytes that come in pieces, however they are cut: each
// eight bytes (little-endian) folded in by a multiply and a rotation, the
// result mixed once more at the end. It tells a journal cut short from a
// whole one; no one is expected to forge it.
class hash64 {
 public:
  void add(std::string_view bytes) {
    std::size_t at = 0;
    for (; at < bytes.size() && filled_ != 0; ++at) take(bytes[at]);
    for (; at + 8 <= bytes.size(); at += 8) {
      std::uint64_t word = 0;
      for (std::size_t k = 0; k < 8; ++k) {
        word |= std::uint64_t{static_cast<unsigned char>(bytes[at + k])} << (8 * k);
      }
      fold(word);
    }
    for (; at < bytes.size(); ++at) take(bytes[at]);
  }

  std::uint64_t value() const {
    std::uint64_t x = value_ ^ pending_ ^ (std::uint64_t{filled_} << 59) ^ size_;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9u;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBu;
    return x ^ (x >> 31);
  }

 private:
  void fold(std::uint64_t word) {
    value_ = std::rotl((value_ ^ word) * 0x9E3779B97F4A7C15u, 29);
    size_ += 8;
  }
  void take(char c) {
    pending_ |= std::uint64_t{static_cast<unsigned char>(c)} << (8 * filled_);
    if (++filled_ < 8) return;
    filled_ = 0;
    fold(std::exchange(pending_, 0));
  }

  std::uint64_t value_ = 0xCBF29CE484222325u;
  std::uint64_t pending_ = 0;  // the bytes of an eight not yet complete
  unsigned filled_ = 0;
  std::uint64_t size_ = 0;
};

std::uint64_t hash_of(std::string_view bytes) {
  hash64 h;
  h.add(bytes);
  return h.value();
}

struct journal_header {
  std::uint64_t old_size = 0, old_hash = 0, new_size = 0, new_hash = 0, inode = 0;
};

using header_bytes = std::array<char, kHeaderSize>;

void put_field(char* at, std::uint64_t value) {
  char field[kFieldSize + 1];
  std::snprintf(field, sizeof field, "%016llx\n", static_cast<unsigned long long>(value));
  std::copy_n(field, kFieldSize, at);
}

// Made without allocating, as it is once the journal's file exists.
header_bytes header_text(const journal_header& h) {
  header_bytes text;
  std::copy(kMagic.begin(), kMagic.end(), text.begin());
  char* at = text.data() + kMagic.size();
  for (const std::uint64_t value : {h.old_size, h.old_hash, h.new_size, h.new_hash, h.inode}) {
    put_field(at, value);
    at += kFieldSize;
  }
  put_field(at, hash_of(std::string_view(text.data(), kHeaderSize - kFieldSize)));
  return text;
}

// False for anything but a header that header_text wrote.
bool parse_header(std::string_view text, journal_header* h) {
  if (text.size() != kHeaderSize || !text.starts_with(kMagic)) return false;
  std::uint64_t v[kFields];
  for (std::size_t i = 0; i < kFields; ++i) {
    const char* field = text.data() + kMagic.size() + i * kFieldSize;
    const char* digits_end = field + kFieldSize - 1;
    const auto [end, error] = std::from_chars(field, digits_end, v[i], 16);
    if (error != std::errc() || end != digits_end || *end != '\n') return false;
  }
  if (hash_of(text.substr(0, kHeaderSize - kFieldSize)) != v[kFields - 1]) return false;
  *h = {v[0], v[1], v[2], v[3], v[4]};
  return true;
}

// Reads `size` bytes into `to` from offset `at`; false, with errno set,
// when a read fails or the file ends first.
bool read_exactly(int from, char* to, std::size_t size, off_t at) {
  while (size > 0) {
    const ssize_t n = pread(from, to, size, at);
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
bool read_pieces(int from, off_t at, std::uint64_t size, std::string& buffer, Each&& each) {
  for (std::uint64_t done = 0; done < size;) {
    const std::size_t n =
        static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - done));
    if (!read_exactly(from, buffer.data(), n, at + static_cast<off_t>(done)) ||
        !each(std::string_view(buffer.data(), n), static_cast<off_t>(done))) {
      return false;
    }
    done += n;
  }
  return true;
}

// The journal of one in-place write of the file `t` resolved: made before
// the file is touched, and removed once the write is done or undone. It
// holds, after its header, the file's old contents and then its new ones.
class journal {
 public:
  journal(const resolved_path& t, system_calls& calls)
      : dir_(t.dir), name_(journal_name(t.name)), buffer_(kPiece, '\0'), calls_(calls) {}
  journal(const journal&) = delete;
  journal& operator=(const journal&) = delete;

  // Makes it: the old contents of `file` (open for writing at `t`) and the
  // new `contents`, on the disk with its name. False, with errno set and
  // nothing left, when it cannot; nothing is left either when an exception
  // (memory that runs out) passes through.
  bool create(const resolved_path& t, int file, std::string_view contents) {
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

  enum class found { none, whole, unreadable };

  // Opens a journal a run left. One that is not whole (its run stopped
  // before it touched the file) is removed, and counts as none; one that
  // cannot be opened is unreadable, with errno set.
  found open() {
    fd_ = unique_fd(
        calls_.open_at(dir_, name_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0));
    if (!fd_) return errno == ENOENT ? found::none : found::unreadable;
    struct stat st;
    if (calls_.status_of(fd_.get(), &st) != 0) return found::unreadable;
    // Not a journal this program made, or one another user planted in a
    // shared directory.
    if (!S_ISREG(st.st_mode) || !shared_entry_trusted(dir_, st.st_uid)) return found::none;
    header_bytes header;
    if (read_exactly(fd_.get(), header.data(), kHeaderSize, 0) &&
        parse_header(std::string_view(header.data(), kHeaderSize), &header_) &&
        static_cast<std::uint64_t>(st.st_size) ==
            kHeaderSize + header_.old_size + header_.new_size &&
        hashes_to(old_at(), header_.old_size, header_.old_hash) &&
        hashes_to(new_at(), header_.new_size, header_.new_hash)) {
      return found::whole;
    }
    remove();
    return found::none;
  }

  // How the file open at `file` stands to the write this journal was made
  // for: written (it holds the new contents), torn (each byte of it is the
  // old contents' or the new ones' at its place, which is all that a write
  // stopped part way leaves), or later (another file, or one written since
  // through another name). Failed, with errno set, when it cannot be read.
  enum class stands { written, torn, later, failed };
  stands compare(int file) {
    struct stat st;
    if (calls_.status_of(file, &st) != 0) return stands::failed;
    const std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
    if (st.st_ino != header_.inode || size > std::max(header_.old_size, header_.new_size)) {
      return stands::later;
    }
    std::string was(kPiece, '\0'), will(kPiece, '\0');
    bool written = size == header_.new_size, torn = true;
    const bool read = read_pieces(file, 0, size, buffer_, [&](std::string_view piece, off_t at) {
      const auto part = [&](std::uint64_t length) {
        const std::uint64_t from = static_cast<std::uint64_t>(at);
        return static_cast<std::size_t>(
            std::min<std::uint64_t>(piece.size(), length - std::min(length, from)));
      };
      const std::size_t olds = part(header_.old_size), news = part(header_.new_size);
      if (!read_exactly(fd_.get(), was.data(), olds, old_at() + at) ||
          !read_exactly(fd_.get(), will.data(), news, new_at() + at)) {
        return false;
      }
      for (std::size_t i = 0; i < piece.size() && torn; ++i) {
        const bool is_new = i < news && piece[i] == will[i];
        written = written && is_new;
        torn = is_new || (i < olds && piece[i] == was[i]);
      }
      return true;
    });
    if (!read) return stands::failed;
    return written ? stands::written : torn ? stands::torn : stands::later;
  }

  // Puts the old contents back into `file`, cut to length and flushed.
  bool restore(int file) {
    return read_pieces(fd_.get(), old_at(), header_.old_size, buffer_,
                       [&](std::string_view piece, off_t at) {
                         return write_all(file, piece, at, calls_);
                       }) &&
           calls_.truncate_file(file, static_cast<off_t>(header_.old_size)) == 0 &&
           calls_.flush_file(file) == 0;
  }

  void remove() {
    fd_.reset();
    calls_.unlink_at(dir_, name_.c_str(), 0);
  }

 private:
  off_t old_at() const { return static_cast<off_t>(kHeaderSize); }
  off_t new_at() const { return static_cast<off_t>(kHeaderSize + header_.old_size); }

  // Fills the journal just made from the file open at `old` (of status
  // `st`) and `contents`, and flushes it.
  bool filled(int old, const struct stat& st, std::string_view contents) {
    // Readable by those who may read the file, where the creator may give it
    // the file's group; else by fewer.
    static_cast<void>(fchown(fd_.get(), static_cast<uid_t>(-1), st.st_gid) == 0);
    hash64 old_hash;
    header_.old_size = static_cast<std::uint64_t>(st.st_size);
    if (!read_pieces(old, 0, header_.old_size, buffer_, [&](std::string_view piece, off_t at) {
          old_hash.add(piece);
          return write_all(fd_.get(), piece, old_at() + at, calls_);
        })) {
      return false;
    }
    header_ = {header_.old_size, old_hash.value(), contents.size(), hash_of(contents),
               static_cast<std::uint64_t>(st.st_ino)};
    const header_bytes header = header_text(header_);
    return write_all(fd_.get(), contents, new_at(), calls_) &&
           write_all(fd_.get(), std::string_view(header.data(), kHeaderSize), 0, calls_) &&
           calls_.flush_file(fd_.get()) == 0 && directory_flushed(dir_, calls_);
  }

  // Whether the journal's `size` bytes from `at` have the hash `hash`.
  bool hashes_to(off_t at, std::uint64_t size, std::uint64_t hash) {
    hash64 h;
    return read_pieces(fd_.get(), at, size, buffer_,
                       [&](std::string_view piece, off_t) {
                         h.add(piece);
                         return true;
                       }) &&
           h.value() == hash;
  }

  int dir_;
  std::string name_;
  unique_fd fd_;
  std::string buffer_;  // the pieces read pass through it: had before the journal is made
  system_calls& calls_;
  journal_header header_;
};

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

write_status write_in_place(unique_fd file, const resolved_path& t, std::string_view contents,
                            durability kind, system_calls& calls) {
  if (kind == durability::plain) {
    bool ok = written(file.get(), contents, kind, calls);
    ok = file.close() && ok;
    return ok ? write_status::ok : write_status::cannot_write;
  }
  journal undo(t, calls);
  if (!undo.create(t, file.get(), contents)) return write_status::unprotected;
  if (written(file.get(), contents, kind, calls)) {
    undo.remove();
    return file.close() ? write_status::ok : write_status::cannot_write;
  }
  const int error = errno;
  if (undo.restore(file.get())) undo.remove();  // else the next run restores it
  errno = error;
  return write_status::cannot_write;
}

recovery_status recover_file_at(int dir, std::string_view name, system_calls& calls) {
  const file_size_signal_ignored file_size_signal;
  const stop_signals_held stop_signals;
  resolved_path t;
  // A history that is not there, or not the program's own, is not read either.
  if (!resolve(dir, name, &t) || !t.exists || !S_ISREG(t.st.st_mode)) {
    return recovery_status::none;
  }
  journal undo(t, calls);
  switch (undo.open()) {
    case journal::found::none: return recovery_status::none;
    case journal::found::unreadable: return recovery_status::failed;
    case journal::found::whole: break;
  }
  const unique_fd file(
      calls.open_at(t.dir, t.name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0));
  if (!file) return recovery_status::failed;
  switch (undo.compare(file.get())) {
    case journal::stands::failed: return recovery_status::failed;
    case journal::stands::later: undo.remove(); return recovery_status::outdated;
    case journal::stands::written:
      if (calls.flush_file(file.get()) != 0) return recovery_status::failed;
      undo.remove();
      return recovery_status::finished;
    case journal::stands::torn: break;
  }
  if (!undo.restore(file.get())) return recovery_status::failed;
  undo.remove();
  return recovery_status::restored;
}

}  // namespace plexrank
