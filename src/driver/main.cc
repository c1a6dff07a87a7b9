#include <stdio_ext.h>  // __fpending

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "driver/run.h"

namespace {

// Whatever the run printed must have reached standard output: a full
// device or a closed descriptor fails the run, as GNU tools fail at exit.
// Closing an already closed standard output with nothing left to write is
// no failure.
bool close_stdout() {
  const bool pending = __fpending(stdout) != 0;
  const bool failed_before = std::ferror(stdout) != 0;
  const bool close_failed = std::fclose(stdout) != 0;
  if (!failed_before && !(close_failed && (pending || errno != EBADF))) return true;
  if (close_failed) {
    std::fprintf(stderr, "plexrank: write error: %s\n", std::strerror(errno));
  } else {
    std::fputs("plexrank: write error\n", stderr);
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const int status = plexrank::run(argc, argv, stdout, stderr);
  if (!close_stdout() && status == plexrank::kExitOk) return plexrank::kExitStopped;
  return status;
}
