/*
 * Writes the contents to a temporary beside the target and renames it over the target only if
 * every earlier step succeeded, so a failed write leaves the old file's bytes alone.
 */
#include "report/output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>  // mkstemp

namespace plexrank {

namespace {

mode_t creation_mode(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) == 0) return st.st_mode & 07777;
  // The mask can be read only by setting it, so it is put straight back; 022 gives 0644.
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

write_status replace_file(const std::string& path, std::string_view contents) {
  struct stat st;
  if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return write_status::cannot_create;
  const mode_t mode = creation_mode(path);

  std::string temp = path + ".XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) return write_status::cannot_create;

  bool ok = fchmod(fd, mode) == 0;
  std::FILE* f = fdopen(fd, "wb");
  if (f == nullptr) {
    close(fd);
    unlink(temp.data());
    return write_status::cannot_write;
  }
  ok = ok && std::fwrite(contents.data(), 1, contents.size(), f) == contents.size();
  // A short write under a file-size limit may surface only at the flush.
  ok = (std::fflush(f) == 0) && ok;
  // The close stands left of the && so that it runs, and frees the descriptor, even after an
  // earlier failure.
  ok = (std::fclose(f) == 0) && ok;
  ok = ok && std::rename(temp.data(), path.c_str()) == 0;
  if (!ok) {
    unlink(temp.data());
    return write_status::cannot_write;
  }
  return write_status::ok;
}

}  // namespace plexrank
