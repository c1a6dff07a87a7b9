#include "driver/run.h"

#include <memory>
#include <string>

#include "driver/options.h"
#include "driver/paths.h"
#include "driver/process.h"
#include "driver/version.h"
#include "gamedata/component_tables.h"
#include "gamedata/race_names.h"
#include "report/bulletin.h"
#include "report/output_file.h"
#include "report/score_table.h"
#include "report/standings_json.h"

namespace plexrank {

namespace {

// Opens one reference file from the current directory and loads it, or
// prints the loader's message.
template <typename Load>
bool load_reference(const file_system& fs, const char* name, const char* what, std::FILE* out,
                    Load load) {
  const std::unique_ptr<random_access_file> f = fs.open_input(game_dir(), name);
  if (!f) {
    std::fprintf(out, "\nERROR: can't open the %s data file %s\n", what, name);
    return false;
  }
  load(*f);
  return true;
}

bool write_output(const file_system& fs, const game_dir& dir, std::string_view name,
                  std::string_view contents, std::FILE* out) {
  const std::string path = dir.path_of(name);
  switch (fs.replace_file(dir, name, contents)) {
    case write_status::ok: return true;
    case write_status::cannot_create:
      std::fprintf(out, "ERROR: Cannot create the file %s\n", path.c_str());
      return false;
    case write_status::cannot_write:
      std::fprintf(out, "ERROR: Cannot write the file %s\n", path.c_str());
      return false;
  }
  return false;
}

}  // namespace

const file_system& real_file_system() {
  static const file_system fs{
      current_directory,
      [](const std::string& argument, std::string prefix) {
        return game_dir(argument, std::move(prefix));
      },
      open_input,
      [](const game_dir& dir, std::string_view name, std::string_view contents) {
        return replace_file(dir.fd(), name, contents);
      }};
  return fs;
}

int run(int argc, const char* const* argv, std::FILE* out, std::FILE* err, const file_system& fs) {
  const options opts = parse_options(argc, argv);
  if (!opts.error.empty()) {
    std::fprintf(err, "plexrank: %s\nTry 'plexrank --help' for more information.\n",
                 opts.error.c_str());
    return kExitUsage;
  }
  if (opts.help) {
    std::fputs(kUsage, out);
    return kExitOk;
  }
  if (opts.version) {
    std::fprintf(out, "plexrank %s\n", kVersion);
    return kExitOk;
  }
  std::fputs("\nPlexrank v1.2\n\n", out);

  game_dir dir;
  if (opts.game_dir) {
    const std::string cwd = fs.current_directory();
    if (cwd.empty()) {
      std::fputs("plexrank: cannot determine the current directory\n", err);
      return kExitStopped;
    }
    // One that does not open reports every file in it as missing.
    dir = fs.open_game_dir(*opts.game_dir, directory_prefix(cwd, *opts.game_dir));
  }

  component_tables tables;
  race_names races;
  bool loaded = true;
  loaded &= load_reference(fs, "hullspec.dat", "hull", out,
                           [&](const auto& f) { read_hull(f, &tables); });
  loaded &= load_reference(fs, "beamspec.dat", "beam", out,
                           [&](const auto& f) { read_beam(f, &tables); });
  loaded &= load_reference(fs, "engspec.dat", "engine", out,
                           [&](const auto& f) { read_engine(f, &tables); });
  loaded &= load_reference(fs, "torpspec.dat", "torpedo", out,
                           [&](const auto& f) { read_torp(f, &tables); });
  loaded &=
      load_reference(fs, "race.nm", "race", out, [&](const auto& f) { races = read_race(f); });
  if (!loaded) return kExitStopped;

  pass_result pass = process(fs.open_input, dir, tables, out, err);
  name_and_total(races, &pass.player);
  const ranking order = rank_players(pass.player);
  const layout form = opts.breakdown ? layout::breakdown : kDefaultLayout;
  if (!write_output(fs, dir, "plexrank.blt",
                    format_bulletin(pass.player, order, pass.game_day, pass.event_date, form),
                    out)) {
    return kExitStopped;
  }
  if (opts.json && !write_output(fs, dir, "plexrank.json",
                                 format_standings_json(pass.player, order, pass.read, pass.game_day,
                                                       pass.event_date),
                                 out)) {
    return kExitStopped;
  }
  return kExitOk;
}

}  // namespace plexrank
