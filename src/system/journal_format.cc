#include "system/journal_format.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdio>
#include <utility>

namespace plexrank::journal_format {

namespace {

constexpr std::string_view kMagicStart = "plexrank journal ";
constexpr std::size_t kMagicSize = kMagicStart.size() + 2;  // the version's digit and a line end
constexpr std::size_t kFieldSize = 17;
constexpr std::size_t kVersion2Fields = 9, kVersion1Fields = 6;

constexpr std::size_t size_of_header(std::size_t fields) {
  return kMagicSize + fields * kFieldSize;
}
static_assert(size_of_header(kVersion2Fields) == kHeaderSize);

void put_field(char* at, std::uint64_t value) {
  char field[kFieldSize + 1];
  std::snprintf(field, sizeof field, "%016llx\n", static_cast<unsigned long long>(value));
  std::copy_n(field, kFieldSize, at);
}

// The cut name and, for a name too long to take the mark whole, what goes
// between it and the mark.
std::string cut_name(std::string_view target, std::size_t room, std::string_view between) {
  return std::string(target.substr(0, room - between.size())) + std::string(between) +
         std::string(kMark);
}

}  // namespace

std::string name_hash(std::string_view target) {
  char between[18];
  std::snprintf(between, sizeof between, "-%016llx",
                static_cast<unsigned long long>(hash_of(target)));
  return between;
}

std::string name_for(std::string_view target, std::size_t name_max) {
  const std::size_t room = name_max - kMark.size();
  if (target.size() <= room) return std::string(target) + std::string(kMark);
  return cut_name(target, room, name_hash(target));
}

std::string old_name_for(std::string_view target, std::size_t name_max) {
  return cut_name(target, std::min(target.size(), name_max - kMark.size()), "");
}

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

std::size_t header_size(const header& h) {
  return size_of_header(h.version == 1 ? kVersion1Fields : kVersion2Fields);
}

std::array<char, kHeaderSize> header_text(const header& h) {
  std::array<char, kHeaderSize> text;
  std::copy(kMagicStart.begin(), kMagicStart.end(), text.begin());
  text[kMagicStart.size()] = '2';
  text[kMagicStart.size() + 1] = '\n';
  char* at = text.data() + kMagicSize;
  for (const std::uint64_t value :
       {h.old_size, h.old_hash, h.new_size, h.new_hash, h.file.device, h.file.number,
        h.file.birth_seconds, h.file.birth_nanoseconds}) {
    put_field(at, value);
    at += kFieldSize;
  }
  put_field(at, hash_of(std::string_view(text.data(), kHeaderSize - kFieldSize)));
  return text;
}

parsed parse_header(std::string_view start, header* h) {
  if (start.size() < kMagicSize || !start.starts_with(kMagicStart) ||
      start[kMagicSize - 1] != '\n') {
    const std::string_view mark = start.substr(0, kMagicStart.size());
    const bool ours =
        kMagicStart.starts_with(mark) || mark.find_first_not_of('\0') == std::string_view::npos;
    return ours ? parsed::cut : parsed::foreign;
  }
  const char version = start[kMagicStart.size()];
  if (version > '2' && version <= '9') return parsed::later;
  if (version != '1' && version != '2') return parsed::cut;
  const std::size_t fields = version == '1' ? kVersion1Fields : kVersion2Fields;
  const std::size_t size = size_of_header(fields);
  if (start.size() < size) return parsed::cut;
  std::uint64_t v[kVersion2Fields];
  for (std::size_t i = 0; i < fields; ++i) {
    const char* field = start.data() + kMagicSize + i * kFieldSize;
    const char* digits_end = field + kFieldSize - 1;
    const auto [end, error] = std::from_chars(field, digits_end, v[i], 16);
    if (error != std::errc() || end != digits_end || *end != '\n') return parsed::cut;
  }
  if (hash_of(start.substr(0, size - kFieldSize)) != v[fields - 1]) return parsed::cut;
  *h = {version - '0', v[0], v[1], v[2], v[3], {}};
  h->file = version == '1' ? file_identity{0, v[4], 0, 0} : file_identity{v[4], v[5], v[6], v[7]};
  return parsed::whole;
}

stands identity(const header& h, const file_identity& now) {
  if (h.file.number != now.number) return stands::other;
  if (h.version == 1) return stands::torn;  // the file number is all it knows
  // A device renumbered (after a restart) keeps its files' birth times.
  if (h.file.birth_known() && now.birth_known()) {
    const bool same = h.file.birth_seconds == now.birth_seconds &&
                      h.file.birth_nanoseconds == now.birth_nanoseconds;
    return same ? stands::torn : stands::other;
  }
  return h.file.device == now.device ? stands::torn : stands::unknown;
}

comparison::comparison(const header& h, std::uint64_t size)
    : size_possible_(size >= std::min(h.old_size, h.new_size) &&
                     size <= std::max(h.old_size, h.new_size)),
      written_(size == h.new_size) {}

void comparison::add(std::string_view file, std::string_view old_bytes,
                     std::string_view new_bytes) {
  for (std::size_t i = 0; i < file.size() && torn_; ++i) {
    const char was = i < old_bytes.size() ? old_bytes[i] : '\0';
    const bool is_new = i < new_bytes.size() ? file[i] == new_bytes[i] : false;
    written_ = written_ && is_new;
    torn_ = is_new || file[i] == was || file[i] == '\0';
  }
}

stands comparison::result() const {
  if (!size_possible_) return stands::later;
  return written_ && torn_ ? stands::written : torn_ ? stands::torn : stands::later;
}

std::string unprotected_reason(std::string_view why) {
  return "it must be written in place, and no journal to undo a stopped write can be made "
         "beside it: " +
         std::string(why);
}

std::string kept_reason(std::string_view name, std::string_view why) {
  return "the journal " + std::string(name) +
         " beside it, of an earlier run's unfinished write, may not be this file's: " +
         std::string(why) +
         "; both are kept as they are: remove the journal to go on with the file as it is";
}

std::string unremoved_reason(std::string_view name, std::string_view why) {
  return "the journal " + std::string(name) +
         " beside it, of an earlier run's unfinished write, is done with but cannot be removed (" +
         std::string(why) + "); remove it to go on";
}

}  // namespace plexrank::journal_format
