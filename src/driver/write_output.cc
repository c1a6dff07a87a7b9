#include "driver/write_output.h"

#include <string>

namespace plexrank {

bool write_output(file_system& fs, const game_dir& dir, std::string_view name,
                  std::string_view contents, std::FILE* out, durability kind) {
  const std::string path = dir.path_of(name);
  switch (fs.replace_file(dir, name, contents, kind)) {
    case write_status::ok: return true;
    case write_status::cannot_create:
      std::fprintf(out, "ERROR: Cannot create the file %s\n", path.c_str());
      return false;
    case write_status::cannot_write:
      std::fprintf(out, "ERROR: Cannot write the file %s\n", path.c_str());
      return false;
  }
  return false;
}

}  // namespace plexrank
