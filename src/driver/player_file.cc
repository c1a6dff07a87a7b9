/*
 * Values one result file in pieces that several threads may share, then gathers and prints what
 * was found wrong with it. open reads the table, counts and score section and fixes the piece
 * numbering; value routes a piece number to its section, values the piece outside the lock and
 * queues it under the lock; add_due moves queued pieces into the section's total in file order.
 * finish takes the totals and builds the file_report that print_report turns into messages. open
 * must return before the first value, and every value call before finish.
 */
#include "driver/player_file.h"

#include <algorithm>
#include <cinttypes>
#include <memory>
#include <string>
#include <utility>

namespace plexrank {

namespace {

const char* describe(section_status status) {
  switch (status) {
    case section_status::ok: break;
    case section_status::bad_position: return "its position lies before the start of the file";
    case section_status::past_end: return "it starts at or past the end of the file";
    case section_status::count_cut: return "the file ends inside its record count";
    case section_status::negative_count: return "its record count is negative";
    case section_status::cut_short: return "the file ends inside it";
    case section_status::bad_component: return "a ship names a component outside the tables";
    case section_status::read_failed: return "the file could not be read";
  }
  return "";
}

// Records read against records claimed are told only where the count was
// read and the file disagrees with it.
bool tells_records(section_status status) {
  return status == section_status::cut_short || status == section_status::negative_count;
}

// Whether a counted section gave its count.
bool delivered(const section& s) {
  // A negative count or a section cut short still counts as delivered, because the count itself
  // was read.
  return s.status != section_status::bad_position && s.status != section_status::past_end &&
         s.status != section_status::count_cut;
}

// One fprintf per warning, its numbers formatted there: a damaged file can
// hold a warning for every section, and fuzzing builds millions of them.
// Without `err`, only the "error" line of a position that cannot be set.
void report(const section& s, bool counted, const char* name, const char* what, std::FILE* out,
            std::FILE* err) {
  if (s.status == section_status::ok) return;
  if (s.status == section_status::bad_position) std::fputs("error\n", out);
  if (err == nullptr) return;
  if (counted && tells_records(s.status)) {
    std::fprintf(err,
                 "plexrank: warning: %s: %s: %s (%" PRId32 " of %" PRId32
                 " records, section at byte %" PRId32 ", file %" PRId64 " bytes)\n",
                 name, what, describe(s.status), s.records, s.count, s.position, s.file_size);
  } else {
    std::fprintf(err,
                 "plexrank: warning: %s: %s: %s (section at byte %" PRId32 ", file %" PRId64
                 " bytes)\n",
                 name, what, describe(s.status), s.position, s.file_size);
  }
}

}  // namespace

void print_report(const std::string& name, const file_report& r, std::FILE* out, std::FILE* err) {
  if (!r.readable) {
    std::fprintf(err,
                 "plexrank: warning: %s: no section of it can be read (file %" PRId64
                 " bytes), so it counts as not read\n",
                 name.c_str(), r.file_size);
    // With err null, report still writes "error" to out for each position that cannot be set.
    err = nullptr;  // the one warning says it all
  } else if (r.header_cut) {
    std::fprintf(err, "plexrank: warning: %s: section table: %s (file %" PRId64 " bytes)\n",
                 name.c_str(), describe(section_status::cut_short), r.file_size);
  }
  std::apply(
      [&](auto... kinds) {
        // The comma fold runs left to right, so k walks r.valued in the order of valued_sections;
        // the kinds objects only carry their types.
        std::size_t k = 0;
        (report(r.valued[k++], true, name.c_str(), decltype(kinds)::kName, out, err), ...);
      },
      valued_sections{});
  // Passed as uncounted, so a score section cut short is told without record numbers.
  report(r.score, false, name.c_str(), "score section", out, err);
}

void player_file::open(const random_access_file& in) {
  file_ = open_result_file(in);
  header_cut_ = !read_header(&file_);
  std::apply([&](auto&... w) { (open_counted(w), ...); }, work_);
  score_ = read_score(&file_, &fields_);
  pieces_ = std::apply([](const auto&... w) { return (w.pieces + ...); }, work_);
  // Counts down over all sections together. It is set without the lock, so no thread may call
  // value yet. With no pieces at all, no value call ever returns true.
  pieces_left_ = pieces_;
}

template <typename Kind>
void player_file::open_counted(section_work<Kind>& w) {
  w.sec = open_section(&file_, Kind::kSection, Kind::kRecordSize);
  // Needs the section just opened. It is made even when the section has no pieces, since finish
  // dereferences every total.
  w.total.emplace(w.sec);
  w.pieces = no_pieces<Kind>(w.sec);
  w.valued = in_order<std::unique_ptr<piece<Kind>>>(static_cast<std::size_t>(w.pieces));
}

bool player_file::value(std::int32_t i, const component_tables& tables, piece_buffer* buffer) {
  return value_in<0>(i, tables, buffer);
}

// Piece i counted from the first piece of valued section K.
template <std::size_t K>
bool player_file::value_in(std::int32_t i, const component_tables& tables, piece_buffer* buffer) {
  auto& w = std::get<K>(work_);
  if constexpr (K + 1 < kValuedSections) {
    // With sections of 3, 0 and 2 pieces, i = 3 becomes 0 in the second section, which is empty,
    // and so 0 in the third. The last section is not checked, so i must be below pieces().
    if (i >= w.pieces) return value_in<K + 1>(i - w.pieces, tables, buffer);
  }
  return value_piece_of(w, i, tables, buffer);
}

template <typename Kind>
bool player_file::value_piece_of(section_work<Kind>& w, std::int32_t i,
                                 const component_tables& tables, piece_buffer* buffer) {
  auto valued = std::make_unique_for_overwrite<piece<Kind>>();
  Kind::kReader(*file_.in, w.sec, i, tables, buffer, valued.get());
  bool last = false, add = false;
  {
    const std::lock_guard lock(m_);
    // A piece that arrives early waits here: if piece 1 comes before piece 0, nothing is due until
    // 0 arrives, and then both are queued, 0 first.
    w.valued.arrive(static_cast<std::size_t>(i), std::move(valued),
                    [&](std::unique_ptr<piece<Kind>>& next) { w.due.push_back(std::move(next)); });
    last = --pieces_left_ == 0;
    // If another thread is already adding, this one just leaves its pieces: that thread looks at
    // due again before it stops.
    add = !w.adding && !w.due.empty();
    w.adding = w.adding || add;
  }
  if (add) add_due(w);
  // True means that no piece is left to value, not that the totals are complete: another thread
  // may still be in add_due.
  return last;
}

// One thread at a time adds the due pieces to the total, outside the lock,
// so that no thread waits on another's additions: the others leave their
// pieces and go on valuing.
template <typename Kind>
void player_file::add_due(section_work<Kind>& w) {
  for (;;) {
    std::vector<std::unique_ptr<piece<Kind>>> batch;
    {
      const std::lock_guard lock(m_);
      batch.swap(w.due);
      // Finding due empty and clearing adding happen under one lock, so a piece queued later sees
      // adding false and its thread takes over; otherwise it could be left unadded.
      if (batch.empty()) {
        w.adding = false;
        return;
      }
    }
    for (const auto& next : batch) w.total->add(*next);
  }
}

// Reads the totals without the lock, so no add_due may still be running.
file_report player_file::finish(score* entry) const {
  file_report r;
  r.header_cut = header_cut_;
  r.file_size = file_.size;
  std::apply(
      [&](const auto&... w) {
        std::size_t k = 0;
        ((r.valued[k++] = w.total->finish(entry)), ...);
      },
      work_);
  r.score = score_;
  r.readable = fields_.game_day || fields_.event_date ||
               std::any_of(r.valued.begin(), r.valued.end(), delivered);
  return r;
}

std::string result_file_name(std::size_t x) {
  return "player" + std::to_string(x + 1) + ".rst";
}

void print_not_opened(const std::string& path, std::FILE* out) {
  std::fprintf(out, "ERROR: Cannot open the result file %s\n", path.c_str());
}

// The result may point into reason, so it is valid only while that string lives unchanged.
const char* reason_or_unread(const std::string& reason) {
  return reason.empty() ? "the file could not be read" : reason.c_str();
}

void print_not_read(const std::string& path, const std::string& reason, std::FILE* out,
                    std::FILE* err) {
  print_not_opened(path, out);
  std::fprintf(err, "plexrank: %s: %s\n", path.c_str(), reason_or_unread(reason));
}

}  // namespace plexrank
