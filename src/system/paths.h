// How the program composes the names of files in messages, and matches the
// names of game files: pure functions, shared by every file system and
// tested on any host.
//
// A game directory's prefix is the absolute path of that directory and a
// closing separator: a relative argument is joined to the current
// directory, an absolute one is used as it stands, and no join ever doubles
// the separator. Without a game directory argument the prefix is empty.
//
// POSIX: the separator is "/", and an argument is absolute when it starts
// with one.
//
// Windows: the separator is "\", and every "/" of the current directory or
// the argument is written as one, so messages name files as Windows users
// type them. The current directory has its drive (C:\league) or its share
// (\\server\share\league). An argument may be
//   relative                game1, ..\game1         joined to the current directory
//   absolute                C:\games\game1, \\server\share\game1   as it stands
//   drive-relative          \games\game1            on the current drive or share
//   relative on a drive     D:game1                 joined to that drive's current
//                                                   directory, which the caller
//                                                   passes as `current_dir`
// The argument is otherwise kept as typed ("..", doubled separators), as
// on POSIX; resolving it is the file system's business.
#ifndef PLEXRANK_SYSTEM_PATHS_H_
#define PLEXRANK_SYSTEM_PATHS_H_

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace plexrank {

std::string posix_directory_prefix(std::string_view current_dir, std::string_view argument);

std::string windows_directory_prefix(std::string_view current_dir, std::string_view argument);

// The drive letter an argument names ("D:game1", "d:\games"), or 0.
char windows_drive_of(std::string_view path);

// A Windows path as the user knows it: \\?\C:\x is C:\x and \\?\UNC\s\share
// is \\s\share; any other path is returned as it is.
std::string without_extended_prefix(std::string_view path);

// The form of an absolute, already resolved Windows path that every file
// call of the system takes whatever its length: \\?\C:\x for C:\x and
// \\?\UNC\server\share\x for \\server\share\x. A path in that form, or a
// device path (\\.\), is returned as it is. Resolving ".." and "." is not
// done here: Windows takes the extended form literally, so the caller
// resolves first (GetFullPathNameW).
template <typename Char>
std::basic_string<Char> windows_extended_path(std::basic_string_view<Char> full) {
  const auto sep = static_cast<Char>('\\');
  const bool unc = full.size() >= 2 && full[0] == sep && full[1] == sep;
  if (unc && full.size() >= 4 && full[3] == sep &&
      (full[2] == static_cast<Char>('?') || full[2] == static_cast<Char>('.'))) {
    return std::basic_string<Char>(full);
  }
  std::basic_string<Char> extended;
  for (const char c : {'\\', '\\', '?', '\\'}) extended += static_cast<Char>(c);
  if (unc) {
    for (const char c : {'U', 'N', 'C'}) extended += static_cast<Char>(c);
    extended.append(full.substr(1));
    return extended;
  }
  if (full.size() >= 3 && full[1] == static_cast<Char>(':') && full[2] == sep) {
    return extended.append(full);
  }
  return std::basic_string<Char>(full);
}

// Where the root of an absolute Windows path ends, in the plain or the
// extended form: after the drive's colon (C:, \\?\C:) or the share's name
// (\\server\share, \\?\UNC\server\share); 0 when it has neither.
template <typename Char>
std::size_t windows_root_end(std::basic_string_view<Char> path) {
  const auto is = [&](std::size_t i, char c) { return i < path.size() && path[i] == c; };
  std::size_t at = 0;
  bool share = is(0, '\\') && is(1, '\\');
  if (share && is(2, '?') && is(3, '\\')) {
    share = is(4, 'U') && is(5, 'N') && is(6, 'C') && is(7, '\\');
    at = share ? 8 : 4;
  } else if (share) {
    at = 2;
  }
  if (!share) return is(at + 1, ':') ? at + 2 : 0;
  const std::size_t server_end = path.find(static_cast<Char>('\\'), at);
  if (server_end == path.npos) return path.size();
  return std::min(path.find(static_cast<Char>('\\'), server_end + 1), path.size());
}

// The folder that holds the file at an absolute, resolved Windows path, as
// a path that opens that folder: a root keeps its closing separator, since
// without it a drive names its volume (\\?\E: is the volume, \\?\E:\ its
// root folder).
template <typename Char>
std::basic_string<Char> windows_folder_of(std::basic_string_view<Char> path) {
  const std::size_t cut = path.find_last_of(static_cast<Char>('\\'));
  if (cut == path.npos) return {};
  return std::basic_string<Char>(path.substr(0, cut <= windows_root_end(path) ? cut + 1 : cut));
}

// The path of `name` in `folder`, a folder's path as windows_folder_of or
// the system gives it, with or without its closing separator.
template <typename Char>
std::basic_string<Char> windows_path_in(std::basic_string_view<Char> folder,
                                        std::basic_string_view<Char> name) {
  std::basic_string<Char> path(folder);
  if (path.empty() || path.back() != static_cast<Char>('\\')) path += static_cast<Char>('\\');
  return path.append(name);
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b);

}  // namespace plexrank

#endif  // PLEXRANK_SYSTEM_PATHS_H_
