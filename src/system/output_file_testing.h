// For tests only: seams in replace_file_at. A hook called inside its write
// window, once the complete temporary has a name and before it is renamed
// over the target, so that a test can deliver a signal or change the name
// exactly there; a switch that, turned off, makes the system seem to offer
// no unnamed temporary (no O_TMPFILE, or no /proc); and the calls that
// write a file's contents, rename the temporary over the target and flush a
// file's contents and a directory, so that a test can look at a file while
// it is written, record their order, or make one fail or stop part way as
// a system would.
// Each starts as the system's own call (pwrite, renameat, fdatasync, fsync).
#ifndef PLEXRANK_SYSTEM_OUTPUT_FILE_TESTING_H_
#define PLEXRANK_SYSTEM_OUTPUT_FILE_TESTING_H_

#include <sys/types.h>

#include <cstddef>

namespace plexrank::output_file_testing {

extern void (*in_write_window)();
extern bool unnamed_temporaries;
extern ssize_t (*write_file)(int fd, const void* bytes, std::size_t size, off_t at);
extern int (*rename_file)(int from_dir, const char* from, int to_dir, const char* to);
extern int (*flush_file)(int fd);
extern int (*flush_directory)(int fd);

}  // namespace plexrank::output_file_testing

#endif  // PLEXRANK_SYSTEM_OUTPUT_FILE_TESTING_H_
