/*
 * Builds the prefix that precedes file names in messages, for POSIX and for Windows, and compares
 * names by ASCII case folding. Both prefix functions first choose a base from the form of the
 * argument, then make the result end in one separator. They work on text alone and share no state.
 */
#include "system/paths.h"

#include <algorithm>

namespace plexrank {

namespace {

// Keeps a lone "/", so the root does not turn into an empty path.
std::string_view without_trailing_slashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

std::string backslashed(std::string_view path) {
  std::string s(path);
  std::replace(s.begin(), s.end(), '/', '\\');
  return s;
}

std::string without_trailing_backslashes(std::string s) {
  while (!s.empty() && s.back() == '\\') s.pop_back();
  return s;
}

// Where a path that starts with one separator begins: the current drive
// (C:) or share (\\server\share) of `dir`, without a closing separator.
std::string windows_root_of(const std::string& dir) {
  return dir.substr(0, windows_root_end(std::string_view(dir)));
}

std::string windows_joined(const std::string& dir, std::string_view relative) {
  std::string joined = without_trailing_backslashes(dir);
  if (!relative.empty()) joined.append("\\").append(relative);
  return joined;
}

}  // namespace

std::string posix_directory_prefix(std::string_view current_dir, std::string_view argument) {
  std::string dir;
  if (!argument.empty() && argument.front() == '/') {
    dir = without_trailing_slashes(argument);
  } else {
    dir = without_trailing_slashes(current_dir);
    // A current directory of "/" already ends in the separator: "/" and "game1" give "/game1/",
    // not "//game1/".
    if (dir.empty() || dir.back() != '/') dir += '/';
    dir += without_trailing_slashes(argument);
  }
  if (dir.back() != '/') dir += '/';
  return dir;
}

char windows_drive_of(std::string_view path) {
  const bool letter = path.size() >= 2 && path[1] == ':' &&
                      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  return letter ? path[0] : '\0';
}

std::string without_extended_prefix(std::string_view path) {
  // Tested before the shorter prefix, which it also matches: otherwise \\?\UNC\s\share would
  // become UNC\s\share.
  if (path.starts_with("\\\\?\\UNC\\")) return "\\\\" + std::string(path.substr(8));
  if (path.starts_with("\\\\?\\")) return std::string(path.substr(4));
  return std::string(path);
}

std::string windows_directory_prefix(std::string_view current_dir, std::string_view argument) {
  const std::string cwd = backslashed(without_extended_prefix(current_dir));
  const std::string arg = backslashed(argument);
  std::string dir;
  // Shares come before the single separator test below, which they would pass too.
  if (arg.starts_with("\\\\")) {
    dir = arg;  // a share, or a path in the extended form
  } else if (windows_drive_of(arg) != 0) {
    // With D:\league as current directory, D:game1 gives D:\league\game1, and D: alone gives
    // D:\league.
    dir = arg.size() > 2 && arg[2] == '\\' ? arg : windows_joined(cwd, arg.substr(2));
  } else if (arg.starts_with("\\")) {
    dir = windows_root_of(cwd) + arg;
  } else {
    dir = windows_joined(cwd, arg);
  }
  return without_trailing_backslashes(dir) + '\\';
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  // Sizes are compared first because std::equal reads as many characters of `b` as `a` has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace plexrank
