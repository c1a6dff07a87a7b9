/*
 * Picks where an output goes and hands its whole contents to the file system in one replace_file
 * call, turning a failure into messages and a false result. A place made by place_of is followed
 * later by write_to_place, either to `out` or through write_other_output.
 */
#include "driver/write_output.h"

#include <string>

namespace plexrank {

// An absent or empty `given` falls back to the default name. The result keeps a pointer to its
// directory, so `bulletin_dir` must outlive it.
place place_of(const std::optional<std::string>& given, const game_dir& bulletin_dir,
               const char* default_name) {
  // Static, because the returned place still points to it after the call.
  static const game_dir here;
  if (given && !given->empty()) return {&here, *given, *given == "-"};
  return {&bulletin_dir, default_name};
}

bool write_bulletin(file_system& fs, const game_dir& dir, std::string_view name,
                    std::string_view contents, std::FILE* out, std::FILE* err) {
  const std::string path = dir.path_of(name);
  const write_result written = fs.replace_file(dir, name, contents, durability::plain);
  if (written.status == write_status::ok) return true;
  // Any failure other than cannot_create is worded as "write".
  std::fprintf(out, "ERROR: Cannot %s the file %s\n",
               written.status == write_status::cannot_create ? "create" : "write", path.c_str());
  std::fprintf(err, "plexrank: %s: %s\n", path.c_str(), written.reason.c_str());
  return false;
}

bool write_other_output(file_system& fs, const game_dir& dir, std::string_view name,
                        std::string_view contents, std::FILE* err, durability kind) {
  const write_result written = fs.replace_file(dir, name, contents, kind);
  if (written.status == write_status::ok) return true;
  std::fprintf(err, "plexrank: %s: %s\n", dir.path_of(name).c_str(), written.reason.c_str());
  return false;
}

bool write_to_place(file_system& fs, const place& at, std::string_view contents, std::FILE* out,
                    std::FILE* err, durability kind) {
  if (!at.standard_output) return write_other_output(fs, *at.dir, at.name, contents, err, kind);
  std::fwrite(contents.data(), 1, contents.size(), out);
  return true;
}

}  // namespace plexrank
