// Where the program finds its files.
//
// The reference files are read from the current directory; result files and
// the bulletin live in the game directory. That directory is opened once and
// its files are opened, created and renamed relative to its descriptor, so
// no composed path ever has to fit the system's path length limit. Messages
// name a file by the directory prefix and its name. Without a game
// directory argument the prefix is empty. With one, it is the absolute path
// of that directory and a closing "/": a relative argument is joined to the
// current directory, an absolute one is used as it stands, and no join ever
// doubles the separator.
//
// Game files often travel in upper case (PLAYER1.RST, HULLSPEC.DAT), so an
// input file whose exact name is not in its directory is taken from the one
// entry whose name matches ignoring ASCII case; none or several such entries
// mean the file is missing. Only regular files are opened.
#ifndef PLEXRANK_DRIVER_PATHS_H_
#define PLEXRANK_DRIVER_PATHS_H_

#include <fcntl.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "gamedata/random_access_file.h"

namespace plexrank {

std::string directory_prefix(std::string_view current_dir, std::string_view argument);

// A directory that files are opened in, and the prefix that names them in
// messages. A directory that cannot be opened holds no descriptor: every
// file in it then fails to open or to be created, as in a missing one.
class game_dir {
 public:
  // The current directory, with an empty prefix.
  game_dir() = default;
  // Opens `path`, relative to the current directory or absolute.
  game_dir(const std::string& path, std::string prefix);
  // A directory known only by its prefix, with no descriptor: for files
  // that are served from memory, never from the disk.
  static game_dir named(std::string prefix);
  ~game_dir();
  game_dir(game_dir&& other) noexcept;
  game_dir& operator=(game_dir&& other) noexcept;

  // AT_FDCWD for the current directory, -1 when the directory did not open.
  int fd() const { return fd_; }
  const std::string& prefix() const { return prefix_; }
  // The name of `file` in messages.
  std::string path_of(std::string_view file) const { return prefix_ + std::string(file); }

 private:
  int fd_ = AT_FDCWD;
  std::string prefix_;
};

// Opens `name` in `dir` for reading, or returns nullptr when it cannot. How
// the file is then served (whole from memory or read as asked) is
// open_descriptor's choice, in input_file.h.
std::unique_ptr<random_access_file> open_input(const game_dir& dir, std::string_view name);

// The bytes the result files in `dir` hold in all, found without opening
// any (names matched ignoring case); 0 when the directory cannot be read.
std::int64_t result_files_size(const game_dir& dir);

// An exclusive lock (flock) on the directory that `name`, relative to `dir`,
// stands in, held until the handle is released; nullptr when the directory
// cannot be opened or locked, which leaves the caller unlocked.
std::shared_ptr<void> lock_directory_of(const game_dir& dir, std::string_view name);

// The current directory, or an empty string when it cannot be determined.
std::string current_directory();

}  // namespace plexrank

#endif  // PLEXRANK_DRIVER_PATHS_H_
