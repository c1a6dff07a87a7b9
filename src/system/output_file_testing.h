// For tests only: a hook that replace_file_at calls inside its write window,
// once the complete temporary has a name and before it is renamed over the
// target, so that a test can deliver a signal exactly there.
#ifndef PLEXRANK_SYSTEM_OUTPUT_FILE_TESTING_H_
#define PLEXRANK_SYSTEM_OUTPUT_FILE_TESTING_H_

namespace plexrank::output_file_testing {

extern void (*in_write_window)();

}  // namespace plexrank::output_file_testing

#endif  // PLEXRANK_SYSTEM_OUTPUT_FILE_TESTING_H_
