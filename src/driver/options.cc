#include "driver/options.h"

#include <string_view>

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
    "  --breakdown  show each player's ship, planet, starbase and minefield scores\n"
    "  --json       also write the standings to plexrank.json\n"
    "  --help       show this help and exit\n"
    "  --version    show the version and exit\n"
    "  --           treat every later argument as a directory name\n"
    "\n"
    "Example:\n"
    "  cd /srv/games && plexrank GAME1    reads GAME1/player*.rst, writes GAME1/plexrank.blt\n"
    "\n"
    "Exit status: 0 when the bulletin was written, 1 when the run stopped early,\n"
    "2 for a usage error.\n";

options parse_options(int argc, const char* const* argv) {
  options o;
  bool options_end = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (!options_end && arg.starts_with("--")) {
      if (arg == "--") {
        options_end = true;
      } else if (arg == "--help") {
        o.help = true;
      } else if (arg == "--version") {
        o.version = true;
      } else if (arg == "--breakdown") {
        o.breakdown = true;
      } else if (arg == "--json") {
        o.json = true;
      } else if (o.error.empty()) {
        o.error = "unknown option '" + std::string(arg) + "'";
      }
    } else if (!o.game_dir) {
      if (arg.empty() && o.error.empty()) o.error = "the game directory name is empty";
      o.game_dir = std::string(arg);
    }
  }
  return o;
}

}  // namespace plexrank
