/*
 * Turns argv into an options record and builds the help text, both from one static table of rows.
 * parse_options walks a shrinking span of arguments and hands each one to the long, short or
 * directory step. The option steps find a row in the table, settle whether a value belongs to it
 * and pass both to apply, which writes the field. Faults travel back as strings, empty meaning
 * none, and the first one ends the walk. Values are copied into the record as strings, so the
 * record does not depend on argv afterwards.
 */
#include "driver/options.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <system_error>

namespace plexrank {

namespace {

// Row order shows in the output: make_usage and candidates both walk the table from top to bottom.
// A new row also needs a case in apply, and its help text must end in '\n', on which make_usage
// relies.
constexpr option_row kOptions[] = {
    {option_id::breakdown, "breakdown", 0, takes::nothing, "",
     "show each player's ship, planet, starbase and\n"
     "minefield scores\n"},
    {option_id::json, "json", 0, takes::optional_file, "FILE",
     "also write the standings to FILE (default\n"
     "plexrank.json beside the bulletin)\n"},
    {option_id::history, "history", 0, takes::optional_file, "FILE",
     "merge this turn into the score history (default\n"
     "plexrank-history.csv beside the bulletin)\n"},
    {option_id::html, "html", 0, takes::optional_file, "FILE",
     "write the standings page (default plexrank.html\n"
     "beside the bulletin)\n"},
    {option_id::text, "text", 0, takes::optional_file, "FILE",
     "also write the bulletin in UTF-8 (default plexrank.txt\n"
     "beside the bulletin)\n"},
    {option_id::title, "title", 0, takes::value, "TEXT",
     "name the league or game in the page's heading\n"},
    {option_id::jobs, "jobs", 'j', takes::value, "N",
     "value the result files on N threads (default: by the\n"
     "game's size and the cores)\n"},
    {option_id::quiet, "quiet", 'q', takes::nothing, "",
     "print nothing on standard output when nothing is\n"
     "wrong\n"},
    {option_id::strict, "strict", 0, takes::nothing, "",
     "exit 1 when any player's result file was not read\n"
     "or is of another day (the bulletin is still written)\n"},
    {option_id::help, "help", 'h', takes::nothing, "", "show this help and exit\n"},
    {option_id::version, "version", 'V', takes::nothing, "", "show the version and exit\n"},
    {option_id::end_of_options, "", 0, takes::nothing, "",
     "treat every later argument as a directory name\n"},
};

constexpr char kUsageHead[] =
    "Usage: plexrank [OPTION]... [GAME_DIR]...\n"
    "Rank the players of a turn and write the standings bulletin plexrank.blt.\n"
    "\n"
    "The component files (hullspec.dat, beamspec.dat, engspec.dat, torpspec.dat)\n"
    "and race.nm are read from the current directory; player1.rst to player11.rst\n"
    "are read from GAME_DIR, and the bulletin is written there. Without GAME_DIR\n"
    "the current directory holds them too. Several GAME_DIRs are ranked in turn,\n"
    "each as its own run would, and the page is written once, after the last.\n"
    "\n";

constexpr char kUsageTail[] =
    "\n"
    "Long options may be shortened to any unambiguous beginning. A FILE of -\n"
    "is standard output (not for --history).\n"
    "\n"
    "Example:\n"
    "  cd /srv/games && plexrank GAME1\n"
    "      reads GAME1/player*.rst, writes GAME1/plexrank.blt\n"
    "\n"
    "Exit status: 0 when the bulletin was written, 1 when the run stopped early,\n"
    "2 for a usage error.\n";

// The column at which --help's descriptions start.
constexpr std::size_t kHelpColumn = 24;

// "  -j, --jobs=N", "      --history[=FILE]", "      --".
std::string help_label(const option_row& row) {
  // Six blanks stand in for a missing letter because "  -j, " is six characters wide, so the long
  // names line up.
  std::string label = row.letter != 0 ? std::string("  -") + row.letter + ", " : "      ";
  label += "--" + std::string(row.name);
  if (row.value == takes::optional_file) label += "[=" + std::string(row.value_name) + "]";
  if (row.value == takes::value) label += "=" + std::string(row.value_name);
  return label;
}

std::string make_usage() {
  std::string text = kUsageHead;
  for (const option_row& row : kOptions) {
    std::string label = help_label(row);
    // Pads to the description column but keeps at least two blanks after the label. "
    // --history[=FILE]" is 22 characters and just fits at 24; a label of 23 would push its first
    // description line to column 25.
    label.resize(std::max(kHelpColumn, label.size() + 2), ' ');
    std::string_view help = row.help;
    for (bool first = true; !help.empty(); first = false) {
      // Each turn takes one line with its newline. Text without a final '\n' would make find
      // return npos, end wrap to 0 and the loop run forever.
      const std::size_t end = help.find('\n') + 1;
      text += first ? label : std::string(kHelpColumn, ' ');
      text += help.substr(0, end);
      help.remove_prefix(end);
    }
  }
  return text + kUsageTail;
}

// Inclusive: 1024 is accepted, 1025 refused.
constexpr unsigned kMaxJobs = 1024;

// The arguments not yet read, the next one first.
using argument_list = std::span<const char* const>;

// Empty only when the arguments have run out. An argument that is itself an empty string comes
// back as a present, empty view, so callers can tell the two apart.
std::optional<std::string_view> take_next(argument_list* rest) {
  if (rest->empty()) return std::nullopt;
  const std::string_view next = rest->front();
  *rest = rest->subspan(1);
  return next;
}

// Each step below records what it reads in `o` and returns the fault it
// found: a message, or empty for none.

// A whole number from 1 to kMaxJobs in decimal digits alone: no sign, no
// space, nothing after it.
std::string take_jobs(std::string_view text, options* o) {
  // from_chars stops quietly at the first non-digit and would read "4x" as 4, so the whole text is
  // checked beforehand.
  const bool digits =
      !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
  unsigned value = 0;
  // A number too large for unsigned fails through ec. Zero is refused too, since a jobs field of 0
  // means the option was not given.
  if (!digits || std::from_chars(text.data(), text.data() + text.size(), value).ec != std::errc() ||
      value < 1 || value > kMaxJobs) {
    return "invalid number of jobs '" + std::string(text) + "'";
  }
  o->jobs = value;
  return "";
}

// An optional FILE: without "=", the default file; after "=", a name.
std::string take_file(const option_row& option, std::optional<std::string_view> file,
                      std::optional<std::string>* field) {
  *field = std::string(file.value_or(""));
  // "--json" arrives with no value and leaves the field present but empty, which selects the
  // default file; "--json=" arrives with an empty value and is a fault.
  if (file && file->empty()) {
    return "the file name after '--" + std::string(option.name) + "=' is empty";
  }
  return "";
}

// Callers check the value against the row's takes kind first, so title and jobs may dereference it
// unchecked. A repeated option overwrites its field, so the last one counts.
std::string apply(const option_row& option, std::optional<std::string_view> value, options* o) {
  switch (option.id) {
    case option_id::breakdown: o->breakdown = true; break;
    case option_id::json: return take_file(option, value, &o->json);
    case option_id::history:
      if (value == "-") {
        return "the score history is read as well as written, so '--history=-' cannot name "
               "standard output";
      }
      return take_file(option, value, &o->history);
    case option_id::html: return take_file(option, value, &o->html);
    case option_id::text: return take_file(option, value, &o->text);
    case option_id::title: o->title = std::string(*value); break;
    case option_id::jobs: return take_jobs(*value, o);
    case option_id::quiet: o->quiet = true; break;
    case option_id::strict: o->strict = true; break;
    case option_id::help: o->help = true; break;
    case option_id::version: o->version = true; break;
    case option_id::end_of_options: break;  // "--" is read before any lookup
  }
  return "";
}

// The options that `name` may stand for: the one it spells out, or else
// every one that it begins.
std::vector<const option_row*> candidates(std::string_view name) {
  std::vector<const option_row*> found;
  for (const option_row& option : kOptions) {
    // The row for "--" has an empty name, which would otherwise be an exact match for the empty
    // name in "--=x".
    if (option.name.empty()) continue;
    // An exact name wins alone, even if it also begins a longer one. Otherwise "hi" finds only
    // history, while "h" finds history, html and help.
    if (option.name == name) return {&option};
    if (option.name.starts_with(name)) found.push_back(&option);
  }
  return found;
}

// `text` is the argument after "--": a name, perhaps cut short, and
// perhaps "=" and a value.
std::string take_long_option(std::string_view text, argument_list* rest, options* o) {
  // Only the first '=' separates, so "--title=a=b" gives the title "a=b".
  const std::size_t equals = text.find('=');
  const std::string_view name = text.substr(0, equals);
  const std::vector<const option_row*> found = candidates(name);
  if (found.empty()) return "unknown option '--" + std::string(text) + "'";
  if (found.size() > 1) {
    std::string fault = "option '--" + std::string(name) + "' is ambiguous; possibilities:";
    for (const option_row* option : found) fault += " '--" + std::string(option->name) + "'";
    return fault;
  }
  const option_row& option = *found.front();
  const std::string full_name = "'--" + std::string(option.name) + "'";
  std::optional<std::string_view> value;
  if (equals != std::string_view::npos) value = text.substr(equals + 1);
  if (value && option.value == takes::nothing) {
    return "option " + full_name + " doesn't allow an argument";
  }
  // Only a required value may come from the next argument, whatever it looks like: "--title
  // --json" sets the title to "--json". An optional FILE does not, so in "--json out" the word
  // "out" becomes a game directory.
  if (!value && option.value == takes::value) {
    value = take_next(rest);
    if (!value) return "option " + full_name + " requires an argument";
  }
  return apply(option, value, o);
}

const option_row* with_letter(char letter) {
  for (const option_row& option : kOptions) {
    // Rows without a short form hold 0 and must not match.
    if (option.letter != 0 && option.letter == letter) return &option;
  }
  return nullptr;
}

// `letters` follow a single dash: flags, perhaps joined (-qV), and perhaps
// last one that takes a value: the rest of the argument (-j4) or else the
// next argument (-j 4).
std::string take_short_options(std::string_view letters, argument_list* rest, options* o) {
  for (; !letters.empty(); letters.remove_prefix(1)) {
    const option_row* option = with_letter(letters.front());
    if (option == nullptr) return "unknown option '-" + std::string(1, letters.front()) + "'";
    if (option->value == takes::nothing) {
      // The result can be dropped because apply returns no fault for rows that take nothing.
      apply(*option, std::nullopt, o);
      continue;
    }
    // In "-qj4" the q is applied first, then j takes "4" from the same argument. A lone "-j" takes
    // the next argument. No '=' is stripped, so "-j=4" passes "=4" and is refused as a number.
    const std::optional<std::string_view> value =
        letters.size() > 1 ? letters.substr(1) : take_next(rest);
    if (!value) return "option '-" + std::string(1, option->letter) + "' requires an argument";
    return apply(*option, value, o);
  }
  return "";
}

// Every argument that is not an option names a game directory.
std::string take_argument(std::string_view argument, options* o) {
  o->game_dirs.emplace_back(argument);
  return argument.empty() ? "the game directory name is empty" : "";
}

// Standard output holds one output alone: two there would interleave into
// a text that neither reader can take.
std::string shared_standard_output(const options& o) {
  // Each bool counts as 0 or 1. History is left out because apply already refuses "-" for it.
  const int on_stdout =
      to_standard_output(o.json) + to_standard_output(o.html) + to_standard_output(o.text);
  if (on_stdout < 2) return "";
  return "standard output ('-') can take only one of --json, --html and --text";
}

}  // namespace

std::span<const option_row> option_table() {
  return kOptions;
}

const std::string& usage_text() {
  // Built on the first call and kept, so the returned reference stays good for later calls.
  static const std::string text = make_usage();
  return text;
}

options parse_options(int argc, const char* const* argv) {
  options o;
  // With argc 0 the subtraction below would give -1, which becomes a huge span length.
  if (argc < 1) return o;
  argument_list rest(argv + 1, static_cast<std::size_t>(argc - 1));
  bool options_ended = false;
  while (o.error.empty()) {
    const std::optional<std::string_view> argument = take_next(&rest);
    if (!argument) break;
    // A lone "-" is a directory name, as is anything after "--". This test must come first, or "-"
    // would reach the short options with no letters and vanish silently.
    if (options_ended || !argument->starts_with('-') || *argument == "-") {
      o.error = take_argument(*argument, &o);
    } else if (*argument == "--") {
      options_ended = true;
    } else if (argument->starts_with("--")) {
      o.error = take_long_option(argument->substr(2), &rest, &o);
    } else {
      o.error = take_short_options(argument->substr(1), &rest, &o);
    }
  }
  // Checked after the walk because it depends on the final value of all three fields: a later
  // "--json=FILE" replaces an earlier "--json=-".
  if (o.error.empty()) o.error = shared_standard_output(o);
  return o;
}

}  // namespace plexrank
