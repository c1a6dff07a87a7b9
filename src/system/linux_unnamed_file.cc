/*
 * Creates a file without a name and links it into a directory later, trying the descriptor itself
 * first and its /proc path second.
 */
#include "system/linux_unnamed_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace plexrank {

namespace {

std::string proc_path(int fd) {
  return "/proc/self/fd/" + std::to_string(fd);
}

}  // namespace

unique_fd create_unnamed_file(int dir, mode_t mode) {
  unique_fd fd(openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
  struct stat st;
  // Without privilege, only /proc can give an unnamed file a name.
  if (fd && stat(proc_path(fd.get()).c_str(), &st) != 0) fd.reset();
  return fd;
}

bool name_unnamed_file(int fd, int dir, const char* name) {
  // A taken name is not retried, as it would be just as taken by the second route.
  return linkat(fd, "", dir, name, AT_EMPTY_PATH) == 0 ||
         (errno != EEXIST &&
          linkat(AT_FDCWD, proc_path(fd).c_str(), dir, name, AT_SYMLINK_FOLLOW) == 0);
}

}  // namespace plexrank
