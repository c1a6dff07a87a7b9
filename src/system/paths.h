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

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b);

}  // namespace plexrank

#endif  // PLEXRANK_SYSTEM_PATHS_H_
