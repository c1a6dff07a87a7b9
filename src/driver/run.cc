#include "driver/run.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "driver/history_and_page.h"
#include "driver/options.h"
#include "driver/read_game.h"
#include "driver/version.h"
#include "driver/write_output.h"
#include "gamedata/reference_files.h"
#include "report/bulletin.h"
#include "report/standings_json.h"
#include "system/x87_precision.h"
#include "valuation/arithmetic.h"
#include "valuation/score.h"

namespace plexrank {

namespace {

// The answer to a command line that asks for no run (a usage error, --help,
// --version), or nothing when it asks for one.
std::optional<int> answer_without_a_run(const options& opts, std::FILE* out, std::FILE* err) {
  if (!opts.error.empty()) {
    std::fprintf(err, "plexrank: %s\nTry 'plexrank --help' for more information.\n",
                 opts.error.c_str());
    return kExitUsage;
  }
  if (opts.help) {
    std::fputs(usage_text().c_str(), out);
    return kExitOk;
  }
  if (opts.version) {
    std::fprintf(out, "plexrank %s\n", kVersion);
    return kExitOk;
  }
  return std::nullopt;
}

// A game directory or FILE that holds a quote where no path can: the C
// runtime's reading of a backslash before a closing quote ("game one\"
// --json) gives the quote, and the arguments after it, to this one. A usage
// error, since the run would read and write elsewhere than meant.
std::string quoted_path_fault(const options& opts, const file_system& fs) {
  if (fs.paths_may_hold_quotes()) return "";
  std::vector<const std::string*> paths;
  for (const std::string& dir : opts.game_dirs) paths.push_back(&dir);
  for (const std::optional<std::string>* file :
       {&opts.json, &opts.history, &opts.html, &opts.text}) {
    if (*file) paths.push_back(&**file);
  }
  for (const std::string* path : paths) {
    if (path->find('"') == std::string::npos) continue;
    return "'" + *path +
           "' holds a quote, which no path can: a backslash before a closing quote makes it a "
           "quote; leave the backslash out (\"game one\") or double it (\"game one\\\\\")";
  }
  return "";
}

// Scores are wrong, silently, where the processor rounds otherwise than the
// rule: the calling thread is set as it needs, then checked.
bool arithmetic_as_scores_need(std::FILE* err) {
  set_extended_precision();
  if (extended_arithmetic_holds<extended>()) return true;
  std::fputs("plexrank: the processor's extended arithmetic is not set as scores need\n", err);
  return false;
}

// The directory the game directories are named from, empty for none given;
// nothing when the current directory, which names them in messages, is
// unknown.
std::optional<std::string> directory_of_games(file_system& fs, const options& opts,
                                              std::FILE* err) {
  if (opts.game_dirs.empty()) return std::string();
  std::string cwd = fs.current_directory();
  if (cwd.empty()) {
    std::fputs("plexrank: cannot determine the current directory\n", err);
    return std::nullopt;
  }
  return cwd;
}

// Opens one reference file from the current directory and loads it, or
// prints the loader's message. A file that fails while it is read is one
// that cannot be opened, with the system's reason on `err` as well.
bool load_reference(file_system& fs, const reference_file& file, references* refs, std::FILE* out,
                    std::FILE* err) {
  const opened_file f = fs.open_input(game_dir(), file.name);
  const reference_load loaded = f.file ? file.load(*f.file, refs) : reference_load{};
  if (f.file && loaded.status == read_status::ok) return true;
  std::fprintf(out, "\nERROR: can't open the %s data file %s\n", file.what, file.name);
  if (f.file) {
    std::fprintf(err, "plexrank: %s: %s\n", file.name,
                 loaded.error != 0 ? std::strerror(loaded.error) : "the file could not be read");
  }
  return false;
}

// Every file is tried, so that every missing one is reported.
bool load_references(file_system& fs, references* refs, std::FILE* out, std::FILE* err) {
  bool loaded = true;
  for (const reference_file& file : kReferenceFiles) {
    loaded &= load_reference(fs, file, refs, out, err);
  }
  return loaded;
}

// One turn: the pass over one game directory, its bulletin, its JSON
// standings, and its turn in the history and the page. The exit status.
int run_turn(file_system& fs, const options& opts, const references& refs, const game_dir& dir,
             std::FILE* out, std::FILE* console, std::FILE* err) {
  pass_result pass = read_game(fs, dir, refs.tables, opts.jobs, console, err);
  name_and_total(refs.races, &pass.player);
  const ranking order = rank_players(pass.player);
  const layout form = opts.breakdown ? layout::breakdown : kDefaultLayout;
  if (!write_bulletin(fs, dir, "plexrank.blt",
                      format_bulletin(pass.player, order, pass.game_day, pass.event_date, form),
                      console)) {
    return kExitStopped;
  }
  if (opts.json && !write_to_place(fs, place_of(opts.json, dir, "plexrank.json"),
                                   format_standings_json(pass.player, order, pass.read,
                                                         pass.game_day, pass.event_date),
                                   out, err)) {
    return kExitStopped;
  }
  if (!opts.history && !opts.html) return kExitOk;
  return write_history_and_page(fs, opts, dir, pass, order, out, err);
}

// Each game directory in the order given, as its own run would rank and
// record it, but the page: drawn once, after the last turn is recorded, as
// the last run would draw it. The worst exit status.
int run_every_turn(file_system& fs, const options& opts, const references& refs,
                   const std::string& cwd, std::FILE* out, std::FILE* console, std::FILE* err) {
  if (opts.game_dirs.empty()) return run_turn(fs, opts, refs, game_dir(), out, console, err);
  int worst = kExitOk;
  options one_turn = opts;
  for (std::size_t i = 0; i < opts.game_dirs.size(); ++i) {
    one_turn.html = i + 1 < opts.game_dirs.size() ? std::nullopt : opts.html;
    const game_dir dir = fs.open_game_dir(cwd, opts.game_dirs[i]);
    worst = std::max(worst, run_turn(fs, one_turn, refs, dir, out, console, err));
  }
  return worst;
}

int run_to_the_end(int argc, const char* const* argv, std::FILE* out, std::FILE* err,
                   file_system& fs) {
  options opts = parse_options(argc, argv);
  if (opts.error.empty()) opts.error = quoted_path_fault(opts, fs);
  if (const std::optional<int> answer = answer_without_a_run(opts, out, err)) return *answer;
  if (!arithmetic_as_scores_need(err)) return kExitStopped;
  // An output written to standard output has it to itself: the console's
  // messages go to standard error, and the title is left out.
  const bool output_on_stdout = to_standard_output(opts.json) || to_standard_output(opts.html) ||
                                to_standard_output(opts.text);
  std::FILE* const console = output_on_stdout ? err : out;
  if (!opts.quiet && !output_on_stdout) std::fputs("\nPlexrank v1.2\n\n", out);
  const std::optional<std::string> cwd = directory_of_games(fs, opts, err);
  if (!cwd) return kExitStopped;
  references refs;
  if (!load_references(fs, &refs, console, err)) return kExitStopped;
  return run_every_turn(fs, opts, refs, *cwd, out, console, err);
}

}  // namespace

int run(int argc, const char* const* argv, std::FILE* out, std::FILE* err, file_system& fs) {
  try {
    return run_to_the_end(argc, argv, out, err, fs);
  } catch (const std::bad_alloc&) {
    std::fputs("plexrank: out of memory\n", err);
    return kExitStopped;
  }
}

}  // namespace plexrank
