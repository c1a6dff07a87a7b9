#include "driver/run.h"

#include <algorithm>
#include <array>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/history_and_page.h"
#include "driver/options.h"
#include "driver/player_file.h"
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

// The title every run prints first: a fixed text, which is not the
// program's version (--version prints that) and does not change with it.
constexpr char kTitle[] = "\nPlexrank v1.2\n\n";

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

// Why `name` in `dir` did not open, in the system's words: what stands
// there, or that nothing does.
std::string why_not_opened(file_system& fs, const game_dir& dir, std::string_view name) {
  std::string unused;
  const whole_file_result got = fs.read_file(dir, name, {0, true}, &unused);
  return got.reason.empty() ? "the file could not be opened" : got.reason;
}

// Where one of the game directories (named from `cwd`) holds `name`: the
// first such file's path, or empty for none.
std::string copy_in_a_game(file_system& fs, const std::string& cwd,
                           const std::vector<std::string>& game_dirs, std::string_view name) {
  for (const std::string& argument : game_dirs) {
    const game_dir game = fs.open_game_dir(cwd, argument);
    if (fs.open_input(game, name).file) return game.path_of(name);
  }
  return "";
}

// Opens one reference file from the current directory and loads it, or
// prints the loader's message, and on `err` the file's whole path and the
// system's reason: a file that fails while it is read is one that cannot
// be opened. Where a game directory holds the file (the component files
// copied there with the result files), the line says so. An empty file
// loads (all its entries zero), with a warning.
bool load_reference(file_system& fs, const std::string& cwd,
                    const std::vector<std::string>& game_dirs, const reference_file& file,
                    references* refs, std::FILE* out, std::FILE* err) {
  const opened_file f = fs.open_input(game_dir(), file.name);
  const reference_load loaded = f.file ? file.load(*f.file, refs) : reference_load{};
  if (f.file && loaded.status == read_status::ok) {
    if (f.file->size() == 0) {
      std::fprintf(err,
                   "plexrank: warning: %s: the %s data file is empty, so all its entries are 0\n",
                   file.name, file.what);
    }
    return true;
  }
  std::fprintf(out, "\nERROR: can't open the %s data file %s\n", file.what, file.name);
  const std::string here = fs.current_directory();
  const std::string path = fs.open_game_dir(here, here).path_of(file.name);
  if (f.file) {
    std::fprintf(err, "plexrank: %s: %s\n", path.c_str(), reason_or_unread(loaded.reason));
    return false;
  }
  std::string hint;
  if (const std::string copy = copy_in_a_game(fs, cwd, game_dirs, file.name); !copy.empty()) {
    hint = " (" + copy + " is there, but this file is read from the current directory)";
  }
  std::fprintf(err, "plexrank: %s: %s%s\n", path.c_str(),
               why_not_opened(fs, game_dir(), file.name).c_str(), hint.c_str());
  return false;
}

// Every file is tried, so that every missing one is reported.
bool load_references(file_system& fs, const std::string& cwd,
                     const std::vector<std::string>& game_dirs, references* refs, std::FILE* out,
                     std::FILE* err) {
  bool loaded = true;
  for (const reference_file& file : kReferenceFiles) {
    loaded &= load_reference(fs, cwd, game_dirs, file, refs, out, err);
  }
  return loaded;
}

// The game directory as messages name it: its prefix without the closing
// separator, or the current directory.
std::string directory_named(file_system& fs, const game_dir& dir) {
  const std::string& prefix = dir.prefix();
  if (prefix.empty()) return fs.current_directory();
  return prefix.size() > 1 ? prefix.substr(0, prefix.size() - 1) : prefix;
}

// `end` in lower case.
bool ends_with_ignoring_case(std::string_view text, std::string_view end) {
  if (text.size() < end.size()) return false;
  return std::equal(end.begin(), end.end(), text.end() - static_cast<std::ptrdiff_t>(end.size()),
                    [](char e, char t) { return e == (t >= 'A' && t <= 'Z' ? t - 'A' + 'a' : t); });
}

// The option a regular file named as the game directory was likely meant
// for, by its name or by the one of --history and --html given without a
// file (whose file is given only after "="); none when neither is plain.
std::string meant_option(const options& opts, std::string_view file) {
  if (ends_with_ignoring_case(file, ".csv")) return "--history";
  if (ends_with_ignoring_case(file, ".html") || ends_with_ignoring_case(file, ".htm"))
    return "--html";
  const bool history = opts.history && opts.history->empty();
  const bool html = opts.html && opts.html->empty();
  if (history != html) return history ? "--history" : "--html";
  return "";
}

// A turn that read no result file writes nothing: a bulletin of zeros would
// replace a good one (files not unpacked yet, a mistyped directory). Says
// why on `err`: the directory's reason where it did not open, with a hint
// where a file was given for it. `argument` names the directory as given,
// empty for the current one.
int stop_for_no_result_file(file_system& fs, const options& opts, const game_dir& dir,
                            const std::string& argument, std::FILE* err) {
  const std::string where = directory_named(fs, dir);
  if (dir.reason().empty()) {
    std::fprintf(err, "plexrank: %s: no result file could be read, so nothing is written\n",
                 where.c_str());
    return kExitStopped;
  }
  std::string hint;
  std::string unused;
  if (!argument.empty() &&
      fs.read_file(game_dir(), argument, {0, true}, &unused).status == whole_file_status::ok) {
    if (const std::string option = meant_option(opts, argument); !option.empty()) {
      hint = " (did you mean " + option + "=" + argument + "?)";
    }
  }
  std::fprintf(err, "plexrank: %s: %s, so nothing is written%s\n", where.c_str(),
               dir.reason().c_str(), hint.c_str());
  return kExitStopped;
}

