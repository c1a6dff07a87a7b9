// The score history read, merged and written again, with the standings JSON
// and page drawn from it, as a run that records a turn does.
//
// Input: a little-endian 16-bit length L, then L bytes that describe this
// run's turn (bytes past them read as zero), then the history's text. The
// turn: the day, a 16-bit mask of the players whose files were read (bit
// 15 asks for the page, which costs as much as the rest), the ten date
// bytes, and for each player a name (a length byte, then its bytes) and its
// scores and counts, each a zigzag LEB128 number (so a few bytes reach any
// 64-bit value); the rows come from the program's own turn_rows and
// ranking, the name and date decoded from code page 437 as a run's are.
//
// Checks, beyond the sanitizers:
//  - a text refused names a line of the text and a field of a row;
//    parse_history refuses it the same way and keeps no rows;
//  - what is written reads back the same: the rows read, written again,
//    read back equal, and so do they with a byte order mark before the
//    text, with LF line ends (where no field holds a line end) and without
//    the last line end; a text that scanning calls canonical is exactly
//    what writing its rows gives, and writing sorted rows is canonical;
//  - merging the turn into the text in place (merge_into_text, from the
//    text as it came or from its canonical form) gives the full rewrite,
//    format_history(merge_history(rows, turn)), byte for byte; merging it
//    again changes nothing; every other day's rows stay as they were, and
//    a turn read in full stands as the day's rows;
//  - nothing grows past its bounds: the merged text is at most the old one
//    and the turn's rows, and, under the sanitizers' allocator, scanning a
//    history holds no more than 128 KiB and four times its text at once
//    (a row's fields are never split out beyond what a row holds);
//  - the JSON is valid UTF-8 and JSON, with the values of the turn's rows;
//    the page, drawn from the scanned history as a run draws it, is valid
//    UTF-8 and is a page that a later run may replace (when asked for).
#include <sanitizer/allocator_interface.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "leb128.h"
#include "report/history.h"
#include "report/standings_json.h"
#include "report/standings_page.h"
#include "report/text.h"
#include "valuation/score.h"

using namespace plexrank;

// Present only in the sanitizer build, whose allocator counts the heap.
#pragma weak __sanitizer_install_malloc_and_free_hooks
#pragma weak __sanitizer_get_allocated_size

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

// The bytes that describe the turn, read in order; zeros past their end.
class turn_bytes {
 public:
  explicit turn_bytes(std::span<const std::uint8_t> b) : b_(b) {}
  std::uint8_t byte() { return at_ < b_.size() ? b_[at_++] : 0; }
  std::int64_t number() { return leb128::read_signed(this); }

 private:
  std::span<const std::uint8_t> b_;
  std::size_t at_ = 0;
};

// This run's turn, as the pass leaves it.
struct turn {
  score_table player{};
  ranking order{};
  std::array<bool, kPlayers> read{};
  std::int16_t day = 0;
  date_text date{};
  std::vector<history_row> rows;
  bool page = false;
};

turn turn_of(turn_bytes in) {
  turn t;
  t.day = static_cast<std::int16_t>(in.number());
  const std::uint16_t mask = static_cast<std::uint16_t>(in.byte() | in.byte() << 8);
  t.page = (mask & 0x8000) != 0;
  for (char& c : t.date) c = static_cast<char>(in.byte());
  for (std::size_t x = 0; x < kPlayers; ++x) {
    t.read[x] = (mask >> x & 1) != 0;
    score& s = t.player[x];
    const std::size_t length = in.byte() % s.name.size();
    for (std::size_t i = 0; i < length; ++i) s.name[i] = static_cast<char>(in.byte());
    for_each_row_field([&](const auto& f) {  // each value the valuation gives, in turn
      using field = std::remove_cvref_t<decltype(f)>;
      if constexpr (!std::is_null_pointer_v<decltype(field::source)>) {
        s.*field::source =
            static_cast<std::remove_cvref_t<decltype(s.*field::source)>>(in.number());
      }
    });
  }
  t.order = rank_players(t.player);
  t.rows = turn_rows(t.player, t.order, t.read, t.day, t.date);
  return t;
}

bool utf8(std::string_view text) {
  return first_invalid_utf8(text) == std::string_view::npos;
}

bool by_day_then_rank(const history_row& a, const history_row& b) {
  return a.game_day != b.game_day ? a.game_day < b.game_day : a.rank < b.rank;
}

std::vector<history_row> rows_of(std::string_view text) {
  history_parse p = parse_history(text);
  check(p.fault == history_fault::none);
  return std::move(p.rows);
}

// Merges the turn into the text as a run does; whether the text was
// canonical, so merged in place.
bool merge_text(std::string* text, const std::vector<history_row>& turn) {
  const history_scan scan = scan_history(*text, turn.front().game_day, [](const history_row&) {});
  check(scan.fault == history_fault::none);
  merge_into_text(text, scan, turn);
  return scan.canonical;
}

// The heap held at once while scanning, under the sanitizers' allocator.
struct heap_watch {
  static inline bool on = false;
  static inline std::int64_t live = 0, peak = 0;
  static void on_malloc(const volatile void* p, size_t size) {
    if (!on || p == nullptr) return;
    live += static_cast<std::int64_t>(size);
    peak = std::max(peak, live);
  }
  static void on_free(const volatile void* p) {
    if (on && p != nullptr) live -= static_cast<std::int64_t>(__sanitizer_get_allocated_size(p));
  }
};

bool install_hooks() {
  return __sanitizer_install_malloc_and_free_hooks != nullptr &&
         __sanitizer_install_malloc_and_free_hooks(heap_watch::on_malloc, heap_watch::on_free) != 0;
}

