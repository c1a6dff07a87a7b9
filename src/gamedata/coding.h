// Little-endian decoding of the game's binary files.
//
// Every number in a game file is two's complement, least significant byte
// first, with no alignment. Fields are assembled from bytes by shifts, so the
// result does not depend on the host's byte order or on struct packing.
// byte_reader walks one record held in a span; every decoder in records.cc
// checks that it consumed exactly its record's size, and a field taken past
// the end of the span traps instead of reading stray memory.
#ifndef PLEXRANK_GAMEDATA_CODING_H_
#define PLEXRANK_GAMEDATA_CODING_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace plexrank {

inline std::int16_t decode_int16(const std::uint8_t* p) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0]) |
                                   static_cast<std::uint16_t>(p[1] << 8));
}

inline std::int32_t decode_int32(const std::uint8_t* p) {
  return static_cast<std::int32_t>(
      static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
      (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24));
}

// Sequential field reader over one record. `offset()` lets a decoder prove
// that it consumed exactly the record's size.
class byte_reader {
 public:
  explicit byte_reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::int16_t int16() { return decode_int16(take(2)); }
  std::int32_t int32() { return decode_int32(take(4)); }
  template <std::size_t N>
  void bytes(std::array<char, N>& out) {
    std::memcpy(out.data(), take(N), N);
  }
  template <std::size_t N>
  void bytes(std::array<std::uint8_t, N>& out) {
    std::memcpy(out.data(), take(N), N);
  }
  template <std::size_t N>
  void int16s(std::array<std::int16_t, N>& out) {
    for (auto& v : out) v = int16();
  }
  std::size_t offset() const { return offset_; }

 private:
  // Running past the end is a programming error in a decoder, not bad input:
  // callers hand in spans of the record's full size.
  const std::uint8_t* take(std::size_t n) {
    if (n > bytes_.size() - offset_) __builtin_trap();
    const std::uint8_t* p = bytes_.data() + offset_;
    offset_ += n;
    return p;
  }

  std::span<const std::uint8_t> bytes_;
  std::size_t offset_ = 0;
};

}  // namespace plexrank

#endif  // PLEXRANK_GAMEDATA_CODING_H_
