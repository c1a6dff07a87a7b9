#include "driver/run.h"

#include <memory>
#include <string>

#include "driver/paths.h"
#include "driver/process.h"
#include "gamedata/component_tables.h"
#include "gamedata/race_names.h"
#include "report/bulletin.h"
#include "report/output_file.h"
#include "report/score_table.h"

namespace plexrank {

namespace {

struct closer {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using file_ptr = std::unique_ptr<std::FILE, closer>;

// Opens one reference file from the current directory and loads it, or
// prints the loader's message.
template <typename Load>
bool load_reference(const file_system& fs, const char* name, const char* what, std::FILE* out,
                    Load load) {
  const file_ptr f(fs.open_input("", name));
  if (!f) {
    std::fprintf(out, "\nERROR: can't open the %s data file %s\n", what, name);
    return false;
  }
  load(f.get());
  return true;
}

}  // namespace

const file_system& real_file_system() {
  static const file_system fs{current_directory, open_input, replace_file};
  return fs;
}

int run(int argc, const char* const* argv, std::FILE* out, std::FILE* err, const file_system& fs) {
  if (argc > 1 && argv[1][0] == '\0') {
    std::fputs("plexrank: the game directory name is empty\n", err);
    return kExitUsage;
  }
  std::fputs("\nPlexrank v1.2\n\n", out);

  std::string prefix;
  if (argc > 1) {
    const std::string cwd = fs.current_directory();
    if (cwd.empty()) {
      std::fputs("plexrank: cannot determine the current directory\n", err);
      return kExitStopped;
    }
    prefix = directory_prefix(cwd, argv[1]);
  }

  component_tables tables;
  race_names races;
  bool loaded = true;
  loaded &= load_reference(fs, "hullspec.dat", "hull", out, [&](std::FILE* f) { read_hull(f, &tables); });
  loaded &= load_reference(fs, "beamspec.dat", "beam", out, [&](std::FILE* f) { read_beam(f, &tables); });
  loaded &= load_reference(fs, "engspec.dat", "engine", out, [&](std::FILE* f) { read_engine(f, &tables); });
  loaded &= load_reference(fs, "torpspec.dat", "torpedo", out, [&](std::FILE* f) { read_torp(f, &tables); });
  loaded &= load_reference(fs, "race.nm", "race", out, [&](std::FILE* f) { races = read_race(f); });
  if (!loaded) return kExitStopped;

  pass_result pass = process(fs.open_input, prefix, tables, out, err);
  name_and_total(races, &pass.player);
  const std::string bulletin = format_bulletin(pass.player, rank_players(pass.player),
                                               pass.game_day, pass.event_date, kDefaultLayout);
  const std::string path = prefix + "plexrank.blt";
  switch (fs.replace_file(path, bulletin)) {
    case write_status::ok: return kExitOk;
    case write_status::cannot_create:
      std::fprintf(out, "ERROR: Cannot create the file %s\n", path.c_str());
      return kExitStopped;
    case write_status::cannot_write:
      std::fprintf(out, "ERROR: Cannot write the file %s\n", path.c_str());
      return kExitStopped;
  }
  return kExitStopped;
}

}  // namespace plexrank
