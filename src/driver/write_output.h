// Writing one output file of a run and reporting a failure on the console:
// "ERROR: Cannot create the file NAME" or "ERROR: Cannot write the file
// NAME", the file named as messages name it.
#ifndef PLEXRANK_DRIVER_WRITE_OUTPUT_H_
#define PLEXRANK_DRIVER_WRITE_OUTPUT_H_

#include <cstdio>
#include <string_view>

#include "system/file_system.h"

namespace plexrank {

// False, with the message printed on `out`, when the file was not written.
bool write_output(file_system& fs, const game_dir& dir, std::string_view name,
                  std::string_view contents, std::FILE* out, durability kind = durability::plain);

}  // namespace plexrank

#endif  // PLEXRANK_DRIVER_WRITE_OUTPUT_H_
