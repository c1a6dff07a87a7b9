// Writing one output file of a run and reporting a failure.
//
// The bulletin's failures are console messages of their own, on standard
// output: "ERROR: Cannot create the file NAME" or "ERROR: Cannot write the
// file NAME", with "plexrank: NAME: REASON" on standard error to say why.
// Those of the files a run writes besides (the JSON standings,
// the score history, the standings page) are diagnostics, on standard error
// in one line with the system's reason: "plexrank: NAME: REASON". Either
// way the file is named as messages name it.
#ifndef PLEXRANK_DRIVER_WRITE_OUTPUT_H_
#define PLEXRANK_DRIVER_WRITE_OUTPUT_H_

#include <cstdio>
#include <string>
#include <string_view>

#include "system/file_system.h"

namespace plexrank {

// Writes the bulletin; false, with its message printed on `out` and the
// reason on `err`, when the file was not written.
bool write_bulletin(file_system& fs, const game_dir& dir, std::string_view name,
                    std::string_view contents, std::FILE* out, std::FILE* err);

// Writes any other output file (the JSON standings, the score history, the
// page); false, with the diagnostic printed on `err`, when it was not written.
bool write_other_output(file_system& fs, const game_dir& dir, std::string_view name,
                        std::string_view contents, std::FILE* err,
                        durability kind = durability::plain);

// Writes the bulletin's text in UTF-8 (--text) as another output file: to
// `file`, named from the current directory, or when it is empty to
// plexrank.txt beside the bulletin.
bool write_bulletin_text(file_system& fs, const game_dir& dir, const std::string& file,
                         std::string_view bulletin, std::FILE* err);

}  // namespace plexrank

#endif  // PLEXRANK_DRIVER_WRITE_OUTPUT_H_
