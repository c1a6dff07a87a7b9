#include "system/memory_file_system.h"

#include <algorithm>
#include <cerrno>
#include <span>
#include <string_view>

#include "system/errno_text.h"
#include "system/paths.h"

namespace plexrank {

void memory_file_system::add(const std::string& path, std::vector<std::uint8_t> contents) {
  files_[path] = std::move(contents);
}

const std::string* memory_file_system::written(const std::string& path) const {
  const auto it = written_.find(path);
  // The pointer leads into the map: other entries may come and go, but replacing this path changes
  // the string it points to.
  return it == written_.end() ? nullptr : &it->second;
}

const std::vector<std::uint8_t>* memory_file_system::find(const std::string& path) const {
  const auto it = files_.find(path);
  return it == files_.end() ? nullptr : &it->second;
}

// A directory is there when a file lies in it, as a directory that a run
// can read holds one; a file at its name is no directory.
game_dir memory_file_system::open_game_dir(std::string_view cwd, const std::string& argument) {
  std::string prefix = posix_directory_prefix(cwd, argument);
  const std::string path = prefix.substr(0, prefix.size() - 1);
  const auto holds = [&](const auto& files) {
    const auto next = files.lower_bound(prefix);
    return next != files.end() && next->first.starts_with(prefix);
  };
  std::string reason;
  if (find(path) != nullptr || find(argument) != nullptr) {
    reason = errno_text(ENOTDIR);
  } else if (!holds(files_) && !holds(written_)) {
    reason = errno_text(ENOENT);
  }
  return game_dir(std::move(prefix), nullptr, std::move(reason));
}

// As on a disk: the exact name, or else the one file of the directory whose
// name matches it ignoring ASCII case.
const std::vector<std::uint8_t>* memory_file_system::find_input(const game_dir& dir,
                                                                std::string_view name) const {
  if (const std::vector<std::uint8_t>* exact = find(dir.path_of(name))) return exact;
  const std::vector<std::uint8_t>* match = nullptr;
  for (const auto& [path, bytes] : files_) {
    // The min keeps substr from throwing on a path shorter than the prefix: with the 13 characters
    // of "/game/turn01/", "a.dat" gives an empty entry, and the prefix test below then rejects it.
    const std::string_view entry =
        std::string_view(path).substr(std::min(path.size(), dir.prefix().size()));
    // A separator left after the prefix means the file lies in a deeper directory.
    if (!path.starts_with(dir.prefix()) || entry.find('/') != std::string_view::npos ||
        !equal_ignoring_ascii_case(entry, name)) {
      continue;
    }
    if (match != nullptr) return nullptr;  // several: none is the file
    match = &bytes;
  }
  return match;
}

opened_file memory_file_system::open_input(const game_dir& dir, std::string_view name) {
  const std::vector<std::uint8_t>* bytes = find_input(dir, name);
  if (bytes == nullptr) return {};
  return {std::make_unique<memory_file>(std::span<const std::uint8_t>(*bytes)), open_status::ok};
}

whole_file_result memory_file_system::read_file(const game_dir& dir, std::string_view name,
                                                read_limit limit, std::string* contents) {
  const std::string path = dir.path_of(name);
  std::string_view text;
  if (const std::string* w = written(path)) {
    text = *w;
  } else if (const std::vector<std::uint8_t>* bytes = find(path)) {
    text = std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  } else {
    return {whole_file_status::missing, errno_text(ENOENT)};
  }
  std::size_t at = 0;
  const auto next = [&](char* buffer, std::size_t want) {
    const std::string_view piece = text.substr(at, want);
    piece.copy(buffer, piece.size());
    at += piece.size();
    return static_cast<std::ptrdiff_t>(piece.size());
  };
  return read_limited(limit, text.size(), contents, next, [] { return whole_file_result{}; });
}

write_result memory_file_system::replace_file(const game_dir& dir, std::string_view name,
                                              std::string_view contents, durability) {
  // Both kinds of durability are treated alike, and a later write replaces the whole earlier one.
  written_[dir.path_of(name)] = std::string(contents);
  return {};
}

lock_result memory_file_system::lock_file(const game_dir&, std::string_view, lock_use) {
  return {lock_status::locked, std::make_unique<held_lock>(), {}};
}

}  // namespace plexrank
