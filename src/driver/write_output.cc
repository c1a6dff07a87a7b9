#include "driver/write_output.h"

#include <string>

#include "report/bulletin.h"

namespace plexrank {

bool write_bulletin(file_system& fs, const game_dir& dir, std::string_view name,
                    std::string_view contents, std::FILE* out) {
  const std::string path = dir.path_of(name);
  switch (fs.replace_file(dir, name, contents, durability::plain).status) {
    case write_status::ok: return true;
    case write_status::cannot_create:
      std::fprintf(out, "ERROR: Cannot create the file %s\n", path.c_str());
      return false;
    case write_status::cannot_write:
    case write_status::unprotected:
      std::fprintf(out, "ERROR: Cannot write the file %s\n", path.c_str());
      return false;
  }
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
