#include "driver/run.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "driver/options.h"
#include "driver/parallel_pass.h"
#include "driver/paths.h"
#include "driver/process.h"
#include "driver/version.h"
#include "gamedata/component_tables.h"
#include "gamedata/race_names.h"
#include "report/bulletin.h"
#include "report/history.h"
#include "report/output_file.h"
#include "report/standings_json.h"
#include "report/standings_page.h"
#include "valuation/score.h"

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

// What is wrong at the line a parse fault names (a number's field comes
// first, when the fault is in one).
const char* fault_text(history_fault fault) {
  switch (fault) {
    case history_fault::none: break;
    case history_fault::not_utf8: return "the text is not valid UTF-8";
    case history_fault::bad_header: return "the first line is not the history's header row";
    case history_fault::field_count: return "the row does not hold fifteen fields";
    case history_fault::stray_quote: return "a quote or a carriage return stands inside a field";
    case history_fault::unclosed_quote: return "a quoted field is never closed";
    case history_fault::bad_number: return "is not a whole number in its range";
    case history_fault::bad_read: return "the read field is neither true nor false";
  }
  return "";
}

// Reads the history at `path` into `rows`; false, with the message printed,
// when it cannot be read or does not parse. A missing file is an empty
// history.
bool load_history(const file_system& fs, const game_dir& dir, const std::string& name,
                  std::vector<history_row>* rows, std::FILE* err) {
  const std::string path = dir.path_of(name);
  std::string text;
  switch (fs.read_file(dir, name, &text)) {
    case whole_file_status::missing: return true;
    case whole_file_status::cannot_read:
      std::fprintf(err, "plexrank: %s: cannot read the score history\n", path.c_str());
      return false;
    case whole_file_status::ok: break;
  }
  history_parse parsed = parse_history(text);
  if (parsed.fault != history_fault::none) {
    if (parsed.fault == history_fault::bad_number) {
      std::fprintf(err, "plexrank: %s:%zu: the field %s %s\n", path.c_str(), parsed.line,
                   std::string(kHistoryFields[parsed.field]).c_str(), fault_text(parsed.fault));
    } else {
      std::fprintf(err, "plexrank: %s:%zu: %s\n", path.c_str(), parsed.line,
                   fault_text(parsed.fault));
    }
    return false;
  }
  *rows = std::move(parsed.rows);
  return true;
}

// The page replaces only a page: a mistyped --html=FILE must never cost a
// host his history, a result file or anything else it names. False, with
// the message printed, when something else stands at the path.
bool replaceable_by_page(const file_system& fs, const game_dir& dir, const std::string& name,
                         std::FILE* err) {
  std::string text;
  switch (fs.read_file(dir, name, &text)) {
    case whole_file_status::missing: return true;
    case whole_file_status::cannot_read: break;
    case whole_file_status::ok:
      if (text.empty() || is_standings_page(text)) return true;
      break;
  }
  std::fprintf(err, "plexrank: %s: not a standings page, so it is left as it is\n",
               dir.path_of(name).c_str());
  return false;
}

// The score history and the standings page, after the bulletin.
int write_history_and_page(const file_system& fs, const options& opts, const game_dir& dir,
                           const pass_result& pass, const ranking& order, std::FILE* out,
                           std::FILE* err) {
  const std::vector<history_row> turn =
      turn_rows(pass.player, order, pass.read, pass.game_day, pass.event_date);
  const bool any_read = std::find(pass.read.begin(), pass.read.end(), true) != pass.read.end();
  // A FILE on the command line is named from the current directory.
  const game_dir here;
  const bool history_given = opts.history && !opts.history->empty();
  const game_dir& history_dir = history_given ? here : dir;
  const std::string history_name = history_given ? *opts.history : "plexrank-history.csv";

  // Runs that record into one history take turns, so that none loses
  // another's turn between reading the history and replacing it.
  const std::shared_ptr<void> history_lock =
      opts.history ? fs.lock_directory_of(history_dir, history_name) : nullptr;
  std::vector<history_row> history;
  if ((opts.history || opts.html) && !load_history(fs, history_dir, history_name, &history, err)) {
    return kExitStopped;
  }
  if (opts.history) {
    if (!any_read) {
      std::fprintf(err, "plexrank: warning: %s: no result file was read, so no turn is recorded\n",
                   history_dir.path_of(history_name).c_str());
    } else {
      history = merge_history(std::move(history), turn);
      if (!write_output(fs, history_dir, history_name, format_history(history), out)) {
        return kExitStopped;
      }
    }
  }
  if (opts.html) {
    const bool page_given = !opts.html->empty();
    const game_dir& page_dir = page_given ? here : dir;
    const std::string page_name = page_given ? *opts.html : "plexrank.html";
    if (!replaceable_by_page(fs, page_dir, page_name, err) ||
        !write_output(fs, page_dir, page_name, format_standings_page(turn, history), out)) {
      return kExitStopped;
    }
  }
  return kExitOk;
}

}  // namespace

const file_system& real_file_system() {
  static const file_system fs{
      current_directory,
      [](const std::string& argument, std::string prefix) {
        return game_dir(argument, std::move(prefix));
      },
      open_input,
      result_files_size,
      [](const game_dir& dir, std::string_view name, std::string_view contents) {
        return replace_file(dir.fd(), name, contents);
      },
      [](const game_dir& dir, std::string_view name, std::string* contents) {
        return read_whole_file(dir.fd(), name, contents);
      },
      lock_directory_of};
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

  // Without --jobs, a large game is valued on every core and a small one,
  // where threads would cost more than they save, on this thread alone.
  // One thread more than the processors keeps them all busy (measured on
  // two processors: 147 ms with two threads, 102 ms with three).
  unsigned jobs = opts.jobs;
  if (jobs == 0) {
    const unsigned cores = available_cores();
    jobs = cores > 1 && worth_threads(fs.result_files_size(dir)) ? cores + 1 : 1;
  }
  pass_result pass = jobs > 1 ? process_in_parallel(fs.open_input, dir, tables, jobs, out, err)
                              : process(fs.open_input, dir, tables, out, err);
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
  if (opts.history || opts.html)
    return write_history_and_page(fs, opts, dir, pass, order, out, err);
  return kExitOk;
}

}  // namespace plexrank
