// Following a path's symbolic links as opening it would, to the file at its
// end: the directory that file stands in (as a descriptor) and its name
// there. Both the output-file module and the history's lock work on that
// file rather than on the name as typed, so that every name reaching one
// file (a link, a relative or an absolute path) reaches the same one.
#ifndef PLEXRANK_SYSTEM_POSIX_RESOLVE_H_
#define PLEXRANK_SYSTEM_POSIX_RESOLVE_H_

#include <fcntl.h>
#include <sys/stat.h>

#include <string>
#include <string_view>

#include "system/unique_fd.h"

namespace plexrank {

struct resolved_path {
  unique_fd own_dir;  // open when the directory is not the caller's
  int dir = AT_FDCWD;
  std::string name;
  bool exists = false;
  struct stat st {};  // the file's status, when it exists (links not followed)
};

// Follows `path` from the directory descriptor `dir` (AT_FDCWD for the
// current directory). False for a missing directory, a loop, a path ending
// in "/", or any other failure to look a component up, with errno set.
bool resolve(int dir, std::string_view path, resolved_path* out);

}  // namespace plexrank

#endif  // PLEXRANK_SYSTEM_POSIX_RESOLVE_H_
