#include "driver/options.h"

#include <charconv>
#include <span>
#include <string_view>
#include <system_error>
#include <vector>

namespace plexrank {

const char kUsage[] =
    "Usage: plexrank [OPTION]... [GAME_DIR]\n"
    "Rank the players of a turn and write the standings bulletin plexrank.blt.\n"
    "\n"
    "The component files (hullspec.dat, beamspec.dat, engspec.dat, torpspec.dat)\n"
    "and race.nm are read from the current directory; player1.rst to player11.rst\n"
    "are read from GAME_DIR, and the bulletin is written there. Without GAME_DIR\n"
    "the current directory holds them too.\n"
    "\n"
    "      --breakdown       show each player's ship, planet, starbase and\n"
    "                        minefield scores\n"
    "      --json            also write the standings to plexrank.json\n"
    "      --text[=FILE]     also write the bulletin in UTF-8 (default plexrank.txt\n"
    "                        beside the bulletin)\n"
    "      --history[=FILE]  merge this turn into the score history (default\n"
    "                        plexrank-history.csv beside the bulletin)\n"
    "      --html[=FILE]     write the standings page (default plexrank.html\n"
    "                        beside the bulletin)\n"
    "      --title=TEXT      name the league or game in the page's heading\n"
    "      --strict          exit 1 when any player's result file was not read\n"
    "                        or is of another day (the bulletin is still written)\n"
    "  -j, --jobs=N          value the result files on N threads (default: by the\n"
    "                        game's size and the cores)\n"
    "      --help            show this help and exit\n"
    "      --version         show the version and exit\n"
    "      --                treat every later argument as a directory name\n"
    "\n"
    "Long options may be shortened to any unambiguous beginning.\n"
    "\n"
    "Example:\n"
    "  cd /srv/games && plexrank GAME1\n"
    "      reads GAME1/player*.rst, writes GAME1/plexrank.blt\n"
    "\n"
    "Exit status: 0 when the bulletin was written, 1 when the run stopped early,\n"
    "2 for a usage error.\n";

namespace {

enum class option_id { breakdown, json, text, history, html, title, strict, jobs, help, version };
enum class takes { nothing, optional_value, value };

struct long_option {
  std::string_view name;
  option_id id;
  takes value;
};

// In the order in which the message of an ambiguous abbreviation lists them.
constexpr long_option kLongOptions[] = {
    {"breakdown", option_id::breakdown, takes::nothing},
    {"json", option_id::json, takes::nothing},
    {"text", option_id::text, takes::optional_value},
    {"history", option_id::history, takes::optional_value},
    {"html", option_id::html, takes::optional_value},
    {"title", option_id::title, takes::value},
    {"strict", option_id::strict, takes::nothing},
    {"jobs", option_id::jobs, takes::value},
    {"help", option_id::help, takes::nothing},
    {"version", option_id::version, takes::nothing},
};

constexpr unsigned kMaxJobs = 1024;

// The arguments not yet read, the next one first.
using argument_list = std::span<const char* const>;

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
  const bool digits =
      !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
  unsigned value = 0;
  if (!digits || std::from_chars(text.data(), text.data() + text.size(), value).ec != std::errc() ||
      value < 1 || value > kMaxJobs) {
    return "invalid number of jobs '" + std::string(text) + "'";
  }
  o->jobs = value;
  return "";
}

// --text, --history and --html: without "=", the default file; after "=", a name.
std::string take_file(const long_option& option, std::optional<std::string_view> file,
                      std::optional<std::string>* field) {
  *field = std::string(file.value_or(""));
  if (file && file->empty()) {
    return "the file name after '--" + std::string(option.name) + "=' is empty";
  }
  return "";
}

std::string apply(const long_option& option, std::optional<std::string_view> value, options* o) {
  switch (option.id) {
    case option_id::breakdown: o->breakdown = true; break;
    case option_id::json: o->json = true; break;
    case option_id::strict: o->strict = true; break;
    case option_id::history: return take_file(option, value, &o->history);
    case option_id::html: return take_file(option, value, &o->html);
    case option_id::text: return take_file(option, value, &o->text);
    case option_id::title: o->title = std::string(*value); break;
    case option_id::jobs: return take_jobs(*value, o);
    case option_id::help: o->help = true; break;
    case option_id::version: o->version = true; break;
  }
  return "";
}

// The options that `name` may stand for: the one it spells out, or else
// every one that it begins.
std::vector<const long_option*> candidates(std::string_view name) {
  std::vector<const long_option*> found;
  for (const long_option& option : kLongOptions) {
    if (option.name == name) return {&option};
    if (option.name.starts_with(name)) found.push_back(&option);
  }
  return found;
}

// `text` is the argument after "--": a name, perhaps cut short, and
// perhaps "=" and a value.
std::string take_long_option(std::string_view text, argument_list* rest, options* o) {
  const std::size_t equals = text.find('=');
  const std::string_view name = text.substr(0, equals);
  const std::vector<const long_option*> found = candidates(name);
  if (found.empty()) return "unknown option '--" + std::string(text) + "'";
  if (found.size() > 1) {
    std::string fault = "option '--" + std::string(name) + "' is ambiguous; possibilities:";
    for (const long_option* option : found) fault += " '--" + std::string(option->name) + "'";
    return fault;
  }
  const long_option& option = *found.front();
  const std::string full_name = "'--" + std::string(option.name) + "'";
  std::optional<std::string_view> value;
  if (equals != std::string_view::npos) value = text.substr(equals + 1);
  if (value && option.value == takes::nothing) {
    return "option " + full_name + " doesn't allow an argument";
  }
  if (!value && option.value == takes::value) {
    value = take_next(rest);
    if (!value) return "option " + full_name + " requires an argument";
  }
  return apply(option, value, o);
}

// `letters` follow a single dash. -j is the one short option, and it takes
// a value: the rest of the argument (-j4) or else the next argument (-j 4).
std::string take_short_option(std::string_view letters, argument_list* rest, options* o) {
  if (letters.front() != 'j') return "unknown option '-" + std::string(1, letters.front()) + "'";
  const std::optional<std::string_view> value =
      letters.size() > 1 ? letters.substr(1) : take_next(rest);
  if (!value) return "option '-j' requires an argument";
  return take_jobs(*value, o);
}

// The first argument that is not an option names the game directory.
std::string take_argument(std::string_view argument, options* o) {
  if (o->game_dir) {
    o->ignored.emplace_back(argument);
    return "";
  }
  o->game_dir = std::string(argument);
  return argument.empty() ? "the game directory name is empty" : "";
}

}  // namespace

options parse_options(int argc, const char* const* argv) {
  options o;
  if (argc < 1) return o;
  argument_list rest(argv + 1, static_cast<std::size_t>(argc - 1));
  bool options_ended = false;
  while (o.error.empty()) {
    const std::optional<std::string_view> argument = take_next(&rest);
    if (!argument) break;
    if (options_ended || !argument->starts_with('-') || *argument == "-") {
      o.error = take_argument(*argument, &o);
    } else if (*argument == "--") {
      options_ended = true;
    } else if (argument->starts_with("--")) {
      o.error = take_long_option(argument->substr(2), &rest, &o);
    } else {
      o.error = take_short_option(argument->substr(1), &rest, &o);
    }
  }
  return o;
}

}  // namespace plexrank
