#include "driver/paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace plexrank {

namespace {

std::string_view without_trailing_slashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return lower(x) == lower(y); });
}

// A file of at most kSmallFile bytes is read in one call when it opens and
// served from memory: a stdio stream over a descriptor would seek and
// re-read a block for every section. Larger files stream from the
// descriptor through the readers' own fixed buffers, so memory never grows
// with the files.
constexpr off_t kSmallFile = 64 * 1024;

struct small_file {
  std::vector<char> bytes;
  std::size_t pos = 0;
};

ssize_t small_read(void* cookie, char* out, std::size_t n) {
  auto* f = static_cast<small_file*>(cookie);
  const std::size_t got = std::min(n, f->bytes.size() - f->pos);
  if (got == 0) return 0;  // an empty file's vector has no storage to copy from
  std::memcpy(out, f->bytes.data() + f->pos, got);
  f->pos += got;
  return static_cast<ssize_t>(got);
}

int small_seek(void* cookie, off64_t* offset, int whence) {
  auto* f = static_cast<small_file*>(cookie);
  const off64_t base = whence == SEEK_SET   ? 0
                       : whence == SEEK_CUR ? static_cast<off64_t>(f->pos)
                                            : static_cast<off64_t>(f->bytes.size());
  if (*offset < -base || *offset > std::numeric_limits<off64_t>::max() - base) return -1;
  const off64_t target = base + *offset;
  f->pos = static_cast<std::size_t>(std::min(target, static_cast<off64_t>(f->bytes.size())));
  *offset = target;
  return 0;
}

int small_close(void* cookie) {
  delete static_cast<small_file*>(cookie);
  return 0;
}

// The whole file, or nullptr when it cannot be read in full.
std::FILE* open_small(int fd, off_t size) {
  auto file = std::make_unique<small_file>();
  file->bytes.resize(static_cast<std::size_t>(size));
  std::size_t have = 0;
  while (have < file->bytes.size()) {
    const ssize_t got = read(fd, file->bytes.data() + have, file->bytes.size() - have);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    have += static_cast<std::size_t>(got);
  }
  if (have != file->bytes.size()) return nullptr;
  std::FILE* f = fopencookie(file.get(), "rb", {small_read, nullptr, small_seek, small_close});
  if (f != nullptr) file.release();
  return f;
}

// Opening without blocking keeps a FIFO at the path from hanging the run.
std::FILE* open_regular(int dir, const std::string& name) {
  const int fd = openat(dir, name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return nullptr;
  }
  if (st.st_size <= kSmallFile) {
    if (std::FILE* f = open_small(fd, st.st_size)) {
      close(fd);
      return f;
    }
    if (lseek(fd, 0, SEEK_SET) != 0) {  // read it as a stream instead
      close(fd);
      return nullptr;
    }
  }
  std::FILE* f = fdopen(fd, "rb");
  if (f == nullptr) close(fd);
  return f;
}

}  // namespace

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

std::FILE* open_input(const game_dir& dir, std::string_view name) {
  const std::string exact(name);
  if (std::FILE* f = open_regular(dir.fd(), exact)) return f;
  struct stat st;
  if (fstatat(dir.fd(), exact.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    return nullptr;  // there, but not a readable file
  }

  const int list_fd = openat(dir.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (list_fd < 0) return nullptr;
  std::unique_ptr<DIR, int (*)(DIR*)> list(fdopendir(list_fd), closedir);
  if (!list) {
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
  return matches == 1 ? open_regular(dir.fd(), match) : nullptr;
}

game_dir::game_dir(const std::string& path, std::string prefix)
    : fd_(open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)), prefix_(std::move(prefix)) {}

game_dir::~game_dir() {
  if (fd_ >= 0) close(fd_);
}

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
    if (errno != ERANGE) return {};
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

}  // namespace plexrank
