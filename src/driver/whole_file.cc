/*
 * Reads a regular file to its end through one descriptor, which is closed on each path once
 * opened.
 */
#include "driver/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace plexrank {

whole_file_status read_whole_file(int dir, std::string_view name, std::string* contents) {
  const std::string file(name);
  // Without blocking, so that a FIFO at the path is refused, not waited on.
  const int fd = openat(dir, file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? whole_file_status::missing : whole_file_status::cannot_read;
  struct stat st;
  // The type is checked on the open descriptor, so the file checked is the file read.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return whole_file_status::cannot_read;
  }
  // Cleared only here: a missing or refused file leaves `contents` untouched, while a read failing
  // later leaves a partial text.
  contents->clear();
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      close(fd);
      return whole_file_status::cannot_read;
    }
    contents->append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  return whole_file_status::ok;
}

}  // namespace plexrank
