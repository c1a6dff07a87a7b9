// The numbers of the fuzz targets' inputs: unsigned LEB128, seven bits a
// byte, the lowest first, a set top bit saying that another byte follows
// (at most ten bytes, 64 bits); signed ones zigzag-coded first, so that
// small magnitudes of either sign take few bytes. make_seeds writes them.
#ifndef PLEXRANK_FUZZ_LEB128_H_
#define PLEXRANK_FUZZ_LEB128_H_

#include <cstdint>
#include <vector>

namespace leb128 {

// Reads a number from `in`, whose byte() gives the input's next byte.
template <typename Source>
std::uint64_t read(Source* in) {
  std::uint64_t v = 0;
  for (int shift = 0; shift < 64; shift += 7) {
    const std::uint8_t b = in->byte();
    v |= static_cast<std::uint64_t>(b & 0x7F) << shift;
    if ((b & 0x80) == 0) break;
  }
  return v;
}

template <typename Source>
std::int64_t read_signed(Source* in) {
  const std::uint64_t v = read(in);
  return static_cast<std::int64_t>(v >> 1) ^ -static_cast<std::int64_t>(v & 1);
}

inline void write(std::vector<std::uint8_t>* out, std::uint64_t v) {
  for (; v >= 0x80; v >>= 7) out->push_back(static_cast<std::uint8_t>(v | 0x80));
  out->push_back(static_cast<std::uint8_t>(v));
}

inline void write_signed(std::vector<std::uint8_t>* out, std::int64_t v) {
  write(out, (static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63));
}

}  // namespace leb128

#endif  // PLEXRANK_FUZZ_LEB128_H_
