#include "driver/write_output.h"

#include <string>

#include "report/bulletin.h"

namespace plexrank {

bool write_bulletin(file_system& fs, const game_dir& dir, std::string_view name,
                    std::string_view contents, std::FILE* out, std::FILE* err) {
  const std::string path = dir.path_of(name);
  const write_result written = fs.replace_file(dir, name, contents, durability::plain);
  if (written.status == write_status::ok) return true;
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

bool write_bulletin_text(file_system& fs, const game_dir& dir, const std::string& file,
                         std::string_view bulletin, std::FILE* err) {
  static const game_dir here;
  const bool beside = file.empty();
  return write_other_output(fs, beside ? dir : here, beside ? std::string("plexrank.txt") : file,
                            bulletin_as_utf8(bulletin), err);
}

}  // namespace plexrank
