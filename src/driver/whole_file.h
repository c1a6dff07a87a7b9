// Reading a text file whole, telling a missing file from one that cannot be
// read: a history that exists but cannot be read (no permission, a
// directory, an I/O error) must never be taken for an empty one and
// replaced.
#ifndef PLEXRANK_DRIVER_WHOLE_FILE_H_
#define PLEXRANK_DRIVER_WHOLE_FILE_H_

#include <string>
#include <string_view>

namespace plexrank {

enum class whole_file_status {
  ok,
  missing,      // nothing stands at the path
  cannot_read,  // something does, but it is not a regular file that reads whole
};

// Reads `name`, relative to the directory descriptor `dir` (AT_FDCWD for
// the current directory); `name` may hold slashes.
whole_file_status read_whole_file(int dir, std::string_view name, std::string* contents);

}  // namespace plexrank

#endif  // PLEXRANK_DRIVER_WHOLE_FILE_H_
