#include "driver/paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <vector>

#include "driver/input_file.h"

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

// Opening without blocking keeps a FIFO at the path from hanging the run.
std::unique_ptr<random_access_file> open_regular(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  return open_descriptor(fd);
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

std::unique_ptr<random_access_file> open_input(const std::string& prefix, std::string_view name) {
  const std::string exact = prefix + std::string(name);
  if (auto f = open_regular(exact)) return f;
  struct stat st;
  if (lstat(exact.c_str(), &st) == 0) return nullptr;  // there, but not a readable file

  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(prefix.empty() ? "." : prefix.c_str()), closedir);
  if (!dir) return nullptr;
  std::string match;
  int matches = 0;
  while (const dirent* entry = readdir(dir.get())) {
    if (equal_ignoring_ascii_case(entry->d_name, name)) {
      match = entry->d_name;
      ++matches;
    }
  }
  return matches == 1 ? open_regular(prefix + match) : nullptr;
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
