// The command line.
//
//   plexrank [--breakdown] [--json] [--] [GAME_DIR]
//   plexrank --help | --version
//
// Options may stand before or after the game directory; "--" ends them.
// The first argument that is not an option names the game directory, and
// further ones change nothing.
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
  std::optional<std::string> game_dir;
  std::string error;  // a usage error, without the program's name
};

options parse_options(int argc, const char* const* argv);

extern const char kUsage[];

}  // namespace plexrank

#endif  // PLEXRANK_DRIVER_OPTIONS_H_
