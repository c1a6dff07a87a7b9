// A whole run over a game made of the fuzzer's bytes (whole_run.h), run
// with --jobs=1 and then with --jobs=3 (flag bit 0 ignored): the run on
// three threads must give the same exit status, stdout, stderr and written
// files, byte for byte, as the sequential one, and both pass every run's
// checks. It reaches the parallel pass: its threads, the pieces valued out
// of order and the messages printed in player order.
#include <cstddef>
#include <cstdint>

#include "whole_run.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  whole_run::input in;
  if (!whole_run::load(data, size, &in)) return 0;
  const int status = whole_run::run_game("--jobs=1", in);
  whole_run::check_run(status, in);
  const whole_run::outcome sequential = whole_run::kept(status);
  const int parallel = whole_run::run_game("--jobs=3", in);
  whole_run::check(whole_run::kept(parallel) == sequential);
  return 0;
}
