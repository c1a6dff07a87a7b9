#include "driver/run.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>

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

// The answer to a command line that asks for no run (a usage error, --help,
// --version), or nothing when it asks for one.
std::optional<int> answer_without_a_run(const options& opts, std::FILE* out, std::FILE* err) {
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
  return std::nullopt;
}

// Scores are wrong, silently, where the processor rounds otherwise than the
// rule: the calling thread is set as it needs, then checked.
bool arithmetic_as_scores_need(std::FILE* err) {
  set_extended_precision();
  if (extended_arithmetic_holds<extended>()) return true;
  std::fputs("plexrank: the processor's extended arithmetic is not set as scores need\n", err);
  return false;
}

// The game directory the argument names, or the current directory; nothing
// when the current directory, which names it in messages, is unknown. One
// that does not open reports every file in it as missing.
std::optional<game_dir> open_game(file_system& fs, const options& opts, std::FILE* err) {
  if (!opts.game_dir) return game_dir();
  // Callers may pass more (a usage error would break them), but must hear
  // that it changes nothing.
  if (!opts.ignored.empty()) {
    std::string names;
    for (const std::string& a : opts.ignored) names += " '" + a + "'";
    std::fprintf(err, "plexrank: warning: only one game directory is read; ignored:%s\n",
                 names.c_str());
  }
  const std::string cwd = fs.current_directory();
  if (cwd.empty()) {
    std::fputs("plexrank: cannot determine the current directory\n", err);
    return std::nullopt;
  }
  return fs.open_game_dir(cwd, *opts.game_dir);
}

// Why `name` in `dir` did not open, in the system's words: what stands
// there, or that nothing does.
std::string why_not_opened(file_system& fs, const game_dir& dir, std::string_view name) {
  std::string unused;
  const whole_file_result got = fs.read_file(dir, name, {0, true}, &unused);
  if (!got.reason.empty()) return got.reason;
  return got.status == whole_file_status::ok ? "the file could not be opened"
                                             : std::strerror(ENOENT);
}

// Opens one reference file from the current directory and loads it, or
// prints the loader's message, and on `err` the file's whole path and the
// system's reason: a file that fails while it is read is one that cannot
// be opened. Where the game directory holds the file (the component files
// copied there with the result files), the line says so. An empty file
// loads (all its entries zero), with a warning.
bool load_reference(file_system& fs, const game_dir& game, const reference_file& file,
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
  const std::string cwd = fs.current_directory();
  const std::string path = fs.open_game_dir(cwd, cwd).path_of(file.name);
  if (f.file) {
    std::fprintf(err, "plexrank: %s: %s\n", path.c_str(),
                 loaded.error != 0 ? std::strerror(loaded.error) : "the file could not be read");
    return false;
  }
  std::string hint;
  if (!game.prefix().empty() && fs.open_input(game, file.name).file) {
    hint = " (" + game.path_of(file.name) +
           " is there, but this file is read from the current directory)";
  }
  std::fprintf(err, "plexrank: %s: %s%s\n", path.c_str(),
               why_not_opened(fs, game_dir(), file.name).c_str(), hint.c_str());
  return false;
}

// Every file is tried, so that every missing one is reported.
bool load_references(file_system& fs, const game_dir& game, references* refs, std::FILE* out,
                     std::FILE* err) {
  bool loaded = true;
  for (const reference_file& file : kReferenceFiles) {
    loaded &= load_reference(fs, game, file, refs, out, err);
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

// A run that read no result file writes nothing: a bulletin of zeros would
// replace a good one (files not unpacked yet, a mistyped directory). Says
// why on `err`: the directory's reason where it did not open, with a hint
// where a file was given for it.
int stop_for_no_result_file(file_system& fs, const options& opts, const game_dir& dir,
                            std::FILE* err) {
  const std::string where = directory_named(fs, dir);
  if (dir.reason().empty()) {
    std::fprintf(err, "plexrank: %s: no result file could be read, so nothing is written\n",
                 where.c_str());
    return kExitStopped;
  }
  std::string hint;
  std::string unused;
  if (opts.game_dir && fs.read_file(game_dir(), *opts.game_dir, {0, true}, &unused).status ==
                           whole_file_status::ok) {
    if (const std::string option = meant_option(opts, *opts.game_dir); !option.empty()) {
      hint = " (did you mean " + option + "=" + *opts.game_dir + "?)";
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

int run_to_the_end(int argc, const char* const* argv, std::FILE* out, std::FILE* err,
                   file_system& fs) {
  const options opts = parse_options(argc, argv);
  if (const std::optional<int> answer = answer_without_a_run(opts, out, err)) return *answer;
  if (!arithmetic_as_scores_need(err)) return kExitStopped;
  std::fputs("\nPlexrank v1.2\n\n", out);
  const std::optional<game_dir> dir = open_game(fs, opts, err);
  if (!dir) return kExitStopped;
  references refs;
  if (!load_references(fs, *dir, &refs, out, err)) return kExitStopped;

  pass_result pass = read_game(fs, *dir, refs.tables, opts.jobs, out, err);
  if (!any_read(pass)) return stop_for_no_result_file(fs, opts, *dir, err);
  const turn_days days = days_of_files(pass);
  print_other_days(*dir, pass, days, err);
  name_and_total(refs.races, &pass.player);
  const ranking order = rank_players(pass.player);
  const layout form = opts.breakdown ? layout::breakdown : kDefaultLayout;
  const std::string bulletin =
      format_bulletin(pass.player, order, pass.game_day, pass.event_date, form);
  if (!write_bulletin(fs, *dir, "plexrank.blt", bulletin, out, err)) return kExitStopped;
  if (opts.text && !write_bulletin_text(fs, *dir, *opts.text, bulletin, err)) return kExitStopped;
  if (opts.json && !write_other_output(fs, *dir, "plexrank.json",
                                       format_standings_json(pass.player, order, pass.read,
                                                             pass.game_day, pass.event_date),
                                       err)) {
    return kExitStopped;
  }
  if ((opts.history || opts.html) && write_history_and_page(fs, opts, *dir, pass, err) != kExitOk) {
    return kExitStopped;
  }
  if (opts.strict && !whole_turn(fs, *dir, pass, days, err)) return kExitStopped;
  return kExitOk;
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
