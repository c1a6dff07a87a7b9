#include "valuation/section_pieces.h"

#include <gtest/gtest.h>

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

TEST(SectionPiecesTest, RecordsArriveInOrderAcrossPieces) {
  constexpr std::int32_t kRecords = 1500;  // well over one 64 KiB piece
  constexpr std::size_t kSize = numbered_section::kRecordSize;
  bytes b(kHeaderSize + kCountSize + kRecords * kSize);
  for (std::size_t k = 0; k < kSectionCount; ++k) put32(&b, 4 * k, kHeaderSize + 1);
  put16(&b, kHeaderSize, kRecords);
  for (std::int32_t i = 0; i < kRecords; ++i) {
    put16(&b, kHeaderSize + kCountSize + static_cast<std::size_t>(i) * kSize,
          static_cast<std::int16_t>(i));
  }
  ASSERT_GT(no_pieces<numbered_section>(section{.records = kRecords}), 2);
  testing::opened_result_file file(b);
  score entry;
  const section s = read_section<numbered_section>(file.get(), component_tables{}, &entry);
  EXPECT_EQ(s.records, kRecords);
  EXPECT_EQ(entry.no_capital_ships, kRecords) << "every record, in file order";
}

}  // namespace
}  // namespace plexrank
