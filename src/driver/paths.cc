/*
 * Resolves directory names, opens input files relative to a directory descriptor and locks
 * directories. A lookup tries the exact name first and lists the directory only when nothing has
 * that name, accepting a single match that differs in ASCII case. The descriptor in game_dir
 * anchors these calls, while its prefix is plain text that none of them consults. Failures come
 * back as null, zero or an empty string, not as exceptions.
 */
#include "driver/paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <utility>
#include <vector>

#include "driver/input_file.h"

namespace plexrank {

namespace {

// The result views the caller's characters; a lone "/" stays, so the root is not reduced to
// nothing.
std::string_view without_trailing_slashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return lower(x) == lower(y); });
}

// Opening without blocking keeps a FIFO at the path from hanging the run.
std::unique_ptr<random_access_file> open_regular(int dir, const std::string& name) {
  const int fd = openat(dir, name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  return open_descriptor(fd);
}

}  // namespace

// "/srv/" with "GAME1//" gives "/srv/GAME1/"; an absolute argument drops current_dir altogether.
std::string directory_prefix(std::string_view current_dir, std::string_view argument) {
  std::string dir;
  if (!argument.empty() && argument.front() == '/') {
    dir = without_trailing_slashes(argument);
  } else {
    dir = without_trailing_slashes(current_dir);
    if (dir.empty() || dir.back() != '/') dir += '/';
    dir += without_trailing_slashes(argument);
  }
  if (dir.back() != '/') dir += '/';
  return dir;
}

std::unique_ptr<random_access_file> open_input(const game_dir& dir, std::string_view name) {
  const std::string exact(name);
  if (auto f = open_regular(dir.fd(), exact)) return f;
  struct stat st;
  // Without following links, even a dangling symbolic link counts as present and rules out the
  // search by case.
  if (fstatat(dir.fd(), exact.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    return nullptr;  // there, but not a readable file
  }

  // Opened anew for reading, because a descriptor made with O_PATH cannot list its directory.
  const int list_fd = openat(dir.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (list_fd < 0) return nullptr;
  std::unique_ptr<DIR, int (*)(DIR*)> list(fdopendir(list_fd), closedir);
  if (!list) {
    // fdopendir takes over the descriptor only when it succeeds; after that closedir closes it.
    close(list_fd);
    return nullptr;
  }
  std::string match;
  int matches = 0;
  while (const dirent* entry = readdir(list.get())) {
    if (equal_ignoring_ascii_case(entry->d_name, name)) {
      match = entry->d_name;
      ++matches;
    }
  }
  // PLAYER1.RST beside Player1.rst makes two matches for player1.rst, so neither is chosen.
  return matches == 1 ? open_regular(dir.fd(), match) : nullptr;
}

std::int64_t result_files_size(const game_dir& dir) {
  const int list_fd = openat(dir.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (list_fd < 0) return 0;
  std::unique_ptr<DIR, int (*)(DIR*)> list(fdopendir(list_fd), closedir);
  if (!list) {
    close(list_fd);
    return 0;
  }
  std::int64_t bytes = 0;
  while (const dirent* entry = readdir(list.get())) {
    for (int n = 1; n <= 11; ++n) {
      if (!equal_ignoring_ascii_case(entry->d_name, "player" + std::to_string(n) + ".rst"))
        continue;
      struct stat st;
      // Flag 0 follows symbolic links, so a linked file adds its target's size.
      if (fstatat(dir.fd(), entry->d_name, &st, 0) == 0 && S_ISREG(st.st_mode)) bytes += st.st_size;
    }
  }
  return bytes;
}

std::shared_ptr<void> lock_directory_of(const game_dir& dir, std::string_view name) {
  const std::size_t slash = name.rfind('/');
  // "out/a.csv" gives "out", "/a.csv" gives "/" and "a.csv" gives "."; an absolute parent bypasses
  // dir's descriptor.
  const std::string parent = slash == std::string_view::npos ? "."
                             : slash == 0                    ? "/"
                                                             : std::string(name.substr(0, slash));
  const int fd = openat(dir.fd(), parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  int locked;
  // Blocks while another holder has the lock; a signal merely restarts the wait.
  while ((locked = flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
  }
  if (locked != 0) {
    close(fd);
    return nullptr;
  }
  // The stored pointer is null even on success; the deleter keeps the lock until the last copy
  // goes.
  return std::shared_ptr<void>(nullptr, [fd](void*) { close(fd); });  // closing unlocks
}

game_dir::game_dir(const std::string& path, std::string prefix)
    : fd_(open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)), prefix_(std::move(prefix)) {}

// With descriptor -1, relative opens through this object fail; only the prefix is of use.
game_dir game_dir::named(std::string prefix) {
  game_dir dir;
  dir.fd_ = -1;
  dir.prefix_ = std::move(prefix);
  return dir;
}

game_dir::~game_dir() {
  if (fd_ >= 0) close(fd_);
}

// AT_FDCWD is negative, so the moved-from object closes nothing when destroyed.
game_dir::game_dir(game_dir&& other) noexcept
    : fd_(std::exchange(other.fd_, AT_FDCWD)), prefix_(std::move(other.prefix_)) {}

game_dir& game_dir::operator=(game_dir&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = std::exchange(other.fd_, AT_FDCWD);
    prefix_ = std::move(other.prefix_);
  }
  return *this;
}

std::string current_directory() {
  std::vector<char> buffer(256);
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    // ERANGE means the buffer is too small, so it doubles; other errors give an empty string.
    if (errno != ERANGE) return {};
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

}  // namespace plexrank
