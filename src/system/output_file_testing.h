// For tests only: seams in replace_file_at. A hook called inside its write
// window, once the complete temporary has a name and before it is renamed
// over the target, so that a test can deliver a signal or change the name
// exactly there; and the calls that rename the temporary over the target
// and flush a file's contents and a directory, so that a test can record
// their order or make one fail as a system would, and the write of every
// file's bytes, so that a test can fail or stop one part way. Each starts
// as the system's own call (renameat, fdatasync, fsync, pwrite).
#ifndef PLEXRANK_SYSTEM_OUTPUT_FILE_TESTING_H_
#define PLEXRANK_SYSTEM_OUTPUT_FILE_TESTING_H_

#include <sys/types.h>

namespace plexrank::output_file_testing {

extern void (*in_write_window)();
extern int (*rename_file)(int from_dir, const char* from, int to_dir, const char* to);
extern int (*flush_file)(int fd);
extern int (*flush_directory)(int fd);
extern ssize_t (*write_at)(int fd, const void* bytes, size_t size, off_t at);

}  // namespace plexrank::output_file_testing

#endif  // PLEXRANK_SYSTEM_OUTPUT_FILE_TESTING_H_
