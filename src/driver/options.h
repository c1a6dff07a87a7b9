// The command line.
//
//   plexrank [OPTION]... [--] [GAME_DIR]...
//   plexrank --help | --version
//
// Every option is a row of one table (option_table), from which the parser
// reads the names and `--help` its text; the shell completions and the
// manual page are checked against it by the tests.
//
// The conventions are GNU's, kept by the program's own parser:
// docs/design.md, "The command line".
//
// The parser keeps no state between calls and leaves argv alone.
#ifndef PLEXRANK_DRIVER_OPTIONS_H_
#define PLEXRANK_DRIVER_OPTIONS_H_

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace plexrank {

struct options {
  bool help = false;
  bool version = false;
  bool breakdown = false;  // write the score-breakdown layout
  bool quiet = false;      // no title on standard output
  bool strict = false;     // exit 1 when a player's file was not read or is of another day
  unsigned jobs = 0;       // 0: not given
  // Given: the file named after "=", "-" for standard output, or empty for
  // the default beside the bulletin (plexrank.json, plexrank-history.csv,
  // plexrank.html, plexrank.txt).
  std::optional<std::string> json;
  std::optional<std::string> history;
  std::optional<std::string> html;
  std::optional<std::string> text;
  std::optional<std::string> title;
  std::vector<std::string> game_dirs;  // none: the current directory
  std::string error;                   // the first usage error, without the program's name
};

// The options and game directories of `argv`, or its first usage error in
// `error`, in GNU's words.
options parse_options(int argc, const char* const* argv);

// Whether an output goes to standard output rather than to a file.
inline bool to_standard_output(const std::optional<std::string>& file) {
  return file && *file == "-";
}

enum class option_id {
  breakdown,
  json,
  history,
  html,
  text,
  title,
  jobs,
  quiet,
  strict,
  help,
  version,
  end_of_options
};

// What follows an option's name: nothing, an optional FILE after "=", or a
// value after "=" or in the next argument.
enum class takes { nothing, optional_file, value };

struct option_row {
  option_id id;
  std::string_view name;  // without the leading "--"; empty for "--" itself
  char letter;            // the short form's letter, or 0
  takes value;
  std::string_view value_name;  // FILE, N, TEXT, as --help shows it
  std::string_view help;        // lines of --help's text, each ended by '\n'
};

// Every option, in the order --help lists them and the message of an
// ambiguous abbreviation names them.
std::span<const option_row> option_table();

// The text --help prints.
const std::string& usage_text();

}  // namespace plexrank

#endif  // PLEXRANK_DRIVER_OPTIONS_H_
