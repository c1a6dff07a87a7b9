# Run by ctest before and after the tests (CTEST_CUSTOM_PRE_TEST and
# CTEST_CUSTOM_POST_TEST, written to the build's CTestCustom.cmake), so
# that the reason each skipped test gave is printed: ctest's own lines say
# "***Skipped" and no more. Each test that skips adds "NAME: REASON" to
# LOG (tests/test_util.cc); before the tests LOG is removed, after them
# its lines are printed.
#
#   cmake -DLOG=FILE -DWHEN=before|after -P skipped_tests.cmake

cmake_minimum_required(VERSION 3.25)

if(WHEN STREQUAL "before")
  file(REMOVE "${LOG}")
elseif(EXISTS "${LOG}")
  file(READ "${LOG}" reasons)
  string(STRIP "${reasons}" reasons)
  if(NOT reasons STREQUAL "")
    string(REPLACE "\n" "\n\t" reasons "${reasons}")
    execute_process(COMMAND ${CMAKE_COMMAND} -E echo "The skipped tests say why:\n\t${reasons}")
  endif()
endif()
