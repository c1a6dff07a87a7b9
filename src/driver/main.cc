/*
 * Runs the program, then closes standard output, where a failed write may surface only now, and
 * reports such a failure on stderr.
 */
#include <cstdio>
#include <string>

#include "driver/run.h"
#include "system/entry.h"
#include "system/platform.h"

int program_main(int argc, char** argv) {
  const int status = plexrank::run(argc, argv, stdout, stderr, plexrank::native_file_system());
  std::string reason;
  if (plexrank::close_standard_output(&reason)) return status;
  if (reason.empty()) {
    std::fputs("plexrank: write error\n", stderr);
  } else {
    std::fprintf(stderr, "plexrank: write error: %s\n", reason.c_str());
  }
  // An earlier failure keeps its own status.
  return status == plexrank::kExitOk ? plexrank::kExitStopped : status;
}