// With --strict, whether the turn is whole: every player's file read, of
// the turn's day. Each file that is not has its line on `err` (a missing
// one gets its reason here; the others have theirs from the pass), and a
// last line says why the run fails.
bool whole_turn(file_system& fs, const game_dir& dir, const pass_result& pass,
                const turn_days& days, std::FILE* err) {
  const std::array<bool, kPlayers> taken = of_the_turn(pass);
  std::size_t short_of = days.other.size();
  for (std::size_t x = 0; x < kPlayers; ++x) {
    if (taken[x]) continue;
    ++short_of;
    if (!pass.opened[x]) {
      std::fprintf(err, "plexrank: %s: %s\n", dir.path_of(result_file_name(x)).c_str(),
                   why_not_opened(fs, dir, result_file_name(x)).c_str());
    }
  }
  if (short_of == 0) return true;
  std::fprintf(err,
               "plexrank: result files not read as the turn's: %zu of %zu, so the run fails "
               "(--strict)\n",
               short_of, kPlayers);
  return false;
}

// One turn: the pass over one game directory, as its own run would make
// it: nothing written when no result file was read; else its bulletin, its
// text and JSON standings, its turn in the history and, where it
// `draws_page`, the page, and with --strict the check that the turn is
// whole. `argument` names the directory as given, empty for the current
// one. The exit status.
int run_turn(file_system& fs, const options& opts, const references& refs, const game_dir& dir,
             const std::string& argument, bool draws_page, std::FILE* out, std::FILE* console,
             std::FILE* err) {
  pass_result pass = read_game(fs, dir, refs.tables, opts.jobs, console, err);
  if (!any_read(pass)) return stop_for_no_result_file(fs, opts, dir, argument, err);
  const turn_days days = days_of_files(pass);
  print_other_days(dir, pass, days, err);
  name_and_total(refs.races, &pass.player);
  const ranking order = rank_players(pass.player);
  const layout form = opts.breakdown ? layout::breakdown : kDefaultLayout;
  const std::string bulletin =
      format_bulletin(pass.player, order, pass.game_day, pass.event_date, form);
  if (!write_bulletin(fs, dir, "plexrank.blt", bulletin, console, err)) return kExitStopped;
  if (opts.text && !write_to_place(fs, place_of(opts.text, dir, "plexrank.txt"),
                                   bulletin_as_utf8(bulletin), out, err)) {
    return kExitStopped;
  }
  if (opts.json && !write_to_place(fs, place_of(opts.json, dir, "plexrank.json"),
                                   format_standings_json(pass.player, order, pass.read,
                                                         pass.game_day, pass.event_date),
                                   out, err)) {
    return kExitStopped;
  }
  options recorded = opts;
  if (!draws_page) recorded.html.reset();
  if ((recorded.history || recorded.html) &&
      write_history_and_page(fs, recorded, dir, pass, out, err) != kExitOk) {
    return kExitStopped;
  }
  if (opts.strict && !whole_turn(fs, dir, pass, days, err)) return kExitStopped;
  return kExitOk;
}

// Each game directory in the order given, as its own run would rank and
// record it, but the page: drawn once, after the last turn is recorded, as
// the last run would draw it. The worst exit status.
int run_every_turn(file_system& fs, const options& opts, const references& refs,
                   const std::string& cwd, std::FILE* out, std::FILE* console, std::FILE* err) {
  if (opts.game_dirs.empty()) {
    return run_turn(fs, opts, refs, game_dir(), "", true, out, console, err);
  }
  int worst = kExitOk;
  for (std::size_t i = 0; i < opts.game_dirs.size(); ++i) {
    const bool last = i + 1 == opts.game_dirs.size();
    const game_dir dir = fs.open_game_dir(cwd, opts.game_dirs[i]);
    worst =
        std::max(worst, run_turn(fs, opts, refs, dir, opts.game_dirs[i], last, out, console, err));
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
  if (!opts.quiet && !output_on_stdout) std::fputs(kTitle, out);
  const std::optional<std::string> cwd = directory_of_games(fs, opts, err);
  if (!cwd) return kExitStopped;
  references refs;
  if (!load_references(fs, *cwd, opts.game_dirs, &refs, console, err)) return kExitStopped;
  return run_every_turn(fs, opts, refs, *cwd, out, console, err);
}

}  // namespace

int run(int argc, const char* const* argv, std::FILE* out, std::FILE* err, file_system& fs) {
  // A wait for a file that another program holds is announced, once a
  // second has gone by, on this run's `err`, and only while it runs.
  struct wait_notice {
    file_system& fs;
    wait_notice(file_system& files, std::FILE* err) : fs(files) {
      fs.tell_waits_to([err](const std::string& path) {
        std::fprintf(err, "plexrank: %s: waiting for the file, which another program has open\n",
                     path.c_str());
      });
    }
    ~wait_notice() { fs.tell_waits_to({}); }
    wait_notice(const wait_notice&) = delete;
    wait_notice& operator=(const wait_notice&) = delete;
  } const notice(fs, err);
  try {
    return run_to_the_end(argc, argv, out, err, fs);
  } catch (const std::bad_alloc&) {
    std::fputs("plexrank: out of memory\n", err);
    return kExitStopped;
  }
}

}  // namespace plexrank
