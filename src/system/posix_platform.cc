#include <sched.h>
#include <stdio_ext.h>  // __fpending
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "system/platform.h"
#include "system/posix_file_system.h"
#include "system/system_calls.h"

namespace plexrank {

namespace {

class posix_calls final : public system_calls {
 public:
  unsigned available_cores() override {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    const int n = CPU_COUNT(&set);
    return n > 0 ? static_cast<unsigned>(n) : 1;
  }
  void in_write_window() override {}
  bool unnamed_temporaries() override { return true; }
  ssize_t read_at(int fd, void* bytes, std::size_t size, off_t at) override {
    return pread(fd, bytes, size, at);
  }
  ssize_t write_at(int fd, const void* bytes, std::size_t size, off_t at) override {
    return pwrite(fd, bytes, size, at);
  }
  int rename_at(int from_dir, const char* from, int to_dir, const char* to) override {
    return renameat(from_dir, from, to_dir, to);
  }
  int flush_file(int fd) override { return fdatasync(fd); }
  int flush_directory(int fd) override { return fsync(fd); }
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

bool close_standard_output(std::string* reason) {
  const bool pending = __fpending(stdout) != 0;
  const bool failed_before = std::ferror(stdout) != 0;
  const bool close_failed = std::fclose(stdout) != 0;
  if (!failed_before && !(close_failed && (pending || errno != EBADF))) return true;
  *reason = close_failed ? std::strerror(errno) : "";
  return false;
}

}  // namespace plexrank
