// The generated game written into a directory.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "gamegen/game_generator.h"
#include "system/utf8_path.h"

namespace gamegen {

using namespace plexrank;

namespace {

// A directory that is there already, or that cannot be made, is no fault
// here: writing the files into it then names the fault.
void make_directory(const std::string& path) {
  std::error_code ignored;
  // Makes the last directory of the path but no missing parents, so callers make the outer
  // directory first. The error_code overload returns a failure instead of throwing
  // filesystem_error.
  std::filesystem::create_directory(plexrank::utf8_path(path), ignored);
}

}  // namespace

// Index i pairs an image with its name in kReferenceFiles, so both must keep one order. The
// directory has to exist already; the first failure ends the loop and leaves the files written
// before it on disk.
bool write_reference_files(const reference_files& refs, const std::string& dir, std::string* err) {
  const auto images = encode_reference_files(refs);
  for (std::size_t i = 0; i < images.size(); ++i) {
    if (!write_file(dir + "/" + kReferenceFiles[i].name, images[i], err)) return false;
  }
  return true;
}

bool write_turns(std::uint64_t seed, int turns, const std::string& dir, std::string* err) {
  make_directory(dir);
  // One set of reference files serves the whole run, because generate_turn picks ship components
  // from it by number.
  const reference_files refs = generate_reference_files(seed);
  if (!write_reference_files(refs, dir, err)) return false;
  for (int t = 1; t <= turns; ++t) {
    char name[32];
    // The remainder bounds the number to three digits: turn 7 gives /turn07, turn 120 gives
    // /turn120.
    std::snprintf(name, sizeof name, "/turn%02d", t % 1000);
    const std::string results = dir + name;
    make_directory(results);
    for (int n = 1; n <= static_cast<int>(kRaces); ++n) {
      const player_game g = generate_turn(seed, n, t, refs);
      if (!write_file(results + "/player" + std::to_string(n) + ".rst", encode_result_file(g),
                      err)) {
        return false;
      }
    }
  }
  return true;
}

bool write_file(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string* err) {
  // Binary mode keeps the bytes from newline translation, and trunc drops what an older file of
  // that name held.
  std::ofstream f(plexrank::utf8_path(path), std::ios::binary | std::ios::trunc);
  if (!f) {
    *err = "cannot create " + path;
    return false;
  }
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so a full disk may show here first; the test has to come after it.
  f.close();
  if (!f) {
    *err = "cannot write " + path;
    return false;
  }
  return true;
}

bool write_game(std::uint64_t seed, game_size size, const std::string& dir,
                const std::string& results_dir, std::string* err) {
  make_directory(dir);
  const std::string results = dir + "/" + results_dir;
  make_directory(results);
  const reference_files refs = generate_reference_files(seed);
  if (!write_reference_files(refs, dir, err)) return false;
  for (int n = 1; n <= static_cast<int>(kRaces); ++n) {
    const player_game g = generate_player(seed, n, size, refs);
    if (!write_file(results + "/player" + std::to_string(n) + ".rst", encode_result_file(g), err)) {
      return false;
    }
  }
  return true;
}

}  // namespace gamegen
