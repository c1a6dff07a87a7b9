// The rollback journal of an in-place write as bytes, whatever system
// keeps it: its header, and how a file stands to the write it was made for.
// Pure: the systems read and write the bytes (win32_in_place.cc).
//
// A journal is its header, then the file's old contents, then its new ones.
// The header holds the lengths and 64-bit hashes of both contents, four
// words of the file's identity (what its system tells one file from
// another by, and a file put in place of a removed one from the first),
// and a hash of its own, so that a journal cut short (the run stopped
// while writing it, before the file was touched) is told from a whole one.
#ifndef PLEXRANK_SYSTEM_JOURNAL_FORMAT_H_
#define PLEXRANK_SYSTEM_JOURNAL_FORMAT_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace plexrank::journal_format {

// The header's first line.
constexpr std::string_view kMagic = "plexrank journal 2\n";
// Nine fields of 16 hexadecimal digits and a line end: the old contents'
// length and hash, the new ones', the four words of identity, the hash.
constexpr std::size_t kFieldSize = 17;
constexpr std::size_t kFields = 9;
constexpr std::size_t kHeaderSize = kMagic.size() + kFields * kFieldSize;

using identity = std::array<std::uint64_t, 4>;

struct header {
  std::uint64_t old_size = 0, old_hash = 0, new_size = 0, new_hash = 0;
  identity file{};

  std::uint64_t old_at() const { return kHeaderSize; }
  std::uint64_t new_at() const { return kHeaderSize + old_size; }
  // The size of the journal that holds both contents whole.
  std::uint64_t journal_size() const { return kHeaderSize + old_size + new_size; }
};

using header_bytes = std::array<char, kHeaderSize>;

// A 64-bit hash of bytes that come in pieces, however they are cut: each
// eight bytes (little-endian) folded in by a multiply and a rotation, the
// result mixed once more at the end. It tells a journal cut short from a
// whole one; no one is expected to forge it.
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

// The header's bytes; made without allocating, as they are once the
// journal's file exists.
header_bytes encode(const header& h);

// The header that encode wrote, or nothing for any other bytes.
std::optional<header> parse(std::string_view bytes);

// How a file stands to the write a journal was made for: written (it holds
// the new contents whole), torn (what a write stopped part way leaves), or
// later (another file, or one written since through a name that does not
// find the journal, which is kept as it is).
//
// Torn is the file the journal names, no shorter than the shorter contents
// and no longer than the longer (a write stopped part way, the file cut to
// length or not yet), each byte of it the old contents', the new ones' or
// a zero at its place: a power cut can leave blocks that were written but
// not flushed as zeros, and a history holds no zero byte.
enum class stands { written, torn, later };

class comparison {
 public:
  // For a file of `identity` and `size` bytes.
  comparison(const header& h, const identity& file, std::uint64_t size);

  // Whether the file's bytes still need to be seen: false once it is
  // later, by its identity, its size or a byte seen.
  bool open() const { return torn_; }

  // The file's next bytes (from the start, in order), beside the
  // journal's old and new contents at the same place, each cut where its
  // contents end.
  void add(std::string_view piece, std::string_view was, std::string_view will);

  stands result() const;

 private:
  bool written_, torn_;
};

}  // namespace plexrank::journal_format

#endif  // PLEXRANK_SYSTEM_JOURNAL_FORMAT_H_
