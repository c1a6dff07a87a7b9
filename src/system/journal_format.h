// The rollback journal of a flushed in-place write, as bytes: its name, its
// header, and the test of whether a file stands as that write can have left
// it. Pure, and the same on every system: each file system reads and
// writes the bytes itself (posix_in_place.h says how and when).
//
// A journal is its header, the file's old contents, then its new ones. The
// header is a first line that names its version, then fields of sixteen
// hexadecimal digits and a line end each:
//   version 2: the old contents' length and hash, the new contents' length
//     and hash, the file's identity (its device, its file number, its birth
//     time in seconds and nanoseconds, 0 and 0 where the system gives none),
//     and the hash of the header before it;
//   version 1 (earlier releases): the lengths and hashes, the file number,
//     and the header's hash.
// Only version 2 is written; both are read, so that a journal an earlier
// release left is still finished. One of a later version is never taken
// for one cut short.
#ifndef PLEXRANK_SYSTEM_JOURNAL_FORMAT_H_
#define PLEXRANK_SYSTEM_JOURNAL_FORMAT_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace plexrank::journal_format {

inline constexpr std::string_view kMark = ".plexrank-journal";

// The journal's name beside the file `target` (a name, not a path) where a
// name holds at most `name_max` bytes: the target's name and the mark. A
// name too long for that is cut, and a hash of the whole name goes before
// the mark, so that no two names share a journal.
std::string name_for(std::string_view target, std::size_t name_max);
// The name earlier releases gave it: the same, but cut without the hash,
// so that two long names could share it. Equal to name_for's for every
// name short enough not to be cut.
std::string old_name_for(std::string_view target, std::size_t name_max);

// A 64-bit hash of bytes that come in pieces, however they are cut. It
// tells a journal cut short from a whole one; no one is expected to forge it.
class hash64 {
 public:
  void add(std::string_view bytes);
  std::uint64_t value() const;

 private:
  void fold(std::uint64_t word);
  void take(char c);

  std::uint64_t value_ = 0xCBF29CE484222325u;
  std::uint64_t pending_ = 0;  // the bytes of an eight not yet complete
  unsigned filled_ = 0;
  std::uint64_t size_ = 0;
};

std::uint64_t hash_of(std::string_view bytes);

// What goes between a cut name and the mark: a hash of the whole name
// `target`, as a dash and sixteen hexadecimal digits. Each system cuts
// names in its own units (bytes on POSIX, UTF-16 units on Windows).
std::string name_hash(std::string_view target);

// What tells one file from another that may later have its file number.
// On Windows the four words are the volume's serial number, the low and
// the high half of the file's index there (the high one 0 where the index
// is 64 bits), and 0: a Windows file's creation time does not tell it from
// one made where a removed one of its name was, which NTFS gives the
// removed one's. So that journal's header reads on either system, though
// its identity tells only the system that wrote it.
struct file_identity {
  std::uint64_t device = 0, number = 0;
  std::uint64_t birth_seconds = 0, birth_nanoseconds = 0;  // 0 and 0: not known
  bool birth_known() const { return birth_seconds != 0 || birth_nanoseconds != 0; }
  bool operator==(const file_identity&) const = default;
};

struct header {
  int version = 2;
  std::uint64_t old_size = 0, old_hash = 0, new_size = 0, new_hash = 0;
  file_identity file;  // version 1: the file number alone
};

// The longest header; a version 1 header is shorter.
inline constexpr std::size_t kHeaderSize = 19 + 9 * 17;
std::size_t header_size(const header& h);

// A version 2 header, made without allocating.
std::array<char, kHeaderSize> header_text(const header& h);

enum class parsed {
  whole,    // a header of a version this program reads: in `*h`
  cut,      // no header this program ever wrote: a journal cut short
  later,    // a header of a later version of the program, which this one cannot read
  foreign,  // not even the start of one (neither its first bytes nor the
            // zeros a power cut leaves of bytes never flushed): another
            // program's file, which Windows leaves as it is and POSIX
            // takes for one cut short where it is the user's own
};
// Reads the header at the start of a journal (`start`: its first
// kHeaderSize bytes, or all of it where it is shorter).
parsed parse_header(std::string_view start, header* h);

// How a file stands to the journal's write, from its identity, size and
// bytes (compare).
enum class stands {
  written,  // it holds the new contents whole
  torn,     // it is what the write, or a power cut in it, can leave
  later,    // it has been written since (cut, emptied, rewritten): kept
  other,    // another file: the journal's file was replaced or removed
  unknown,  // it cannot be told from another file (the device changed, and
            // the system gives no birth time)
};

// Whether the file `now` is the file the journal was made for: `other`,
// `unknown`, or else `torn` (the same file; its bytes still to be compared).
stands identity(const header& h, const file_identity& now);

// Compares a file of `size` bytes with the journal's contents, a piece at
// a time: each piece of the file with the old and the new contents' bytes
// at the same place (shorter, or empty, where those contents end). A write
// and a power cut in it leave each byte as the old contents or the new
// ones have it there, or a zero where a block written but not flushed was
// lost (past the old contents' end, or wherever a file system gives such
// a block as zeros), and a length from the shorter contents' to the
// longer's. A zero is never what a later write left: the one flushed file
// written in place, the history, holds no zero byte, so taking it for a
// cut's can only put back contents a cut destroyed.
class comparison {
 public:
  comparison(const header& h, std::uint64_t size);
  void add(std::string_view file, std::string_view old_bytes, std::string_view new_bytes);
  // Whether more of the file's bytes can still change the result: false
  // once it is `later`.
  bool open() const { return size_possible_ && torn_; }
  stands result() const;

 private:
  bool size_possible_;
  bool written_;
  bool torn_ = true;
};

// The reasons a run gives, on every system, for a flushed file it does not
// write (`why`: what kept the journal from being made) and for a journal
// `name` it keeps beside a file, with the file, because it may not be the
// file's (`why`: what tells so; kLaterVersion one of them).
std::string unprotected_reason(std::string_view why);
std::string kept_reason(std::string_view name, std::string_view why);
// Why the journal `name`, no longer needed, is kept: it cannot be removed
// (`why`, the system's words).
std::string unremoved_reason(std::string_view name, std::string_view why);
inline constexpr std::string_view kLaterVersion =
    "it was made by a later version of the program, which can finish it";

}  // namespace plexrank::journal_format

#endif  // PLEXRANK_SYSTEM_JOURNAL_FORMAT_H_
