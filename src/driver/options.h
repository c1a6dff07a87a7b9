// The command line.
//
//   plexrank [--breakdown] [--json] [--history[=FILE]] [--html[=FILE]]
//            [-j N] [--] [GAME_DIR]
//   plexrank --help | --version
//
// Options are read by the C library's getopt_long, so they may stand before
// or after the game directory, a long option may be cut to any unambiguous
// beginning (--br), takes its value as --jobs=4 or --jobs 4 (-j4, -j 4),
// and "--" ends them. The optional values of --history and --html are given
// only in the = form, so that "--html GAME1" still names the game directory.
// The first argument that is not an option names the game directory, and
// further ones change nothing.
//
// getopt_long keeps its state in globals (optind, optarg, ...); the parser
// resets that state on every call, so it may be called again and again in
// one process, but it is not for concurrent use.
#ifndef PLEXRANK_DRIVER_OPTIONS_H_
#define PLEXRANK_DRIVER_OPTIONS_H_

#include <optional>
#include <string>

namespace plexrank {

struct options {
  bool help = false;
  bool version = false;
  bool breakdown = false;  // write the score-breakdown layout
  bool json = false;       // also write plexrank.json
  unsigned jobs = 0;       // 0: not given
  // Given: the file named after "=", or empty for the default beside the
  // bulletin (plexrank-history.csv, plexrank.html).
  std::optional<std::string> history;
  std::optional<std::string> html;
  std::optional<std::string> game_dir;
  std::string error;  // the first usage error, without the program's name
};

options parse_options(int argc, const char* const* argv);

extern const char kUsage[];

}  // namespace plexrank

#endif  // PLEXRANK_DRIVER_OPTIONS_H_
