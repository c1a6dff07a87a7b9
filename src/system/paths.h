// How the program composes the names of files in messages, and matches the
// names of game files: pure functions, shared by every file system.
//
// A game directory's prefix is the absolute path of that directory and a
// closing "/": a relative argument is joined to the current directory, an
// absolute one is used as it stands, and no join ever doubles the
// separator. Without a game directory argument the prefix is empty.
#ifndef PLEXRANK_SYSTEM_PATHS_H_
#define PLEXRANK_SYSTEM_PATHS_H_

#include <string>
#include <string_view>

namespace plexrank {

std::string posix_directory_prefix(std::string_view current_dir, std::string_view argument);

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b);

}  // namespace plexrank

#endif  // PLEXRANK_SYSTEM_PATHS_H_