void check_scan_memory(std::string_view text, std::int16_t day) {
  static const bool hooked = install_hooks();
  if (!hooked) return;
  heap_watch::live = heap_watch::peak = 0;
  heap_watch::on = true;
  scan_history(text, day, [](const history_row&) {});
  heap_watch::on = false;
  // Tables of the scan's own that do not grow with the text (a bit for
  // every day and player is 90 KB), then a row's text, its fields and the
  // row read from them, and the row written again to compare: a few times
  // the longest line.
  check(heap_watch::peak <= 131072 + 4 * static_cast<std::int64_t>(text.size()));
}

std::size_t lines_in(std::string_view text) {
  return 1 + static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

void check_refused(std::string_view text, const history_scan& scan) {
  check(scan.line >= 1 && scan.line <= lines_in(text) && scan.field < kHistoryFields.size());
  const history_parse p = parse_history(text);
  check(p.rows.empty() && p.fault == scan.fault && p.line == scan.line && p.field == scan.field);
}

bool holds_line_end(const history_row& r) {
  for (const std::string* s : {&r.event_date, &r.name}) {
    if (s->find_first_of("\r\n") != std::string::npos) return true;
  }
  return false;
}

// `rows` were read from `text` by `scan`.
void check_written_reads_back(std::string_view text, const history_scan& scan,
                              const std::vector<history_row>& rows) {
  const std::string written = format_history(rows);
  if (scan.canonical) check(text == written);
  check(rows_of(written) == rows);
  // With a byte order mark, and without the last line end.
  check(rows_of("\xEF\xBB\xBF" + written.substr(0, written.size() - 2)) == rows);
  if (std::none_of(rows.begin(), rows.end(), holds_line_end)) {
    std::string lf = written;
    std::erase(lf, '\r');
    check(rows_of(lf) == rows);
  }
}

void check_merge(const std::string& text, const history_scan& scan,
                 const std::vector<history_row>& rows, const turn& t) {
  const std::vector<history_row> merged = merge_history(rows, t.rows);
  const std::string rewritten = format_history(merged);
  check(rows_of(rewritten) == merged);
  std::string as_given = text;
  merge_into_text(&as_given, scan, t.rows);
  check(as_given == rewritten);
  // Written sorted, the history is canonical, and the turn goes in place.
  std::string canonical = format_history(merge_history(rows, {}));
  check(merge_text(&canonical, t.rows));
  check(canonical == rewritten);
  check(merge_text(&canonical, t.rows));
  check(canonical == rewritten);  // a rerun of the turn changes nothing
  check(rewritten.size() <= format_history(rows).size() + format_history(t.rows).size());

  std::vector<history_row> others, day;
  for (const history_row& r : rows) {
    if (r.game_day != t.day) others.push_back(r);
  }
  std::stable_sort(others.begin(), others.end(), by_day_then_rank);
  std::vector<history_row> merged_others;
  for (const history_row& r : merged) (r.game_day == t.day ? day : merged_others).push_back(r);
  check(merged_others == others);
  if (std::all_of(t.read.begin(), t.read.end(), [](bool r) { return r; })) check(day == t.rows);
}

void check_json(const turn& t) {
  const std::string json = format_standings_json(t.player, t.order, t.read, t.day, t.date);
  check(utf8(json));
  const nlohmann::json doc = nlohmann::json::parse(json);
  check(doc.at("game_day") == t.day);
  const bool any_read = std::any_of(t.read.begin(), t.read.end(), [](bool r) { return r; });
  check(any_read ? doc.at("event_date") == t.rows.front().event_date
                 : doc.at("event_date").is_null());
  const nlohmann::json& players = doc.at("players");
  check(players.size() == kPlayers);
  for (std::size_t k = 0; k < kPlayers; ++k) {
    const nlohmann::json& p = players[k];
    const history_row& r = t.rows[k];
    check(p.at("rank") == r.rank && p.at("player") == r.player && p.at("name") == r.name &&
          p.at("total_score") == r.total_score && p.at("ship_score") == r.ship_score &&
          p.at("planet_score") == r.planet_score && p.at("starbase_score") == r.starbase_score &&
          p.at("minefield_score") == r.minefield_score && p.at("no_starbases") == r.no_starbases &&
          p.at("no_planets") == r.no_planets && p.at("no_capital_ships") == r.no_capital_ships &&
          p.at("no_freighters") == r.no_freighters && p.at("read") == r.read);
  }
}

void check_page(const turn& t, page_history history) {
  if (!t.page) return;
  const std::string page = format_standings_page(t.rows, std::move(history));
  check(utf8(page) && is_standings_page(page) && page.ends_with("</html>\n"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t length = std::min<std::size_t>(data[0] | std::size_t{data[1]} << 8, size - 2);
  const turn t = turn_of(turn_bytes({data + 2, length}));
  const std::string text(reinterpret_cast<const char*>(data + 2 + length), size - 2 - length);

  check_json(t);
  check_scan_memory(text, t.day);
  // One scan, as a run reads the history: the rows, what the page needs,
  // and where the turn's day stands.
  std::vector<history_row> rows;
  page_history for_page;
  const history_scan scan = scan_history(text, t.day, [&](const history_row& r) {
    rows.push_back(r);
    for_page.add(r);
  });
  if (scan.fault != history_fault::none) {
    check_refused(text, scan);
    check_page(t, page_history());
    return 0;
  }
  check_written_reads_back(text, scan, rows);
  check_merge(text, scan, rows, t);
  check_page(t, std::move(for_page));
  return 0;
}
