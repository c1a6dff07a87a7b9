// A counted section valued a piece at a time.
//
// A section's records are read in pieces: piece i holds records
// i * kPieceRecords<N> onward, at most 64 KiB of them. A piece is read and
// valued on its own, a read at a time, into its records' values in file order and
// what its records add to the section's counts. The pieces are then added
// to the section total strictly in file order, one value at a time, which
// is exactly the sum that walking the section record by record forms. So
// pieces may be valued side by side, on any thread and in any order, and
// the total is still the same to the bit.
//
// A kind describes one valued section (ship_section, planet_section,
// starbase_section): which section it is, its name in messages, the size
// of its records, its reader of a piece (`kReader`: read_ships and its kin,
// which the pass calls for every piece), how a piece's records are valued
// and tallied, the total the section starts from, and what its totals
// become in a player's score entry (`store`, which returns the section's
// status). A section that could not be read in full values nothing and
// holds no records.
#ifndef PLEXRANK_VALUATION_SECTION_PIECES_H_
#define PLEXRANK_VALUATION_SECTION_PIECES_H_

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "gamedata/component_tables.h"
#include "gamedata/random_access_file.h"
#include "gamedata/result_file.h"
#include "valuation/arithmetic.h"
#include "valuation/score.h"

namespace plexrank {

constexpr std::size_t kPieceBytes = 65536;

template <std::size_t N>
constexpr std::size_t kPieceRecords = kPieceBytes / N;

// Room for the bytes of a piece, or for a part of one: a piece is read in
// as many reads as the room takes, whole records each. Many threads each
// holding a buffer read less at a time, so that their buffers together
// stay small; one reads a piece in one call.
class piece_buffer {
 public:
  static constexpr std::size_t kLeastBytes = 16384;

  // Room for `bytes`, held between kLeastBytes and kPieceBytes.
  explicit piece_buffer(std::size_t bytes = kPieceBytes)
      : size_(std::clamp(bytes, kLeastBytes, kPieceBytes)),
        bytes_(std::make_unique_for_overwrite<std::uint8_t[]>(size_)) {}

  // Room for the records of `size` bytes each it holds whole.
  template <std::size_t Size>
  std::size_t records() const {
    return size_ / Size;
  }
  std::uint8_t* data() { return bytes_.get(); }

 private:
  std::size_t size_;
  std::unique_ptr<std::uint8_t[]> bytes_;
};

template <typename Kind>
struct piece {
  std::array<double, kPieceRecords<Kind::kRecordSize>> value;
  std::size_t values = 0;  // values held, in file order
  typename Kind::tally tally{};
  bool complete = true;  // every record of the piece was delivered
};

// How many pieces the records of `sec` make.
template <typename Kind>
std::int32_t no_pieces(const section& sec) {
  constexpr auto kRecords = static_cast<std::int32_t>(kPieceRecords<Kind::kRecordSize>);
  return sec.records <= 0 ? 0 : (sec.records + kRecords - 1) / kRecords;
}

// Reads piece i of `sec` through `buffer` and values it into `out`: the
// body of every kind's reader.
template <typename Kind>
void value_piece(const random_access_file& in, const section& sec, std::int32_t i,
                 const component_tables& tables, piece_buffer* buffer, piece<Kind>* out) {
  constexpr std::size_t kSize = Kind::kRecordSize;
  constexpr auto kRecords = static_cast<std::int32_t>(kPieceRecords<kSize>);
  const std::int32_t first = i * kRecords;
  const auto n = static_cast<std::size_t>(std::min(kRecords, sec.records - first));
  out->values = 0;  // the values themselves are written before they are read
  out->tally = typename Kind::tally{};
  out->complete = true;
  std::int64_t at = first_record(sec) + static_cast<std::int64_t>(first) * std::int64_t{kSize};
  const std::size_t per_read = buffer->records<kSize>();
  for (std::size_t done = 0; done < n; done += per_read) {
    const std::span<std::uint8_t> bytes(buffer->data(), std::min(per_read, n - done) * kSize);
    const read_result got = in.read_at(at, bytes);
    if (got.status != read_status::ok || got.bytes != bytes.size()) {
      out->complete = false;
      return;
    }
    Kind::value_records(bytes, tables, out);
    at += static_cast<std::int64_t>(bytes.size());
  }
}

// The section's total, fed its pieces in file order.
template <typename Kind>
class section_total {
 public:
  explicit section_total(const section& sec) : sec_(sec), total_(Kind::initial_total(sec)) {}

  void add(const piece<Kind>& p) {
    for (std::size_t k = 0; k < p.values; ++k) total_ = add_term(p.value[k], total_);
    tally_.add(p.tally);
    complete_ = complete_ && p.complete;
  }

  // Writes the section's score and counts into `entry`; the section as read.
  section finish(score* entry) const {
    section sec = sec_;
    if (!complete_) {
      sec.status = section_status::read_failed;
      sec.records = 0;
      Kind::store(sec, 0.0, typename Kind::tally{}, entry);
      return sec;
    }
    sec.status = Kind::store(sec, total_, tally_, entry);
    return sec;
  }

 private:
  section sec_;
  double total_;
  typename Kind::tally tally_{};
  bool complete_ = true;
};

}  // namespace plexrank

#endif  // PLEXRANK_VALUATION_SECTION_PIECES_H_
