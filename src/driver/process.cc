#include "driver/process.h"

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

void report(section_status status, const std::string& name, const char* section, std::FILE* out,
            std::FILE* err) {
  if (status == section_status::ok) return;
  if (status == section_status::bad_position) std::fputs("error\n", out);
  std::fprintf(err, "plexrank: warning: %s: %s: %s\n", name.c_str(), section, describe(status));
}

}  // namespace

void read_result_file(std::FILE* frst, const std::string& name, const component_tables& tables,
                      score* entry, std::int16_t* game_day, date_text* event_date, std::FILE* out,
                      std::FILE* err) {
  *entry = score{};
  result_file file;
  if (!open_result_file(frst, &file)) {
    report(section_status::read_failed, name, "result file", out, err);
    return;
  }
  if (!read_header(&file)) {
    report(section_status::cut_short, name, "section table", out, err);
  }
  report(read_ships(&file, tables, entry), name, "ships section", out, err);
  report(read_planets(&file, entry), name, "planets section", out, err);
  report(read_starbases(&file, tables, entry), name, "starbases section", out, err);
  report(read_score(&file, game_day, event_date), name, "score section", out, err);
}

pass_result process(const input_opener& open_input, const game_dir& dir,
                    const component_tables& tables, std::FILE* out, std::FILE* err) {
  pass_result pass;
  for (std::size_t x = 0; x < kPlayers; ++x) {
    const std::string base = "player" + std::to_string(x + 1) + ".rst";
    const std::string name = dir.path_of(base);
    std::FILE* frst = open_input(dir, base);
    if (frst == nullptr) {
      std::fprintf(out, "ERROR: Cannot open the result file %s\n", name.c_str());
      continue;
    }
    pass.read[x] = true;
    read_result_file(frst, name, tables, &pass.player[x], &pass.game_day, &pass.event_date, out,
                     err);
    std::fclose(frst);
  }
  return pass;
}

}  // namespace plexrank
