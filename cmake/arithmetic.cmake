# The extended arithmetic of the scores: PLEXRANK_ARITHMETIC asks for auto,
# soft or x87, and after this file names the one chosen (soft or x87).
# PLEXRANK_X87_WORKS says whether long double is x87's here.
#
# Scores are defined in x87's extended arithmetic (64-bit significand, to
# nearest). long double is that where it has 64 significand bits and, on a
# native build, where a sum shows them at run time (an x87 unit set to
# 53-bit precision would not); elsewhere soft_extended gives the same
# results in integers.
include(CheckCXXSourceCompiles)
check_cxx_source_compiles([[
  #include <cfloat>
  static_assert(LDBL_MANT_DIG == 64);
  int main() { return 0; }]] PLEXRANK_LONG_DOUBLE_HAS_64_BITS)
set(PLEXRANK_X87_WORKS ${PLEXRANK_LONG_DOUBLE_HAS_64_BITS})
if(PLEXRANK_X87_WORKS AND NOT CMAKE_CROSSCOMPILING)
  include(CheckCXXSourceRuns)
  check_cxx_source_runs([[
    int main() {
      volatile long double one = 1, tiny = 0x1p-63L;
      return one + tiny != one ? 0 : 1;
    }]] PLEXRANK_LONG_DOUBLE_ROUNDS_TO_64_BITS)
  set(PLEXRANK_X87_WORKS ${PLEXRANK_LONG_DOUBLE_ROUNDS_TO_64_BITS})
endif()
if(PLEXRANK_ARITHMETIC STREQUAL "auto")
  if(PLEXRANK_X87_WORKS)
    set(PLEXRANK_ARITHMETIC x87)
  else()
    set(PLEXRANK_ARITHMETIC soft)
  endif()
elseif(PLEXRANK_ARITHMETIC STREQUAL "x87")
  if(NOT PLEXRANK_X87_WORKS)
    message(FATAL_ERROR "plexrank: PLEXRANK_ARITHMETIC=x87, but long double has no 64-bit "
                        "significand here; use auto or soft")
  endif()
elseif(NOT PLEXRANK_ARITHMETIC STREQUAL "soft")
  message(FATAL_ERROR "plexrank: PLEXRANK_ARITHMETIC must be auto, soft or x87, not "
                      "'${PLEXRANK_ARITHMETIC}'")
endif()
message(STATUS "plexrank: extended arithmetic: ${PLEXRANK_ARITHMETIC}")
