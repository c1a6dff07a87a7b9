#include "driver/run.h"

#include <cstring>
#include <new>
#include <optional>
#include <string>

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

int run_to_the_end(int argc, const char* const* argv, std::FILE* out, std::FILE* err,
                   file_system& fs) {
  const options opts = parse_options(argc, argv);
  if (const std::optional<int> answer = answer_without_a_run(opts, out, err)) return *answer;
  if (!arithmetic_as_scores_need(err)) return kExitStopped;
  std::fputs("\nPlexrank v1.2\n\n", out);
  const std::optional<game_dir> dir = open_game(fs, opts, err);
  if (!dir) return kExitStopped;
  references refs;
  if (!load_references(fs, &refs, out, err)) return kExitStopped;

  pass_result pass = read_game(fs, *dir, refs.tables, opts.jobs, out, err);
  name_and_total(refs.races, &pass.player);
  const ranking order = rank_players(pass.player);
  const layout form = opts.breakdown ? layout::breakdown : kDefaultLayout;
  const std::string bulletin =
      format_bulletin(pass.player, order, pass.game_day, pass.event_date, form);
  if (!write_bulletin(fs, *dir, "plexrank.blt", bulletin, out)) return kExitStopped;
  if (opts.text && !write_bulletin_text(fs, *dir, *opts.text, bulletin, err)) return kExitStopped;
  if (opts.json && !write_other_output(fs, *dir, "plexrank.json",
                                       format_standings_json(pass.player, order, pass.read,
                                                             pass.game_day, pass.event_date),
                                       err)) {
    return kExitStopped;
  }
  if (!opts.history && !opts.html) return kExitOk;
  return write_history_and_page(fs, opts, *dir, pass, order, err);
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
