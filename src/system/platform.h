// What the program asks of its operating system beyond files, and which
// file system it runs on. One implementation per system (posix_platform.cc),
// chosen by the build, which also holds the system's own calls
// (native_system_calls, system_calls.h).
#ifndef PLEXRANK_SYSTEM_PLATFORM_H_
#define PLEXRANK_SYSTEM_PLATFORM_H_

#include <string>

#include "system/file_system.h"

namespace plexrank {

// The file system of the machine the program runs on.
file_system& native_file_system();

// Closes standard output once the run is over. Whatever the run printed
// must have reached it: a full device or a closed descriptor is a failure,
// with the system's reason in `reason` (empty when it gives none), as GNU
// tools fail at exit. Closing an already closed standard output with
// nothing left to write is no failure.
bool close_standard_output(std::string* reason);

}  // namespace plexrank

#endif  // PLEXRANK_SYSTEM_PLATFORM_H_
