#include "system/paths.h"

#include <algorithm>

namespace plexrank {

namespace {

std::string_view without_trailing_slashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

}  // namespace

std::string posix_directory_prefix(std::string_view current_dir, std::string_view argument) {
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

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace plexrank
