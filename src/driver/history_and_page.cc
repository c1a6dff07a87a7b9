#include "driver/history_and_page.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "driver/player_file.h"
#include "driver/run.h"
#include "driver/write_output.h"
#include "report/history.h"
#include "report/standings_page.h"

namespace plexrank {

namespace {

// A count as messages spell it: in words up to twenty.
std::string in_words(std::size_t n) {
  constexpr std::array<const char*, 21> kWords = {
      "zero",     "one",     "two",     "three",     "four",     "five",     "six",
      "seven",    "eight",   "nine",    "ten",       "eleven",   "twelve",   "thirteen",
      "fourteen", "fifteen", "sixteen", "seventeen", "eighteen", "nineteen", "twenty"};
  return n < kWords.size() ? kWords[n] : std::to_string(n);
}

// What is wrong at the line a parse fault names (a number's field comes
// first, when the fault is in one).
const char* fault_text(history_fault fault) {
  switch (fault) {
    case history_fault::none: break;
    case history_fault::not_utf8: return "the text is not valid UTF-8";
    case history_fault::bad_header: return "the first line is not the history's header row";
    case history_fault::unknown_column: return "is unknown to this version, which would lose it";
    case history_fault::field_count: return "the row does not hold";
    case history_fault::stray_quote: return "a quote or a carriage return stands inside a field";
    case history_fault::unclosed_quote: return "a quoted field is never closed";
    case history_fault::bad_number: return "is not a whole number in its range";
    case history_fault::bad_read: return "the read field is neither true nor false";
    case history_fault::repeated_row: return "is recorded twice";
  }
  return "";
}

// Reads the history: its text into `text`, what the page needs of it into
// `for_page`, the rows of the turn's day into `recorded` and where they
// stand into `scan`; false, with the message printed, when it cannot be
// read or does not parse. A missing file is an empty history.
bool load_history(file_system& fs, const place& at, std::int16_t day, std::string* text,
                  history_scan* scan, page_history* for_page, std::vector<history_row>* recorded,
                  std::FILE* err) {
  const whole_file_result got = fs.read_file(*at.dir, at.name, {kHistoryMaxBytes}, text);
  switch (got.status) {
    case whole_file_status::missing: text->clear(); return true;
    case whole_file_status::cannot_read:
    case whole_file_status::refused:
      std::fprintf(err, "plexrank: %s: %s\n", at.path().c_str(), got.reason.c_str());
      return false;
    case whole_file_status::too_large:
      std::fprintf(err, "plexrank: %s: larger than any score history can be (%zu bytes)\n",
                   at.path().c_str(), kHistoryMaxBytes);
      return false;
    case whole_file_status::ok: break;
  }
  *scan = scan_history(*text, day, [&](const history_row& row) {
    for_page->add(row);
    if (row.game_day == day) recorded->push_back(row);
  });
  if (scan->fault == history_fault::repeated_row) {
    std::fprintf(err, "plexrank: %s:%zu: day %d, player %d %s\n", at.path().c_str(), scan->line,
                 scan->repeat.day, scan->repeat.player, fault_text(scan->fault));
    return false;
  }
  if (scan->fault == history_fault::unknown_column) {
    std::fprintf(err, "plexrank: %s:%zu: the column %s %s\n", at.path().c_str(), scan->line,
                 scan->column.c_str(), fault_text(scan->fault));
    return false;
  }
  if (scan->fault == history_fault::field_count) {
    std::fprintf(err, "plexrank: %s:%zu: %s %s fields\n", at.path().c_str(), scan->line,
                 fault_text(scan->fault), in_words(scan->columns).c_str());
    return false;
  }
  if (scan->fault == history_fault::bad_number) {
    std::fprintf(err, "plexrank: %s:%zu: the field %s %s\n", at.path().c_str(), scan->line,
                 std::string(kHistoryFields[scan->field]).c_str(), fault_text(scan->fault));
    return false;
  }
  if (scan->fault != history_fault::none) {
    std::fprintf(err, "plexrank: %s:%zu: %s\n", at.path().c_str(), scan->line,
                 fault_text(scan->fault));
    return false;
  }
  return true;
}

// Whether the page may take the name; false, with the message printed,
// when something other than a page (or an empty file) stands there, or
// what stands there cannot be read.
bool replaceable_by_page(file_system& fs, const place& at, std::FILE* err) {
  std::string text;
  const whole_file_result got = fs.read_file(*at.dir, at.name, {kPageStart.size(), true}, &text);
  switch (got.status) {
    case whole_file_status::missing: return true;
    case whole_file_status::cannot_read:
    case whole_file_status::refused:
      std::fprintf(err, "plexrank: %s: %s\n", at.path().c_str(), got.reason.c_str());
      return false;
    case whole_file_status::too_large: break;  // a read that cuts is never too large
    case whole_file_status::ok:
      if (text.empty() || is_standings_page(text)) return true;
      break;
  }
  std::fprintf(err, "plexrank: %s: not a standings page, so it is left as it is\n",
               at.path().c_str());
  return false;
}

// A run waits this long for a lock another holds before it says so, and
// gives up after the bound: a run of this program holds it for well under a
// second (a history of every day), so only a program that holds it and
// forgets (a shell's flock, an editor) keeps a run waiting that long.
constexpr std::chrono::seconds kLockNotice{1}, kLockBound{60};
constexpr std::chrono::milliseconds kLockPause{5};

// The lock, tried again while another holds it, until the bound.
lock_result wait_for_lock(file_system& fs, const place& at, lock_use use, std::FILE* err) {
  const auto start = fs.now();
  bool told = false;
  for (;;) {
    lock_result lock = fs.lock_file(*at.dir, at.name, use);
    const auto waited = fs.now() - start;
    if (lock.status != lock_status::busy || waited >= kLockBound) return lock;
    if (!told && waited >= kLockNotice) {
      std::fprintf(err,
                   "plexrank: %s: waiting for the lock of the score history, which another "
                   "program holds\n",
                   at.path().c_str());
      told = true;
    }
    fs.pause(kLockPause);
  }
}

// Takes the history's lock: shared to read it for the page, exclusive to
// record a turn. False, with the message printed, when the history is
// there but no lock can be had: the run never goes on without one.
bool lock_history(file_system& fs, const place& at, lock_use use, lock_result* lock,
                  std::FILE* err) {
  *lock = wait_for_lock(fs, at, use, err);
  if (lock->status == lock_status::busy) {
    std::fprintf(err,
                 "plexrank: %s: cannot lock the score history: another program has held "
                 "its lock for %lld seconds\n",
                 at.path().c_str(), static_cast<long long>(kLockBound.count()));
    return false;
  }
  if (lock->status != lock_status::failed) return true;
  std::fprintf(err, "plexrank: %s: cannot lock the score history: %s\n", at.path().c_str(),
               lock->reason.c_str());
  return false;
}

// Finishes a write of the history that an earlier run left unfinished
// (killed, a power cut), saying so; false, with the message printed, when
// it cannot be finished: the history may be torn and is not read. Under a
// shared lock too: no run writes the history meanwhile, and runs that
// finish the write at once write the same bytes.
bool recover_history(file_system& fs, const place& at, std::FILE* err) {
  const recovery_result got = fs.recover_file(*at.dir, at.name);
  const char* how = "";
  switch (got.status) {
    case recovery_status::none: return true;
    case recovery_status::restored: how = "while writing it; its write is undone"; break;
    case recovery_status::finished: how = "after writing it whole; its write is kept"; break;
    case recovery_status::outdated: how = "before a later write; the later write is kept"; break;
    case recovery_status::kept:
      std::fprintf(err, "plexrank: %s: %s\n", at.path().c_str(), got.reason.c_str());
      return false;
    case recovery_status::failed:
      std::fprintf(err, "plexrank: %s: an earlier run's unfinished write cannot be undone: %s\n",
                   at.path().c_str(), got.reason.c_str());
      return false;
  }
  std::fprintf(err, "plexrank: warning: %s: an earlier run was stopped %s\n", at.path().c_str(),
               how);
  return true;
}

// Merges the turn into the history's text and replaces the file; a turn
// none of whose files gave its day records nothing.
bool record_turn(file_system& fs, const place& at, const std::vector<history_row>& turn,
                 bool any_taken, const history_scan& scan, std::string* text, std::FILE* err) {
  if (!any_taken) {
    std::fprintf(err,
                 "plexrank: warning: %s: no result file's day could be read, so no turn is "
                 "recorded\n",
                 at.path().c_str());
    return true;
  }
  merge_into_text(text, scan, turn);
  return write_other_output(fs, *at.dir, at.name, *text, err, durability::flushed);
}

// A turn whose result files are not all of one day is not one turn (the
// run names each file of another day): the history and the page are left
// as they are, each with a line that says so.
int leave_history_and_page(const options& opts, const place& history_at, const game_dir& dir,
                           std::FILE* err) {
  const char* const reason = "the result files are not all of one day";
  if (opts.history) {
    std::fprintf(err, "plexrank: %s: %s, so no turn is recorded\n", history_at.path().c_str(),
                 reason);
  }
  if (to_standard_output(opts.html)) {
    std::fprintf(err, "plexrank: standard output: %s, so no page is written\n", reason);
  } else if (opts.html) {
    std::fprintf(err, "plexrank: %s: %s, so the page is left as it is\n",
                 place_of(opts.html, dir, "plexrank.html").path().c_str(), reason);
  }
  return kExitStopped;
}

// The turn's rows as the history and the page take them: a file read but
// not taken as the turn's (its day unread) holds a player not read, with
// no values, and is named on `err` where the others gave the turn a day.
std::vector<history_row> rows_of_the_turn(const game_dir& dir, const pass_result& pass,
                                          const std::array<bool, kPlayers>& taken, std::FILE* err) {
  score_table player = pass.player;
  const bool any_taken = std::find(taken.begin(), taken.end(), true) != taken.end();
  for (std::size_t x = 0; x < kPlayers; ++x) {
    if (!pass.read[x] || taken[x]) continue;
    player[x] = score{.name = player[x].name};
    if (any_taken) {
      std::fprintf(err,
                   "plexrank: warning: %s: its day cannot be read, so the history and the page "
                   "take it as not read\n",
                   dir.path_of(result_file_name(x)).c_str());
    }
  }
  return turn_rows(player, rank_players(player), taken, pass.game_day, pass.event_date);
}

// write_history_and_page's work under the history's lock, which `*lock`
// holds.
int write_under_lock(file_system& fs, const options& opts, const game_dir& dir,
                     const pass_result& pass, const place& history_at, lock_result& lock,
                     std::FILE* out, std::FILE* err) {
  const std::array<bool, kPlayers> taken = of_the_turn(pass);
  const bool any_taken = std::find(taken.begin(), taken.end(), true) != taken.end();
  std::string text;
  history_scan scan;
  page_history for_page;
  std::vector<history_row> recorded;
  if (!lock_history(fs, history_at, opts.history ? lock_use::update : lock_use::read, &lock, err) ||
      !recover_history(fs, history_at, err) ||
      !load_history(fs, history_at, pass.game_day, &text, &scan, &for_page, &recorded, err)) {
    return kExitStopped;
  }
  std::vector<history_row> turn = rows_of_the_turn(dir, pass, taken, err);
  if (any_taken) turn = keep_read_rows(std::move(turn), recorded);
  if (opts.history && !record_turn(fs, history_at, turn, any_taken, scan, &text, err)) {
    return kExitStopped;
  }
  std::string().swap(text);  // a long history's text is not needed by the page
  if (!opts.html) return kExitOk;
  const place page_at = place_of(opts.html, dir, "plexrank.html");
  if ((!page_at.standard_output && !replaceable_by_page(fs, page_at, err)) ||
      !write_to_place(fs, page_at,
                      format_standings_page(turn, std::move(for_page), opts.title.value_or("")),
                      out, err)) {
    return kExitStopped;
  }
  return kExitOk;
}

}  // namespace

int write_history_and_page(file_system& fs, const options& opts, const game_dir& dir,
                           const pass_result& pass, std::FILE* out, std::FILE* err) {
  const place history_at = place_of(opts.history, dir, "plexrank-history.csv");
  if (!days_of_files(pass).other.empty()) return leave_history_and_page(opts, history_at, dir, err);
  lock_result lock;
  const int status = write_under_lock(fs, opts, dir, pass, history_at, lock, out, err);
  if (lock.lock == nullptr) return status;
  // The empty history made to be locked, where no turn was written to it.
  const std::string refused = lock.lock->release();
  if (refused.empty()) return status;
  std::fprintf(err, "plexrank: %s: the empty file made to lock the score history is left: %s\n",
               history_at.path().c_str(), refused.c_str());
  return kExitStopped;
}

}  // namespace plexrank
