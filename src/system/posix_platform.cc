#include <sched.h>
#include <stdio_ext.h>  // __fpending

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "system/platform.h"
#include "system/posix_file_system.h"

namespace plexrank {

file_system& native_file_system() {
  static posix_file_system fs;
  return fs;
}

unsigned available_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  const int n = CPU_COUNT(&set);
  return n > 0 ? static_cast<unsigned>(n) : 1;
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
