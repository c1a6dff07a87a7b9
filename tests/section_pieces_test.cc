#include "valuation/section_pieces.h"

#include <gtest/gtest.h>

#include <memory>

#include "test_util.h"

namespace plexrank {
namespace {

using testing::bytes;
using testing::put16;
using testing::put32;

// A kind whose records are numbered: each piece notes the numbers it saw
// and whether they ran on from one another, so that the section shows
// whether its records arrived in file order across the pieces.
struct numbered_section {
  static constexpr std::size_t kSection = kShipsSection;
  static constexpr std::size_t kRecordSize = 107;
  struct tally {
    std::int32_t first = -1, last = -1, seen = 0;
    bool in_order = true;
    void add(const tally& t) {
      in_order = in_order && t.in_order && (seen == 0 || t.seen == 0 || t.first == last + 1);
      if (seen == 0) first = t.first;
      if (t.seen != 0) last = t.last;
      seen += t.seen;
    }
  };
  static double initial_total(const section&) { return 0.0; }
  static void value_records(std::span<const std::uint8_t> records, const component_tables&,
                            piece<numbered_section>* out) {
    for (std::size_t at = 0; at < records.size(); at += kRecordSize) {
      const std::int32_t n = records[at] | (records[at + 1] << 8);
      tally t{n, n, 1};
      out->tally.add(t);
      out->value[out->values++] = 0.0;
    }
  }
  static section_status store(const section& sec, double, const tally& t, score* entry) {
    entry->no_capital_ships = t.in_order && t.first == 0 ? t.seen : -1;
    return sec.status;
  }
};

// A ships section of `records` numbered records.
bytes numbered_file(std::int32_t records) {
  constexpr std::size_t kSize = numbered_section::kRecordSize;
  bytes b(kHeaderSize + kCountSize + static_cast<std::size_t>(records) * kSize);
  for (std::size_t k = 0; k < kSectionCount; ++k) put32(&b, 4 * k, kHeaderSize + 1);
  put16(&b, kHeaderSize, static_cast<std::int16_t>(records));
  for (std::int32_t i = 0; i < records; ++i) {
    put16(&b, kHeaderSize + kCountSize + static_cast<std::size_t>(i) * kSize,
          static_cast<std::int16_t>(i));
  }
  return b;
}

// The section of `in`, its pieces read through `room` bytes of buffer and
// added to the total in file order, as the pass adds them.
section read_numbered(const random_access_file& in, std::size_t room, score* entry) {
  result_file file = open_result_file(in);
  EXPECT_TRUE(read_header(&file));
  const section sec = open_section(&file, kShipsSection, numbered_section::kRecordSize);
  piece_buffer buffer(room);
  section_total<numbered_section> total(sec);
  auto p = std::make_unique<piece<numbered_section>>();
  for (std::int32_t i = 0; i < no_pieces<numbered_section>(sec); ++i) {
    value_piece(in, sec, i, component_tables{}, &buffer, p.get());
    total.add(*p);
  }
  return total.finish(entry);
}

TEST(SectionPiecesTest, RecordsArriveInOrderAcrossPieces) {
  constexpr std::int32_t kRecords = 1500;  // well over one 64 KiB piece
  ASSERT_GT(no_pieces<numbered_section>(section{.records = kRecords}), 2);
  const memory_file in(numbered_file(kRecords));
  score entry;
  const section s = read_numbered(in, kPieceBytes, &entry);
  EXPECT_EQ(s.records, kRecords);
  EXPECT_EQ(entry.no_capital_ships, kRecords) << "every record, in file order";
}

// A piece read through a buffer smaller than itself, in several reads,
// still holds every record of it in file order, with whatever room; a read
// that fails in a later part of a piece leaves the section unread.
TEST(SectionPiecesTest, APieceReadInPartsHoldsItsRecordsInOrder) {
  constexpr std::int32_t kRecords = 1500;
  constexpr std::int64_t kLateInTheFirstPiece =
      kHeaderSize + kCountSize + 600 * numbered_section::kRecordSize;
  for (const std::size_t room : {std::size_t{0}, std::size_t{20000}, kPieceBytes}) {
    for (const std::int64_t bad : {std::int64_t{-1}, kLateInTheFirstPiece}) {
      const testing::failing_file in(numbered_file(kRecords), bad);
      score entry;
      const section s = read_numbered(in, room, &entry);
      if (bad < 0) {
        EXPECT_EQ(s.records, kRecords) << room << " bytes of room";
        EXPECT_EQ(entry.no_capital_ships, kRecords) << room << " bytes of room, in file order";
      } else {
        EXPECT_EQ(s.status, section_status::read_failed) << room << " bytes of room";
        EXPECT_EQ(s.records, 0) << room << " bytes of room";
      }
    }
  }
}

}  // namespace
}  // namespace plexrank
