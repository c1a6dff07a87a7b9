// Where the program finds its files.
//
// The reference files are read from the current directory; result files and
// the bulletin live behind the directory prefix. Without a game directory
// argument the prefix is empty. With one, it is the absolute path of that
// directory and a closing "/": a relative argument is joined to the current
// directory, an absolute one is used as it stands, and no join ever doubles
// the separator.
//
// Game files often travel in upper case (PLAYER1.RST, HULLSPEC.DAT), so an
// input file whose exact name is not in its directory is taken from the one
// entry whose name matches ignoring ASCII case; none or several such entries
// mean the file is missing. Only regular files are opened.
#ifndef PLEXRANK_DRIVER_PATHS_H_
#define PLEXRANK_DRIVER_PATHS_H_

#include <memory>
#include <string>
#include <string_view>

#include "gamedata/random_access_file.h"

namespace plexrank {

std::string directory_prefix(std::string_view current_dir, std::string_view argument);

// Opens prefix + name for reading, or returns nullptr when it cannot. How
// the file is then served (whole from memory or read as asked) is
// open_descriptor's choice, in input_file.h.
std::unique_ptr<random_access_file> open_input(const std::string& prefix, std::string_view name);

// The current directory, or an empty string when it cannot be determined.
std::string current_directory();

}  // namespace plexrank

#endif  // PLEXRANK_DRIVER_PATHS_H_
