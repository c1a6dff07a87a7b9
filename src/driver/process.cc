#include "driver/process.h"

#include <memory>
#include <string>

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
  return "";
}

// Records read against records claimed are told only where the count was
// read and the file disagrees with it.
bool tells_records(section_status status) {
  return status == section_status::cut_short || status == section_status::negative_count;
}

void warn(const std::string& name, const char* what, section_status status,
          const std::string& numbers, std::FILE* err) {
  std::fprintf(err, "plexrank: warning: %s: %s: %s (%s)\n", name.c_str(), what, describe(status),
               numbers.c_str());
}

void report(const section& s, bool counted, const std::string& name, const char* what,
            std::FILE* out, std::FILE* err) {
  if (s.status == section_status::ok) return;
  if (s.status == section_status::bad_position) std::fputs("error\n", out);
  std::string numbers;
  if (counted && tells_records(s.status)) {
    numbers = std::to_string(s.records) + " of " + std::to_string(s.count) + " records, ";
  }
  numbers += "section at byte " + std::to_string(s.position) + ", file " +
             std::to_string(s.file_size) + " bytes";
  warn(name, what, s.status, numbers, err);
}

}  // namespace

void print_report(const std::string& name, const file_report& r, std::FILE* out, std::FILE* err) {
  if (r.header_cut) {
    warn(name, "section table", section_status::cut_short,
         "file " + std::to_string(r.file_size) + " bytes", err);
  }
  report(r.ships, true, name, "ships section", out, err);
  report(r.planets, true, name, "planets section", out, err);
  report(r.starbases, true, name, "starbases section", out, err);
  report(r.score, false, name, "score section", out, err);
}

void read_result_file(const random_access_file& in, const std::string& name,
                      const component_tables& tables, score* entry, std::int16_t* game_day,
                      date_text* event_date, std::FILE* out, std::FILE* err) {
  *entry = score{};
  result_file file = open_result_file(in);
  file_report r;
  r.file_size = file.size;
  r.header_cut = !read_header(&file);
  r.ships = read_ships(&file, tables, entry);
  r.planets = read_planets(&file, entry);
  r.starbases = read_starbases(&file, tables, entry);
  r.score = read_score(&file, game_day, event_date);
  print_report(name, r, out, err);
}

std::string result_file_name(std::size_t x) {
  return "player" + std::to_string(x + 1) + ".rst";
}

void print_not_opened(const std::string& path, std::FILE* out) {
  std::fprintf(out, "ERROR: Cannot open the result file %s\n", path.c_str());
}

pass_result process(file_system& fs, const game_dir& dir, const component_tables& tables,
                    std::FILE* out, std::FILE* err) {
  pass_result pass;
  for (std::size_t x = 0; x < kPlayers; ++x) {
    const std::string name = dir.path_of(result_file_name(x));
    const opened_file frst = fs.open_input(dir, result_file_name(x));
    if (!frst.file) {
      print_not_opened(name, out);
      continue;
    }
    pass.read[x] = true;
    read_result_file(*frst.file, name, tables, &pass.player[x], &pass.game_day, &pass.event_date,
                     out, err);
  }
  return pass;
}

}  // namespace plexrank
