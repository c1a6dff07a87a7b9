// A file with no name until it is complete, so that a run killed while it
// writes leaves nothing behind: on Linux, O_TMPFILE, named afterwards by
// linkat through AT_EMPTY_PATH or, without the privilege that asks, through
// /proc/self/fd. Where the system has none (system/posix_features.h), no
// such file is ever created, and the output-file module names its
// temporary from the start (posix_output_file.cc).
#ifndef PLEXRANK_SYSTEM_LINUX_UNNAMED_FILE_H_
#define PLEXRANK_SYSTEM_LINUX_UNNAMED_FILE_H_

#include <sys/types.h>

#include <cerrno>

#include "system/posix_features.h"
#include "system/unique_fd.h"

namespace plexrank {

#if PLEXRANK_HAS_UNNAMED_FILES

// An unnamed file in the directory `dir`, open for writing with `mode`
// (less the umask); not open where the directory or the system refuses
// one, or where it could not be named later (no /proc and no privilege).
unique_fd create_unnamed_file(int dir, mode_t mode);

// Gives the unnamed file open at `fd` the name `name` in `dir`. False,
// with errno set (EEXIST where the name is taken), when it cannot.
bool name_unnamed_file(int fd, int dir, const char* name);

#else

inline unique_fd create_unnamed_file(int, mode_t) {
  return unique_fd();
}

inline bool name_unnamed_file(int, int, const char*) {
  errno = ENOTSUP;
  return false;
}

#endif

}  // namespace plexrank

#endif  // PLEXRANK_SYSTEM_LINUX_UNNAMED_FILE_H_
