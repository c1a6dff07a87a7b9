// Reading a player's result file: the section table, section framing and
// the score section.
//
// A result file opens with eight int32 section positions counted from 1
// (see records.h). A section is read from byte header[k] - 1, the
// subtraction done in 32-bit two's complement. Counted sections hold an
// int16 record count and then the records.
//
// Damaged files are the normal case here, not the exception: files come cut
// short, padded or overwritten. The rules, so that no reader ever values
// bytes that are not its section's:
//   - a position below 0 cannot be set: the section is empty (bad_position);
//   - a position at or past the end of the file: the section is empty;
//   - a count that is not there in full, or a negative count: no records;
//   - only records delivered in full are read, so a section cut short holds
//     the whole records that are in the file.
// Every read names its offset in the file (random_access_file.h): a reader
// keeps no position and no state between files, so files, and the sections
// of one file, can be read side by side.
#ifndef PLEXRANK_GAMEDATA_RESULT_FILE_H_
#define PLEXRANK_GAMEDATA_RESULT_FILE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "gamedata/random_access_file.h"
#include "gamedata/records.h"

namespace plexrank {

// What became of one section; anything but `ok` means the file is damaged.
enum class section_status {
  ok,
  bad_position,    // the position is negative: no byte of the file is there
  past_end,        // the section starts at or after the end of the file
  count_cut,       // the file ends inside the record count
  negative_count,  // the record count is below zero
  cut_short,       // the file ends inside the section: fewer whole records
                   // than the count says, or a short score section
  bad_component,   // a record names a component number outside its table
  read_failed,     // the file failed while reading bytes it said it held
};

struct result_file {
  const random_access_file* in = nullptr;  // not owned
  std::int64_t size = 0;                   // the file's length in bytes
  section_table header{};
};

// Binds an open file to a result_file; the file must outlive it.
result_file open_result_file(const random_access_file& in);

// Reads the section table from the file's first 32 bytes. Entries that the
// file does not supply in full are 0. False when it is cut short.
bool read_header(result_file* file);

// The byte offset at which section k starts: header[k] - 1 in 32 bits.
std::int32_t section_position(const section_table& header, std::size_t k);

// One section as read, with what a report of its damage needs.
struct section {
  section_status status = section_status::ok;
  std::int32_t position = 0;   // 0-based offset of its first byte (may be < 0)
  std::int64_t file_size = 0;  // the whole file's length in bytes
  std::int32_t count = 0;      // records its count claims, as the file gives
                               // it (negative too; 0 if not delivered)
  std::int32_t records = 0;    // whole records the file holds and that were
                               // read, <= count
};

// The offset of a counted section's first record.
inline std::int64_t first_record(const section& s) {
  return static_cast<std::int64_t>(s.position) + static_cast<std::int64_t>(kCountSize);
}

// Reads the count of section k. `records` is the number of records of
// `record_size` that may then be read from first_record().
section open_section(const result_file* file, std::size_t k, std::size_t record_size);

using date_text = std::array<char, kEventDateSize>;

// What a score section gave: the date only when all 10 of its bytes are in
// the file, the day only when both of its bytes are.
struct score_fields {
  std::optional<std::int16_t> game_day;
  std::optional<date_text> event_date;
};

// Reads the score section into `fields`. The section holds no records.
section read_score(const result_file* file, score_fields* fields);

}  // namespace plexrank

#endif  // PLEXRANK_GAMEDATA_RESULT_FILE_H_
