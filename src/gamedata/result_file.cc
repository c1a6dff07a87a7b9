/*
 * Finds the sections of a result file and reports how much of each can be read. A caller binds the
 * file with open_result_file, then fills the table with read_header; until then each entry is 0,
 * which gives position -1 and bad_position. open_section and read_score both start by locating
 * their section and stop there if no byte of it is in the file. They leave the result_file
 * unchanged.
 */
#include "gamedata/result_file.h"

#include <algorithm>

#include "gamedata/coding.h"

namespace plexrank {

namespace {

// Reads as many of the bytes from `offset` as the file holds. False when
// the file fails.
bool read_some(const random_access_file& in, std::int64_t offset, std::span<std::uint8_t> out,
               std::size_t* got) {
  // A failed read sets the count to 0, so a caller may judge by the count alone, as read_header
  // does.
  const read_result r = in.read_at(offset, out);
  *got = r.status == read_status::ok ? r.bytes : 0;
  return r.status == read_status::ok;
}

// Where section k starts, and whether any of it lies in the file.
section locate_section(const result_file* file, std::size_t k) {
  section s;
  s.position = section_position(file->header, k);
  s.file_size = file->size;
  // In a file of 100 bytes, entry 100 gives position 99 and is accepted; entry 101 gives 100 and
  // is past_end.
  if (s.position < 0) {
    s.status = section_status::bad_position;
  } else if (s.position >= file->size) {
    s.status = section_status::past_end;
  }
  return s;
}

}  // namespace

result_file open_result_file(const random_access_file& in) {
  result_file file;
  file.in = &in;
  file.size = in.size();
  return file;
}

bool read_header(result_file* file) {
  std::array<std::uint8_t, kHeaderSize> bytes{};
  std::size_t got = 0;
  read_some(*file->in, 0, bytes, &got);
  file->header = decode_header(bytes);
  // The division drops a partly delivered entry: with 10 bytes read, entries 0 and 1 stay and
  // entry 2 is cleared despite its two bytes.
  for (std::size_t k = got / 4; k < kSectionCount; ++k) file->header[k] = 0;
  return got == kHeaderSize;
}

std::int32_t section_position(const section_table& header, std::size_t k) {
  // Unsigned arithmetic wraps where signed subtraction would overflow: the lowest int32 becomes
  // the highest, and 0 becomes -1.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(header[k]) - 1u);
}

section open_section(const result_file* file, std::size_t k, std::size_t record_size) {
  section s = locate_section(file, k);
  if (s.status != section_status::ok) return s;
  const std::int64_t left = file->size - s.position;
  if (left < static_cast<std::int64_t>(kCountSize)) {
    s.status = section_status::count_cut;
    return s;
  }
  std::array<std::uint8_t, kCountSize> bytes;
  std::size_t got = 0;
  // The size already promised both bytes, so a shortfall here is a failed read, not a cut count.
  if (!read_some(*file->in, s.position, bytes, &got) || got != bytes.size()) {
    s.status = section_status::read_failed;
    return s;
  }
  s.count = decode_int16(bytes.data());
  if (s.count < 0) {
    s.status = section_status::negative_count;
    return s;
  }
  // With 200 bytes left and 85-byte records, (200 - 2) / 85 gives 2, so a count of 5 yields 2
  // records and cut_short. `record_size` must not be 0.
  const std::int64_t whole =
      (left - static_cast<std::int64_t>(kCountSize)) / static_cast<std::int64_t>(record_size);
  // The minimum is taken in 64 bits because `whole` may exceed an int32; the result cannot exceed
  // the int16 count.
  s.records = static_cast<std::int32_t>(std::min<std::int64_t>(s.count, whole));
  if (s.records < s.count) s.status = section_status::cut_short;
  return s;
}

section read_score(const result_file* file, score_fields* fields) {
  section s = locate_section(file, kScoreSection);
  if (s.status != section_status::ok) return s;
  std::array<std::uint8_t, kScoreSectionSize> bytes{};
  // Asking only for what the file should hold lets the end tell a failed read from a short
  // section.
  const std::size_t want = static_cast<std::size_t>(
      std::min<std::int64_t>(file->size - s.position, static_cast<std::int64_t>(bytes.size())));
  std::size_t got = 0;
  const bool read = read_some(*file->in, s.position, std::span(bytes.data(), want), &got);
  if (got >= kScoreDateOffset + kEventDateSize) {
    fields->event_date.emplace();
    std::copy_n(bytes.begin() + kScoreDateOffset, kEventDateSize, fields->event_date->begin());
  }
  // The day needs 142 bytes, so a section of 100 gives a date but no day. Fields not delivered
  // keep what the caller passed in.
  if (got >= kScoreDayOffset + 2) fields->game_day = decode_int16(&bytes[kScoreDayOffset]);
  if (!read || got < want) {
    s.status = section_status::read_failed;
  } else if (got != kScoreSectionSize) {
    s.status = section_status::cut_short;
  }
  return s;
}

}  // namespace plexrank
