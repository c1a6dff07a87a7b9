// A whole run over a game made of the fuzzer's bytes (whole_run.h), once
// per input: flag bit 0 gives --jobs=1, otherwise the program chooses the
// number of jobs. Comparing one job with several is jobs_fuzzer.cc's work,
// so that this target spends its time on the run itself.
#include <cstddef>
#include <cstdint>

#include "whole_run.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  whole_run::input in;
  if (!whole_run::load(data, size, &in)) return 0;
  whole_run::check_run(whole_run::run_game((in.flags & 1) != 0 ? "--jobs=1" : nullptr, in), in);
  return 0;
}
