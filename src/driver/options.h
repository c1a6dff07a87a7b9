// The command line.
//
//   plexrank [--breakdown] [--json] [--text[=FILE]] [--history[=FILE]]
//            [--html[=FILE]] [--title=TEXT] [--strict] [-j N] [--] [GAME_DIR]
//   plexrank --help | --version
//
// The conventions are GNU's, kept by the program's own parser so that they
// are the same on every platform (C libraries' getopt_long differ in their
// faults): options may stand before or after the game directory, a long
// option may be cut to any unambiguous beginning (--br), takes its value as
// --jobs=4 or --jobs 4 (-j4, -j 4), and "--" ends them; "-" alone is a name.
// The optional values of --text, --history and --html are given only in the = form,
// so that "--html GAME1" still names the game directory. The first argument
// that is not an option names the game directory; further ones change
// nothing, and are kept to be named in a warning. The first fault stops the parse, and its message
// is GNU's.
//
// The parser keeps no state between calls and leaves argv alone.
#ifndef PLEXRANK_DRIVER_OPTIONS_H_
#define PLEXRANK_DRIVER_OPTIONS_H_

#include <optional>
#include <string>
#include <vector>

namespace plexrank {

struct options {
  bool help = false;
  bool version = false;
  bool breakdown = false;  // write the score-breakdown layout
  bool json = false;       // also write plexrank.json
  bool strict = false;     // exit 1 unless every player's file was read as the turn's
  unsigned jobs = 0;       // 0: not given
  // Given: the file named after "=", or empty for the default beside the
  // bulletin (plexrank-history.csv, plexrank.html).
  std::optional<std::string> history;
  std::optional<std::string> html;
  std::optional<std::string> text;  // the bulletin in UTF-8 (default plexrank.txt)
  std::string title;                // the page's title, or empty
  std::optional<std::string> game_dir;
  std::vector<std::string> ignored;  // arguments after the game directory
  std::string error;                 // the first usage error, without the program's name
};

options parse_options(int argc, const char* const* argv);

extern const char kUsage[];

}  // namespace plexrank

#endif  // PLEXRANK_DRIVER_OPTIONS_H_
