#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <thread>

#include "system/errno_text.h"
#include "system/platform.h"
#include "system/posix_features.h"
#include "system/posix_file_system.h"
#include "system/system_calls.h"

#if PLEXRANK_HAS_SCHED_GETAFFINITY
#include <sched.h>
#endif

namespace plexrank {

namespace {

class posix_calls final : public system_calls {
 public:
  // Where the system cannot say which processors this process may run on
  // (an affinity set by taskset or a container), every one online counts.
  unsigned available_cores() override {
#if PLEXRANK_HAS_SCHED_GETAFFINITY
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    const int n = CPU_COUNT(&set);
#else
    const unsigned n = std::thread::hardware_concurrency();
#endif
    return n > 0 ? static_cast<unsigned>(n) : 1;
  }
  void in_write_window() override {}
  std::unique_ptr<started_thread> start_thread(std::function<void()> work) override {
    return start_library_thread(std::move(work));
  }
  bool unnamed_temporaries() override {
    return true;
  }
  ssize_t read_at(int fd, void* bytes, std::size_t size, off_t at) override {
    return pread(fd, bytes, size, at);
  }
  ssize_t write_at(int fd, const void* bytes, std::size_t size, off_t at) override {
    return pwrite(fd, bytes, size, at);
  }
  int rename_at(int from_dir, const char* from, int to_dir, const char* to) override {
    return renameat(from_dir, from, to_dir, to);
  }
  // Where fdatasync is missing, fsync flushes the file's times too.
  int flush_file(int fd) override {
#if PLEXRANK_HAS_FDATASYNC
    return fdatasync(fd);
#else
    return fsync(fd);
#endif
  }
  int flush_directory(int fd) override {
    return fsync(fd);
  }
  int flush_file_system(int fd) override {
#if PLEXRANK_HAS_SYNCFS
    return syncfs(fd);
#else
    static_cast<void>(fd);
    errno = ENOSYS;
    return -1;
#endif
  }
  int remove_at(int dir, const char* name, int flags) override {
    return unlinkat(dir, name, flags);
  }
  int open_at(int dir, const char* name, int flags, mode_t mode) override {
    return openat(dir, name, flags, mode);
  }
  int status_of(int fd, struct stat* st) override {
    return fstat(fd, st);
  }
  int truncate_file(int fd, off_t size) override {
    return ftruncate(fd, size);
  }
};

}  // namespace

system_calls& native_system_calls() {
  static posix_calls calls;
  return calls;
}

file_system& native_file_system() {
  static posix_file_system fs;
  return fs;
}

// What is still buffered is written first, so that a close that fails
// with EBADF after it is a descriptor closed before the run with nothing
// written to it.
bool close_standard_output(std::string* reason) {
  const bool failed_before = std::ferror(stdout) != 0;
  const bool flush_failed = !failed_before && std::fflush(stdout) != 0;
  const int flush_error = errno;
  const bool close_failed = std::fclose(stdout) != 0;
  if (!failed_before && !flush_failed && !(close_failed && errno != EBADF)) return true;
  if (flush_failed) errno = flush_error;
  *reason = flush_failed || close_failed ? errno_text(errno) : "";
  return false;
}

}  // namespace plexrank
