/*
 * Reads the players' result files one after another on the calling thread and gathers their
 * scores, days and dates into one pass result. Each file is read through a watch that records read
 * failures, and its values reach the pass only if the watch saw none. Once the pass is complete,
 * the days the files gave are put to a vote, and files that disagree with the winner can be named
 * in warnings. The vote leaves the day stored in the pass as it is.
 */
#include "driver/process.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <memory>
#include <string>

#include "driver/watched_file.h"
#include "valuation/planet.h"
#include "valuation/ship.h"
#include "valuation/starbase.h"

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
  // Reached for ok, a status that report() returns on before it asks for a text.
  return "";
}

// Records read against records claimed are told only where the count was
// read and the file disagrees with it.
bool tells_records(section_status status) {
  return status == section_status::cut_short || status == section_status::negative_count;
}

// One fprintf per warning, its numbers formatted there: a damaged file can
// hold a warning for every section, and fuzzing builds millions of them.
void report(const section& s, bool counted, const char* name, const char* what, std::FILE* out,
            std::FILE* err) {
  if (s.status == section_status::ok) return;
  if (s.status == section_status::bad_position) std::fputs("error\n", out);
  // The score section is passed as not counted, so even when cut short it is reported without
  // record figures.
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
  if (r.header_cut) {
    // The table has no section record of its own, so it borrows the wording for a section cut
    // short.
    std::fprintf(err, "plexrank: warning: %s: section table: %s (file %" PRId64 " bytes)\n",
                 name.c_str(), describe(section_status::cut_short), r.file_size);
  }
  report(r.ships, true, name.c_str(), "ships section", out, err);
  report(r.planets, true, name.c_str(), "planets section", out, err);
  report(r.starbases, true, name.c_str(), "starbases section", out, err);
  report(r.score, false, name.c_str(), "score section", out, err);
}

file_report read_result_file(const random_access_file& in, const component_tables& tables,
                             score* entry, score_fields* fields) {
  *entry = score{};
  result_file file = open_result_file(in);
  file_report r;
  r.file_size = file.size;
  // The table is read before any section because it holds their positions. A cut one is only
  // noted, and the sections are still tried.
  r.header_cut = !read_header(&file);
  r.ships = read_ships(&file, tables, entry);
  r.planets = read_planets(&file, entry);
  r.starbases = read_starbases(&file, tables, entry);
  r.score = read_score(&file, fields);
  return r;
}

void take_score(std::size_t x, const score_fields& fields, pass_result* pass) {
  // The file's own day is stored even when absent, while the shared day and date change only when
  // this file gave them. If players 1 to 3 give day 12, none and day 13 in turn, game_day ends at
  // 13.
  pass->day_of[x] = fields.game_day;
  if (fields.game_day) pass->game_day = *fields.game_day;
  if (fields.event_date) pass->event_date = *fields.event_date;
}

turn_days days_of_files(const pass_result& pass) {
  turn_days out;
  std::size_t most = 0;
  for (const std::optional<std::int16_t>& day : pass.day_of) {
    // Absent days compare equal to each other, so without this skip they would be counted as a day
    // of their own and then dereferenced.
    if (!day) continue;
    const auto n =
        static_cast<std::size_t>(std::count(pass.day_of.begin(), pass.day_of.end(), day));
    // For days 12, 12, 13, 13 and 11, day 12 leads with two files, 13 ties and wins as the later,
    // and 11 has too few; indexes 0, 1 and 4 are then listed as other. The first day found always
    // beats the starting count of 0, so the initial day never competes.
    if (n > most || (n == most && *day > out.day)) {
      most = n;
      out.day = *day;
    }
  }
  for (std::size_t x = 0; x < kPlayers; ++x) {
    if (pass.day_of[x] && *pass.day_of[x] != out.day) out.other.push_back(x);
  }
  return out;
}

void print_other_days(const game_dir& dir, const pass_result& pass, const turn_days& days,
                      std::FILE* err) {
  // The days must have been worked out from this same pass: only players with a day are listed
  // there, which is what allows the dereference below.
  for (const std::size_t x : days.other) {
    std::fprintf(err, "plexrank: warning: %s is of day %d, the other result files of day %d\n",
                 dir.path_of(result_file_name(x)).c_str(), *pass.day_of[x], days.day);
  }
}

std::string result_file_name(std::size_t x) {
  // The name is in lower case; a PLAYER1.RST on disk is still matched when the file is opened.
  return "player" + std::to_string(x + 1) + ".rst";
}

void print_not_opened(const std::string& path, std::FILE* out) {
  std::fprintf(out, "ERROR: Cannot open the result file %s\n", path.c_str());
}

void print_not_read(const std::string& path, int error, std::FILE* out, std::FILE* err) {
  print_not_opened(path, out);
  // An error of 0 means the system gave no reason, and strerror would then describe success.
  std::fprintf(err, "plexrank: %s: %s\n", path.c_str(),
               error != 0 ? std::strerror(error) : "the file could not be read");
}

pass_result process(file_system& fs, const game_dir& dir, const component_tables& tables,
                    std::FILE* out, std::FILE* err) {
  pass_result pass;
  for (std::size_t x = 0; x < kPlayers; ++x) {
    const std::string name = dir.path_of(result_file_name(x));
    opened_file frst = fs.open_input(dir, result_file_name(x));
    if (!frst.file) {
      print_not_opened(name, out);
      continue;
    }
    // A fresh watch for each file keeps one player's failure from counting against the next. It is
    // declared before the file that points to it, so it also outlives it.
    read_watch watch;
    const watched_file in(std::move(frst.file), &watch);
    // Scores go to a local entry first, so what a failing file yielded before the failure is
    // dropped and the player keeps zeros.
    score entry;
    score_fields fields;
    const file_report report = read_result_file(in, tables, &entry, &fields);
    // Checked before anything is stored or reported, since a failed read would otherwise pass for
    // a damaged section.
    if (watch.failed) {
      print_not_read(name, watch.error, out, err);
      continue;
    }
    pass.read[x] = true;
    pass.player[x] = entry;
    take_score(x, fields, &pass);
    print_report(name, report, out, err);
  }
  return pass;
}

}  // namespace plexrank
