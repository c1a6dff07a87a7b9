// Replacing an output file without ever leaving a half-written one.
//
// The contents go to a temporary file beside the target (mkstemp), which is
// renamed over the target only after every write, the flush and the close
// succeeded. A failure at any point removes the temporary and leaves an old
// file untouched. The new file gets the mode a plain create would give it,
// or the old file's mode when one is replaced.
#ifndef PLEXRANK_REPORT_OUTPUT_FILE_H_
#define PLEXRANK_REPORT_OUTPUT_FILE_H_

#include <string>
#include <string_view>

namespace plexrank {

enum class write_status {
  ok,
  cannot_create,  // the directory is missing, or no file can stand at the path
  cannot_write,   // a write, the flush, the close or the rename failed
};

write_status replace_file(const std::string& path, std::string_view contents);

}  // namespace plexrank

#endif  // PLEXRANK_REPORT_OUTPUT_FILE_H_
