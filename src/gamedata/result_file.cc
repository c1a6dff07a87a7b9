#include "gamedata/result_file.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>

#include "gamedata/coding.h"

namespace plexrank {

namespace {

// Reads as many of the n bytes as the stream delivers.
std::size_t read_some(std::FILE* f, std::uint8_t* out, std::size_t n) {
  return std::fread(out, 1, n, f);
}

// Positions the stream at section k. On success `*left` is the number of
// bytes from there to the end of the file.
section_status seek_section(result_file* file, std::size_t k, std::int64_t* left) {
  const std::int32_t pos = section_position(file->header, k);
  if (pos < 0) return section_status::bad_position;
  if (pos >= file->size) return section_status::past_end;
  if (fseeko(file->frst, static_cast<off_t>(pos), SEEK_SET) != 0) {
    return section_status::read_failed;
  }
  *left = file->size - pos;
  return section_status::ok;
}

}  // namespace

bool open_result_file(std::FILE* frst, result_file* file) {
  *file = result_file{};
  file->frst = frst;
  // A file's length comes from its inode; seeking to the end would also
  // make the stream read the file's last block.
  struct stat st;
  const int fd = fileno(frst);
  if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    file->size = st.st_size;
    return true;
  }
  if (fseeko(frst, 0, SEEK_END) != 0) return false;
  const off_t size = ftello(frst);
  if (size < 0 || fseeko(frst, 0, SEEK_SET) != 0) return false;
  file->size = size;
  return true;
}

bool read_header(result_file* file) {
  std::array<std::uint8_t, kHeaderSize> bytes{};
  const std::size_t got = read_some(file->frst, bytes.data(), bytes.size());
  file->header = decode_header(bytes);
  for (std::size_t k = got / 4; k < kSectionCount; ++k) file->header[k] = 0;
  return got == kHeaderSize;
}

std::int32_t section_position(const section_table& header, std::size_t k) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(header[k]) - 1u);
}

section open_section(result_file* file, std::size_t k, std::size_t record_size) {
  section s;
  std::int64_t left = 0;
  s.status = seek_section(file, k, &left);
  if (s.status != section_status::ok) return s;
  std::array<std::uint8_t, kCountSize> bytes;
  if (left < static_cast<std::int64_t>(kCountSize)) {
    s.status = section_status::count_cut;
    return s;
  }
  if (read_some(file->frst, bytes.data(), bytes.size()) != bytes.size()) {
    s.status = section_status::read_failed;
    return s;
  }
  const std::int16_t count = decode_int16(bytes.data());
  if (count < 0) {
    s.status = section_status::negative_count;
    return s;
  }
  s.count = count;
  const std::int64_t whole =
      (left - static_cast<std::int64_t>(kCountSize)) / static_cast<std::int64_t>(record_size);
  s.records = static_cast<std::int32_t>(std::min<std::int64_t>(count, whole));
  if (s.records < s.count) s.status = section_status::cut_short;
  return s;
}

section_status read_score(result_file* file, std::int16_t* game_day, date_text* event_date) {
  std::int64_t left = 0;
  const section_status status = seek_section(file, kScoreSection, &left);
  if (status != section_status::ok) return status;
  std::array<std::uint8_t, kScoreSectionSize> bytes{};
  const std::size_t want = static_cast<std::size_t>(
      std::min<std::int64_t>(left, static_cast<std::int64_t>(bytes.size())));
  const std::size_t got = read_some(file->frst, bytes.data(), want);
  if (got >= kScoreDateOffset + kEventDateSize) {
    std::copy_n(bytes.begin() + kScoreDateOffset, kEventDateSize, event_date->begin());
  }
  if (got >= kScoreDayOffset + 2) *game_day = decode_int16(&bytes[kScoreDayOffset]);
  if (got < want) return section_status::read_failed;
  return got == kScoreSectionSize ? section_status::ok : section_status::cut_short;
}

}  // namespace plexrank
