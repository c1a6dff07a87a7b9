// Files held in memory, served to a whole run as its file system, so that
// tests, fuzzers and benchmarks drive the program's own run without
// touching a disk.
//
// A file is known by the name a run's messages give it: the directory's
// prefix and its name, so "hullspec.dat" in the current directory and
// "/game/turn01/player1.rst" in a game directory. An input file is found as
// the interface has it: by its exact name, or else by the one file of its
// directory whose name matches ignoring ASCII case. Every other name (the
// history, the page) matches exactly, as a file being written is known by
// the name it was written under. A
// file the run writes is kept apart from those added, and read back as
// written, so that runs in turn build on each other's history. Every lock
// is granted at once: runs in memory follow one another. Its clock moves
// only in pauses, so that a run waiting for a lock (one a test holds)
// waits no time.
#ifndef PLEXRANK_SYSTEM_MEMORY_FILE_SYSTEM_H_
#define PLEXRANK_SYSTEM_MEMORY_FILE_SYSTEM_H_

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "system/file_system.h"

namespace plexrank {

class memory_file_system : public file_system {
 public:
  // `cwd` is the current directory the run sees; `calls`, what it asks of
  // the system beyond files (the processors).
  explicit memory_file_system(std::string cwd = "/game",
                              system_calls& calls = native_system_calls())
      : file_system(calls), cwd_(std::move(cwd)) {}

  // Adds a file; one added again under the same name must not replace one
  // that a run still reads, since each is served as a view of these bytes.
  void add(const std::string& path, std::vector<std::uint8_t> contents);
  // What the run wrote at `path`, if anything.
  const std::string* written(const std::string& path) const;
  const std::string& cwd() const { return cwd_; }

  std::string current_directory() override { return cwd_; }
  game_dir open_game_dir(std::string_view cwd, const std::string& argument) override;
  opened_file open_input(const game_dir& dir, std::string_view name) override;
  whole_file_result read_file(const game_dir& dir, std::string_view name, read_limit limit,
                              std::string* contents) override;
  write_result replace_file(const game_dir& dir, std::string_view name, std::string_view contents,
                            durability kind) override;
  lock_result lock_file(const game_dir& dir, std::string_view name, lock_use use) override;
  std::chrono::steady_clock::time_point now() override { return clock_; }
  void pause(std::chrono::milliseconds how_long) override { clock_ += how_long; }

 private:
  const std::vector<std::uint8_t>* find(const std::string& path) const;
  const std::vector<std::uint8_t>* find_input(const game_dir& dir, std::string_view name) const;

  std::string cwd_;
  std::map<std::string, std::vector<std::uint8_t>, std::less<>> files_;
  std::map<std::string, std::string, std::less<>> written_;
  std::chrono::steady_clock::time_point clock_;
};

}  // namespace plexrank

#endif  // PLEXRANK_SYSTEM_MEMORY_FILE_SYSTEM_H_
