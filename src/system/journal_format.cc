#include "system/journal_format.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdio>
#include <utility>

namespace plexrank::journal_format {

namespace {

void put_field(char* at, std::uint64_t value) {
  char field[kFieldSize + 1];
  std::snprintf(field, sizeof field, "%016llx\n", static_cast<unsigned long long>(value));
  std::copy_n(field, kFieldSize, at);
}

constexpr std::size_t kHashedSize = kHeaderSize - kFieldSize;

}  // namespace

void hash64::add(std::string_view bytes) {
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

std::uint64_t hash64::value() const {
  std::uint64_t x = value_ ^ pending_ ^ (std::uint64_t{filled_} << 59) ^ size_;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9u;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBu;
  return x ^ (x >> 31);
}

void hash64::fold(std::uint64_t word) {
  value_ = std::rotl((value_ ^ word) * 0x9E3779B97F4A7C15u, 29);
  size_ += 8;
}

void hash64::take(char c) {
  pending_ |= std::uint64_t{static_cast<unsigned char>(c)} << (8 * filled_);
  if (++filled_ < 8) return;
  filled_ = 0;
  fold(std::exchange(pending_, 0));
}

std::uint64_t hash_of(std::string_view bytes) {
  hash64 h;
  h.add(bytes);
  return h.value();
}

header_bytes encode(const header& h) {
  header_bytes text;
  std::copy(kMagic.begin(), kMagic.end(), text.begin());
  char* at = text.data() + kMagic.size();
  const std::uint64_t fields[kFields - 1] = {h.old_size, h.old_hash, h.new_size, h.new_hash,
                                             h.file[0],  h.file[1],  h.file[2],  h.file[3]};
  for (const std::uint64_t value : fields) {
    put_field(at, value);
    at += kFieldSize;
  }
  put_field(at, hash_of(std::string_view(text.data(), kHashedSize)));
  return text;
}

std::optional<header> parse(std::string_view bytes) {
  if (bytes.size() != kHeaderSize || !bytes.starts_with(kMagic)) return std::nullopt;
  std::uint64_t v[kFields];
  for (std::size_t i = 0; i < kFields; ++i) {
    const char* field = bytes.data() + kMagic.size() + i * kFieldSize;
    const char* digits_end = field + kFieldSize - 1;
    const auto [end, error] = std::from_chars(field, digits_end, v[i], 16);
    if (error != std::errc() || end != digits_end || *end != '\n') return std::nullopt;
  }
  if (hash_of(bytes.substr(0, kHashedSize)) != v[kFields - 1]) return std::nullopt;
  return header{v[0], v[1], v[2], v[3], {v[4], v[5], v[6], v[7]}};
}

comparison::comparison(const header& h, const identity& file, std::uint64_t size)
    : written_(size == h.new_size),
      torn_(file == h.file && size >= std::min(h.old_size, h.new_size) &&
            size <= std::max(h.old_size, h.new_size)) {}

void comparison::add(std::string_view piece, std::string_view was, std::string_view will) {
  for (std::size_t i = 0; i < piece.size() && torn_; ++i) {
    const bool is_new = i < will.size() && piece[i] == will[i];
    written_ = written_ && is_new;
    torn_ = is_new || (i < was.size() && piece[i] == was[i]) || piece[i] == '\0';
  }
}

stands comparison::result() const {
  if (!torn_) return stands::later;
  return written_ ? stands::written : stands::torn;
}

}  // namespace plexrank::journal_format
