// Writing one output file of a run and reporting a failure.
//
// The bulletin's failures are console messages of their own, on standard
// output: "ERROR: Cannot create the file NAME" or "ERROR: Cannot write the
// file NAME", with "plexrank: NAME: REASON" on standard error to say why.
// Those of the files a run writes besides (the JSON standings, the text,
// the score history, the standings page) are diagnostics, on standard error
// in one line with the system's reason: "plexrank: NAME: REASON". Either
// way the file is named as messages name it.
#ifndef PLEXRANK_DRIVER_WRITE_OUTPUT_H_
#define PLEXRANK_DRIVER_WRITE_OUTPUT_H_

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "system/file_system.h"

namespace plexrank {

// Where an output besides the bulletin goes: a FILE given on the command
// line is named from the current directory, the default one beside the
// bulletin, and "-" is standard output.
struct place {
  const game_dir* dir;
  std::string name;
  bool standard_output = false;
  std::string path() const { return dir->path_of(name); }
};

place place_of(const std::optional<std::string>& given, const game_dir& bulletin_dir,
               const char* default_name);

// Writes the bulletin; false, with its message printed on `out` and the
// reason on `err`, when the file was not written.
bool write_bulletin(file_system& fs, const game_dir& dir, std::string_view name,
                    std::string_view contents, std::FILE* out, std::FILE* err);

// Writes any other output file (the JSON standings, the score history, the
// page); false, with the diagnostic printed on `err`, when it was not written.
bool write_other_output(file_system& fs, const game_dir& dir, std::string_view name,
                        std::string_view contents, std::FILE* err,
                        durability kind = durability::plain);

// Writes an output to its place: the file as write_other_output does, or
// else `out`, standard output, whose faults the program's end reports.
bool write_to_place(file_system& fs, const place& at, std::string_view contents, std::FILE* out,
                    std::FILE* err, durability kind = durability::plain);

}  // namespace plexrank

#endif  // PLEXRANK_DRIVER_WRITE_OUTPUT_H_
