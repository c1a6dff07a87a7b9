# The instrumented builds: AddressSanitizer and UBSan (PLEXRANK_SANITIZE, and
# the fuzz targets unless PLEXRANK_FUZZ_SANITIZE is off), libFuzzer's
# coverage (PLEXRANK_FUZZ), ThreadSanitizer (PLEXRANK_TSAN) and gcov's line
# and branch counts (PLEXRANK_COVERAGE), each for every target.
#
# UBSan's vptr check probes memory through a pipe; where a run has used
# every descriptor it may (ulimit -n 8 is supported), the probe fails and
# reports a fault that is not there, so that one check is left out.
if(PLEXRANK_SANITIZE OR (PLEXRANK_FUZZ AND PLEXRANK_FUZZ_SANITIZE))
  add_compile_options(-fsanitize=address,undefined -fno-sanitize=vptr -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
if(PLEXRANK_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
  # Without a sanitizer runtime, the programs that are not fuzzers (the
  # game generator, make_seeds) take the coverage callbacks from here.
  if(NOT PLEXRANK_FUZZ_SANITIZE)
    add_link_options(-fsanitize=fuzzer-no-link)
  endif()
endif()
if(PLEXRANK_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
# Line and branch counts for tools/coverage: a figure to read, never a gate.
if(PLEXRANK_COVERAGE)
  add_compile_options(--coverage -fprofile-update=atomic)
  add_link_options(--coverage)
  # What of src/ the suite ran, printed by the coverage workflow's last
  # step; branches the compiler adds for exceptions are not the program's.
  # The coverage test preset leaves out the two tests whose program runs
  # under a limit on file sizes, which stops its counts' own write too
  # (every other build runs them).
  find_program(PLEXRANK_GCOVR gcovr)
  if(NOT PLEXRANK_GCOVR)
    set(PLEXRANK_GCOVR ${CMAKE_COMMAND} -E echo "gcovr is missing: tools/install-deps --coverage"
        && ${CMAKE_COMMAND} -E false)
  endif()
  add_custom_target(coverage_summary
    COMMAND ${PLEXRANK_GCOVR} --root ${CMAKE_SOURCE_DIR} --filter ${CMAKE_SOURCE_DIR}/src/
            --object-directory ${CMAKE_BINARY_DIR} --exclude-throw-branches
            --exclude-unreachable-branches --print-summary --txt ${CMAKE_BINARY_DIR}/coverage.txt
    VERBATIM)
endif()
