#include "system/posix_resolve.h"

#include <unistd.h>

#include <algorithm>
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

// Makes the directory `name` (from `from`) the one the walk stands in.
bool enter(resolved_path* t, int from, const char* name) {
  unique_fd opened(openat(from, name, kLookupDirectory | O_NOFOLLOW));
  if (!opened) return false;
  t->dir = opened.get();
  t->own_dir = std::move(opened);
  return true;
}

void skip_slashes(std::string* path) {
  path->erase(0, std::min(path->find_first_not_of('/'), path->size()));
}

// An absolute path is walked from the root.
bool start(resolved_path* t, std::string* path) {
  if (!path->starts_with('/')) return true;
  skip_slashes(path);
  return enter(t, AT_FDCWD, "/");
}

}  // namespace

bool shared_entry_trusted(int dir, uid_t owner) {
  struct stat d;
  if ((dir == AT_FDCWD ? stat(".", &d) : fstat(dir, &d)) != 0) return false;
  const bool shared = (d.st_mode & S_ISVTX) != 0 && (d.st_mode & S_IWOTH) != 0;
  return !shared || owner == geteuid() || owner == d.st_uid;
}

// One component at a time, so that every link on the way, not only the
// last, is followed by the program and meets the rule for shared
// directories.
bool resolve(int dir, std::string_view path_in, resolved_path* t) {
  t->dir = dir;
  t->refused = shared_refusal::none;
  std::string path(path_in);  // what is left to walk, from t->dir
  if (!start(t, &path)) return false;
  for (int links = 0;;) {
    if (path.empty()) {  // a path ending in "/" names a directory
      errno = EISDIR;
      return false;
    }
    const std::size_t slash = path.find('/');
    const bool last = slash == std::string::npos;
    const std::string name = path.substr(0, slash);
    struct stat st;
    if (fstatat(t->dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT || !last) return false;
      t->name = name;
      t->exists = false;
      return true;
    }
    if (S_ISLNK(st.st_mode)) {
      if (++links > kMaxLinks) {
        errno = ELOOP;
        return false;
      }
      if (!shared_entry_trusted(t->dir, st.st_uid)) {
        t->refused = shared_refusal::link;
        errno = EACCES;
        return false;
      }
      std::string link;
      if (!read_link(t->dir, name, &link)) return false;
      // Relative to the link's own directory; the rest of the path follows.
      path = link + (last ? "" : path.substr(slash));
      if (!start(t, &path)) return false;
      continue;
    }
    if (last) {
      t->name = name;
      t->exists = true;
      t->st = st;
      return true;
    }
    if (!S_ISDIR(st.st_mode)) {
      errno = ENOTDIR;
      return false;
    }
    if (!enter(t, t->dir, name.c_str())) return false;
    path.erase(0, slash);
    skip_slashes(&path);
  }
}

}  // namespace plexrank
