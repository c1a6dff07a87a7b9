/*
 * Checks how a result file held in memory is opened and how damage in it is reported. The file
 * starts with a table of one-based section positions, which read_header must load before
 * open_section or read_score can find a section. The tests cut the file, or change an entry or a
 * count, and expect a status together with only the data that is present in full.
 */
#include "gamedata/result_file.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "test_util.h"

namespace plexrank {
namespace {

using testing::bytes;
using testing::put16;
using testing::put32;

// A result file of a section table and `body`, every entry pointing at the
// body's first byte unless set otherwise.
bytes file_with(const bytes& body, std::int32_t entry = kHeaderSize + 1) {
  // Entries count from 1, so the default of kHeaderSize + 1 = 33 means byte 32, the first one
  // after the table.
  bytes b(kHeaderSize);
  for (std::size_t k = 0; k < kSectionCount; ++k) put32(&b, 4 * k, entry);
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

// Drops read_header's result, since the files passed here hold the whole table. Callers keep the
// memory_file in a local for as long as they use what is returned.
result_file opened(const memory_file& f) {
  result_file file = open_result_file(f);
  read_header(&file);
  return file;
}

TEST(ResultFileTest, ShortSectionTableZeroesTheEntriesItDoesNotHoldInFull) {
  // Only whole four-byte entries count: 3 bytes hold none, 7 hold one and 31 hold seven. Just the
  // full 32 make read_header return true.
  for (std::size_t length : std::initializer_list<std::size_t>{0, 3, 4, 7, 31, 32}) {
    bytes b = file_with({});
    b.resize(length);
    memory_file f(b);
    result_file file = open_result_file(f);
    file.header.fill(99);  // as a previous file would have left it
    EXPECT_EQ(read_header(&file), length == kHeaderSize) << length;
    for (std::size_t k = 0; k < kSectionCount; ++k) {
      EXPECT_EQ(file.header[k], k < length / 4 ? kHeaderSize + 1 : 0) << length << " " << k;
    }
  }
}

TEST(ResultFileTest, PositionIsEntryMinusOneIn32Bits) {
  section_table h{};
  h[0] = 0;
  h[1] = 1;
  // The subtraction has to wrap round to the largest position; in plain signed arithmetic this
  // step would be undefined.
  h[2] = INT32_MIN;
  h[3] = 0x10000;  // the borrow stays in the low half
  EXPECT_EQ(section_position(h, 0), -1);
  EXPECT_EQ(section_position(h, 1), 0);
  EXPECT_EQ(section_position(h, 2), INT32_MAX);
  EXPECT_EQ(section_position(h, 3), 0xFFFF);
}

TEST(ResultFileTest, DamagedSectionsHoldOnlyWholeRecords) {
  // A body opens with a two-byte count, low byte first, so 0xFD 0xFF is -3. The last case claims 3
  // records but has 21 bytes for them, so 21 / 10 = 2 are usable. The entry kHeaderSize + 3 gives
  // position 34, exactly the size of its file.
  constexpr std::size_t kRecord = 10;
  struct {
    const char* what;
    bytes file;
    section_status status;
    std::int32_t count, records;
  } cases[] = {
      {"whole",
       file_with({2, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}),
       section_status::ok, 2, 2},
      {"empty", file_with({0, 0}), section_status::ok, 0, 0},
      {"zero entry", file_with({2, 0}, 0), section_status::bad_position, 0, 0},
      {"negative entry", file_with({2, 0}, -50), section_status::bad_position, 0, 0},
      {"at the end", file_with({2, 0}, kHeaderSize + 3), section_status::past_end, 0, 0},
      {"beyond the end", file_with({2, 0}, INT32_MIN), section_status::past_end, 0, 0},
      {"count cut", file_with({2}), section_status::count_cut, 0, 0},
      {"negative count", file_with({0xFD, 0xFF, 1, 2, 3}), section_status::negative_count, -3, 0},
      {"records cut",
       file_with({3, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21}),
       section_status::cut_short, 3, 2},
  };
  for (const auto& c : cases) {
    memory_file f(c.file);
    result_file file = opened(f);
    const section s = open_section(&file, kShipsSection, kRecord);
    EXPECT_EQ(s.status, c.status) << c.what;
    EXPECT_EQ(s.count, c.count) << c.what;
    EXPECT_EQ(s.records, c.records) << c.what;
  }
}

bytes score_section(const char* date, std::int16_t day) {
  bytes b(kScoreSectionSize, 0x55);
  // Copies the ten date characters without a terminator.
  std::memcpy(b.data(), date, kEventDateSize);
  put16(&b, kScoreDayOffset, day);
  return b;
}

TEST(ResultFileTest, ScoreSectionReplacesOnlyWhatTheFileHoldsInFull) {
  const date_text before{'o', 'l', 'd', 0, 0, 0, 0, 0, 0, 0};
  const date_text after{'0', '7', '-', '0', '4', '-', '2', '0', '2', '7'};
  struct {
    std::size_t length;  // bytes of the score section in the file
    bool date_replaced, day_replaced;
    section_status status;
  } cases[] = {
      {0, false, false, section_status::past_end},  {9, false, false, section_status::cut_short},
      {10, true, false, section_status::cut_short}, {141, true, false, section_status::cut_short},
      {142, true, true, section_status::cut_short}, {144, true, true, section_status::ok},
  };
  // The date needs bytes 0 to 9 and the day bytes 140 and 141. A length of 141 therefore leaves
  // the day unset and 142 sets it, though the section counts as cut short until all 144 bytes are
  // there.
  for (const auto& c : cases) {
    bytes body = score_section("07-04-2027", 42);
    body.resize(c.length);
    memory_file f(file_with(body));
    result_file file = opened(f);
    score_fields fields;
    EXPECT_EQ(read_score(&file, &fields).status, c.status) << c.length;
    EXPECT_EQ(fields.event_date.value_or(before), c.date_replaced ? after : before) << c.length;
    // The value_or fallback plays the part of a caller that keeps its earlier value when a field
    // was not read.
    EXPECT_EQ(fields.game_day.value_or(7), c.day_replaced ? 42 : 7) << c.length;
  }
}

TEST(ResultFileTest, ScoreSectionAtAnInvalidPositionKeepsDayAndDate) {
  memory_file f(file_with(score_section("07-04-2027", 42), 0));
  result_file file = opened(f);
  score_fields fields;
  EXPECT_EQ(read_score(&file, &fields).status, section_status::bad_position);
  EXPECT_FALSE(fields.game_day.has_value());
  EXPECT_FALSE(fields.event_date.has_value());
}

}  // namespace
}  // namespace plexrank
