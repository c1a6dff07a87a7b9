#include "system/posix_resolve.h"

#include <unistd.h>

#include <cerrno>
#include <utility>

namespace plexrank {

namespace {

// Links followed before a path counts as a loop: the kernel's own limit.
constexpr int kMaxLinks = 40;

bool read_link(int dir, const std::string& name, std::string* link) {
  std::string buffer(256, '\0');
  for (;;) {
    const ssize_t n = readlinkat(dir, name.c_str(), buffer.data(), buffer.size());
    if (n < 0) return false;
    if (static_cast<std::size_t>(n) < buffer.size()) {
      buffer.resize(static_cast<std::size_t>(n));
      *link = std::move(buffer);
      return true;
    }
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

bool resolve(int dir, std::string_view path_in, resolved_path* t) {
  t->dir = dir;
  std::string path(path_in);
  for (int links = 0; links <= kMaxLinks; ++links) {
    const std::size_t slash = path.rfind('/');
    if (slash != std::string::npos) {
      const std::string parent = slash == 0 ? "/" : path.substr(0, slash);
      unique_fd opened(openat(t->dir, parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
      if (!opened) return false;
      t->dir = opened.get();
      t->own_dir = std::move(opened);
      path.erase(0, slash + 1);
    }
    if (path.empty()) {  // a path ending in "/" names a directory
      errno = EISDIR;
      return false;
    }
    if (fstatat(t->dir, path.c_str(), &t->st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) return false;
      t->name = std::move(path);
      t->exists = false;
      return true;
    }
    if (!S_ISLNK(t->st.st_mode)) {
      t->name = std::move(path);
      t->exists = true;
      return true;
    }
    std::string link;
    if (!read_link(t->dir, path, &link)) return false;
    path = std::move(link);  // relative to the link's own directory
  }
  errno = ELOOP;
  return false;
}

}  // namespace plexrank
