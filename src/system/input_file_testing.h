// For tests only: a seam in the POSIX input files. The call that reads an
// input file's bytes at an offset, so that a test can make it fail at the
// descriptor as a failing disk or a dropped share would. It starts as the
// system's own call (pread).
#ifndef PLEXRANK_SYSTEM_INPUT_FILE_TESTING_H_
#define PLEXRANK_SYSTEM_INPUT_FILE_TESTING_H_

#include <sys/types.h>

namespace plexrank::input_file_testing {

extern ssize_t (*read_at)(int fd, void* buffer, size_t size, off_t at);

}  // namespace plexrank::input_file_testing

#endif  // PLEXRANK_SYSTEM_INPUT_FILE_TESTING_H_
