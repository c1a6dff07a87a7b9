#include "driver/options.h"

#include <getopt.h>

#include <charconv>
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
    "      --history[=FILE]  merge this turn into the score history (default\n"
    "                        plexrank-history.csv beside the bulletin)\n"
    "      --html[=FILE]     write the standings page (default plexrank.html\n"
    "                        beside the bulletin)\n"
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

// getopt_long returns a long option's value; each is above any character,
// so that an error can name the form that was typed: 'j' came from -j,
// kJobs from --jobs.
enum long_option : int {
  kBreakdown = 256,
  kJson,
  kHistory,
  kHtml,
  kJobs,
  kHelp,
  kVersion,
};

constexpr option kLongOptions[] = {
    {"breakdown", no_argument, nullptr, kBreakdown},   {"json", no_argument, nullptr, kJson},
    {"history", optional_argument, nullptr, kHistory}, {"html", optional_argument, nullptr, kHtml},
    {"jobs", required_argument, nullptr, kJobs},       {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersion},       {nullptr, 0, nullptr, 0},
};

// "-": every argument that is not an option comes back in its place as 1,
// so the game directory is the first one whatever the environment says
// about ordering; ":": a missing value comes back as ':'.
constexpr char kShortOptions[] = "-:j:";

constexpr unsigned kMaxJobs = 1024;

// The option as it was typed: "-j" for a character, "--jobs" for a long one.
std::string option_name(int value) {
  if (value < kBreakdown) return std::string("-") + static_cast<char>(value);
  for (const option* o = kLongOptions; o->name; ++o) {
    if (o->val == value) return std::string("--") + o->name;
  }
  return "--";
}

// A long option that getopt_long could not place: `argument` is the whole
// argument, "--name" or "--name=value".
std::string long_option_fault(std::string_view argument) {
  const std::string_view name = argument.substr(2, argument.find('=') - 2);
  std::string candidates;
  int no_candidates = 0;
  for (const option* o = kLongOptions; o->name; ++o) {
    if (std::string_view(o->name).starts_with(name)) {
      candidates += std::string(" '--") + o->name + "'";
      ++no_candidates;
    }
  }
  if (no_candidates > 1) {
    return "option '--" + std::string(name) + "' is ambiguous; possibilities:" + candidates;
  }
  return "unknown option '" + std::string(argument) + "'";
}

// A whole number from 1 to kMaxJobs in decimal digits alone: no sign, no
// space, nothing after it.
bool parse_jobs(std::string_view text, unsigned* jobs) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) {
    return false;
  }
  unsigned value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec != std::errc() || value < 1 || value > kMaxJobs) return false;
  *jobs = value;
  return true;
}

// --history and --html: without "=", the default file; after "=", a name.
void take_file(int value, const char* file, std::optional<std::string>* field, options* o) {
  if (file && *file == '\0') {
    o->error = "the file name after '" + option_name(value) + "=' is empty";
  }
  *field = file ? file : "";
}

void take_argument(const char* argument, options* o) {
  if (o->game_dir) return;
  if (*argument == '\0') o->error = "the game directory name is empty";
  o->game_dir = argument;
}

}  // namespace

options parse_options(int argc, const char* const* argv) {
  options o;
  if (argc < 1) return o;
  // getopt_long takes writable pointers; it moves none here, but copies
  // leave the caller's argv alone whatever it does.
  std::vector<std::string> arguments(argv, argv + argc);
  std::vector<char*> pointers;
  for (std::string& a : arguments) pointers.push_back(a.data());
  pointers.push_back(nullptr);

  optind = 0;  // glibc: a new scan, forgetting the state of any earlier one
  opterr = 0;  // the messages are the program's own
  while (o.error.empty()) {
    const int c = getopt_long(argc, pointers.data(), kShortOptions, kLongOptions, nullptr);
    if (c == -1) break;
    switch (c) {
      case 1: take_argument(optarg, &o); break;
      case kBreakdown: o.breakdown = true; break;
      case kJson: o.json = true; break;
      case kHistory: take_file(c, optarg, &o.history, &o); break;
      case kHtml: take_file(c, optarg, &o.html, &o); break;
      case 'j':
      case kJobs:
        if (!parse_jobs(optarg, &o.jobs))
          o.error = "invalid number of jobs '" + std::string(optarg) + "'";
        break;
      case kHelp: o.help = true; break;
      case kVersion: o.version = true; break;
      case ':': o.error = "option '" + option_name(optopt) + "' requires an argument"; break;
      default:  // '?'
        if (optopt >= kBreakdown) {
          o.error = "option '" + option_name(optopt) + "' doesn't allow an argument";
        } else if (optopt != 0) {
          o.error = "unknown option '" + option_name(optopt) + "'";
        } else {
          o.error = long_option_fault(pointers[static_cast<std::size_t>(optind - 1)]);
        }
        break;
    }
  }
  // After "--", every argument is a name.
  for (int i = optind; i < argc && o.error.empty(); ++i) {
    take_argument(pointers[static_cast<std::size_t>(i)], &o);
  }
  return o;
}

}  // namespace plexrank
