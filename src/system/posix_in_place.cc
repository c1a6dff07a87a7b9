#include "system/posix_in_place.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
// contents' length and hash, the new contents' length and hash, and the
// hash of the header before it.
constexpr std::size_t kFieldSize = 17;
constexpr std::size_t kFields = 5;
constexpr std::size_t kHeaderSize = kMagic.size() + kFields * kFieldSize;
constexpr std::size_t kPiece = 64 * 1024;

// Cut, like a temporary's name, so that it never grows past a name's limit.
std::string journal_name(const std::string& target) {
  return target.substr(0, std::min(target.size(), NAME_MAX - kJournalMark.size())) +
         std::string(kJournalMark);
}

// A 64-bit hash of bytes that come in pieces, however they are cut: each
// eight bytes (little-endian) folded in by a multiply and a rotation, the
// result mixed once more at the end. It tells a torn or cut file from a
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
  std::uint64_t old_size = 0, old_hash = 0, new_size = 0, new_hash = 0;
};

void add_field(std::string* text, std::uint64_t value) {
  char field[kFieldSize + 1];
  std::snprintf(field, sizeof field, "%016llx\n", static_cast<unsigned long long>(value));
  text->append(field, kFieldSize);
}

std::string header_text(const journal_header& h) {
  std::string text(kMagic);
  for (const std::uint64_t value : {h.old_size, h.old_hash, h.new_size, h.new_hash}) {
    add_field(&text, value);
  }
  add_field(&text, hash_of(text));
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
  *h = {v[0], v[1], v[2], v[3]};
  return true;
}

// Reads `from` from offset `at` to its end, passing each piece and its
// offset from `at` to `each`; false, with errno set, when a read or `each`
// fails.
template <typename Each>
bool read_pieces(int from, off_t at, Each&& each) {
  std::string buffer(kPiece, '\0');
  for (off_t done = 0;;) {
    const ssize_t n = pread(from, buffer.data(), buffer.size(), at + done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    if (!each(std::string_view(buffer.data(), static_cast<std::size_t>(n)), done)) return false;
    done += n;
  }
}

// Whether the file open at `fd` holds `size` bytes of hash `hash`.
bool holds(int fd, std::uint64_t size, std::uint64_t hash) {
  struct stat st;
  if (fstat(fd, &st) != 0 || static_cast<std::uint64_t>(st.st_size) != size) return false;
  hash64 h;
  return read_pieces(fd, 0,
                     [&](std::string_view piece, off_t) {
                       h.add(piece);
                       return true;
                     }) &&
         h.value() == hash;
}

// The journal of one in-place write of the file `t` resolved: made before
// the file is touched, and removed once the write is done or undone.
class journal {
 public:
  journal(const resolved_path& t, system_calls& calls)
      : dir_(t.dir), name_(journal_name(t.name)), calls_(calls) {}
  journal(const journal&) = delete;
  journal& operator=(const journal&) = delete;

  // Makes it: the old contents of `file` (open for writing at `t`) and the
  // new contents' mark, on the disk with its name. False, with errno set
  // and nothing left, when it cannot.
  bool create(const resolved_path& t, int file, std::string_view contents) {
    const unique_fd old(
        openat(t.dir, t.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!old) return false;
    struct stat old_st, file_st;
    if (fstat(old.get(), &old_st) != 0 || fstat(file, &file_st) != 0 ||
        !same_file(old_st, file_st)) {
      errno = ESTALE;
      return false;
    }
    fd_ = unique_fd(openat(dir_, name_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                           t.st.st_mode & 0666));
    if (!fd_) return false;
    // Readable by those who may read the file, where the creator may give it
    // the file's group; else by fewer.
    static_cast<void>(fchown(fd_.get(), static_cast<uid_t>(-1), t.st.st_gid) == 0);
    hash64 old_hash;
    std::uint64_t old_size = 0;
    const bool copied = read_pieces(old.get(), 0, [&](std::string_view piece, off_t at) {
      old_hash.add(piece);
      old_size = static_cast<std::uint64_t>(at) + piece.size();
      return write_all(fd_.get(), piece, static_cast<off_t>(kHeaderSize) + at, calls_);
    });
    header_ = {old_size, old_hash.value(), contents.size(), hash_of(contents)};
    if (copied && write_all(fd_.get(), header_text(header_), 0, calls_) &&
        calls_.flush_file(fd_.get()) == 0 && directory_flushed(dir_, calls_)) {
      return true;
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
    fd_ = unique_fd(openat(dir_, name_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd_) return errno == ENOENT ? found::none : found::unreadable;
    struct stat st;
    if (fstat(fd_.get(), &st) != 0) return found::unreadable;
    // Not a journal this program made, or one another user planted in a
    // shared directory.
    if (!S_ISREG(st.st_mode) || !shared_entry_trusted(dir_, st.st_uid)) return found::none;
    std::string header(kHeaderSize, '\0');
    hash64 old_hash;
    if (pread(fd_.get(), header.data(), kHeaderSize, 0) == static_cast<ssize_t>(kHeaderSize) &&
        parse_header(header, &header_) &&
        static_cast<std::uint64_t>(st.st_size) == kHeaderSize + header_.old_size &&
        read_pieces(fd_.get(), static_cast<off_t>(kHeaderSize),
                    [&](std::string_view piece, off_t) {
                      old_hash.add(piece);
                      return true;
                    }) &&
        old_hash.value() == header_.old_hash) {
      return found::whole;
    }
    remove();
    return found::none;
  }

  // Whether `file` holds the new contents whole.
  bool finished(int file) const { return holds(file, header_.new_size, header_.new_hash); }

  // Puts the old contents back into `file`, cut to length and flushed.
  bool restore(int file) const {
    return read_pieces(fd_.get(), static_cast<off_t>(kHeaderSize),
                       [&](std::string_view piece, off_t at) {
                         return write_all(file, piece, at, calls_);
                       }) &&
           ftruncate(file, static_cast<off_t>(header_.old_size)) == 0 &&
           calls_.flush_file(file) == 0;
  }

  void remove() {
    fd_.reset();
    unlinkat(dir_, name_.c_str(), 0);
  }

 private:
  int dir_;
  std::string name_;
  system_calls& calls_;
  unique_fd fd_;
  journal_header header_;
};

// Written, cut to length and, when flushed, on the disk.
bool written(int file, std::string_view contents, durability kind, system_calls& calls) {
  return write_all(file, contents, 0, calls) &&
         ftruncate(file, static_cast<off_t>(contents.size())) == 0 &&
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
  const unique_fd fd(openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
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
  const unique_fd file(openat(t.dir, t.name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!file) return recovery_status::failed;
  if (undo.finished(file.get())) {
    if (calls.flush_file(file.get()) != 0) return recovery_status::failed;
    undo.remove();
    return recovery_status::finished;
  }
  if (!undo.restore(file.get())) return recovery_status::failed;
  undo.remove();
  return recovery_status::restored;
}

}  // namespace plexrank
