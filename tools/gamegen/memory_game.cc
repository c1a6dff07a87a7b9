#include "gamegen/memory_game.h"

#include <cstdio>
#include <memory>
#include <span>

namespace gamegen {

void memory_game::add(const std::string& path, std::vector<std::uint8_t> contents) {
  files_[path] = std::move(contents);
}

void memory_game::add_references(const reference_files& refs) {
  add("hullspec.dat", encode_hullspec_file(refs));
  add("beamspec.dat", encode_beamspec_file(refs));
  add("engspec.dat", encode_engspec_file(refs));
  add("torpspec.dat", encode_torpspec_file(refs));
  add("race.nm", encode_race_file(refs));
}

void memory_game::add_game(std::uint64_t seed, game_size size, const std::string& results) {
  const reference_files refs = generate_reference_files(seed);
  add_references(refs);
  for (int n = 1; n <= 11; ++n) {
    const player_game g = generate_player(seed, n, size, refs);
    add(results + "player" + std::to_string(n) + ".rst", encode_result_file(g));
  }
}

void memory_game::add_turns(std::uint64_t seed, int turns) {
  const reference_files refs = generate_reference_files(seed);
  add_references(refs);
  for (int t = 1; t <= turns; ++t) {
    char dir[32];
    std::snprintf(dir, sizeof dir, "/turn%02d/", t % 1000);
    for (int n = 1; n <= 11; ++n) {
      add(cwd_ + dir + "player" + std::to_string(n) + ".rst",
          encode_result_file(generate_turn(seed, n, t, refs)));
    }
  }
}

plexrank::file_system memory_game::file_system() {
  plexrank::file_system fs;
  fs.current_directory = [this] { return cwd_; };
  fs.open_game_dir = [](const std::string&, std::string prefix) {
    return plexrank::game_dir::named(std::move(prefix));
  };
  fs.open_input = [this](const plexrank::game_dir& dir,
                         std::string_view name) -> std::unique_ptr<plexrank::random_access_file> {
    const auto it = files_.find(dir.path_of(name));
    if (it == files_.end()) return nullptr;
    return std::make_unique<plexrank::memory_file>(std::span<const std::uint8_t>(it->second));
  };
  fs.result_files_size = [this](const plexrank::game_dir& dir) {
    std::int64_t bytes = 0;
    for (int n = 1; n <= 11; ++n) {
      const auto it = files_.find(dir.path_of("player" + std::to_string(n) + ".rst"));
      if (it != files_.end()) bytes += static_cast<std::int64_t>(it->second.size());
    }
    return bytes;
  };
  fs.replace_file = [this](const plexrank::game_dir& dir, std::string_view name,
                           std::string_view contents) {
    written_[dir.path_of(name)] = std::string(contents);
    return plexrank::write_status::ok;
  };
  // A file the run wrote is read back as written, so that runs in turn
  // build on each other's history.
  fs.read_file = [this](const plexrank::game_dir& dir, std::string_view name,
                        std::string* contents) {
    const std::string path = dir.path_of(name);
    if (const std::string* w = written(path)) {
      *contents = *w;
      return plexrank::whole_file_status::ok;
    }
    const auto it = files_.find(path);
    if (it == files_.end()) return plexrank::whole_file_status::missing;
    contents->assign(it->second.begin(), it->second.end());
    return plexrank::whole_file_status::ok;
  };
  fs.lock_directory_of = [](const plexrank::game_dir&, std::string_view) {
    return std::shared_ptr<void>();  // runs in memory follow one another
  };
  return fs;
}

const std::string* memory_game::written(const std::string& path) const {
  const auto it = written_.find(path);
  return it == written_.end() ? nullptr : &it->second;
}

}  // namespace gamegen
