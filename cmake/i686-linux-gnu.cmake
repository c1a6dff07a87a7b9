# Cross build for 32-bit x86 Linux with Debian's g++-i686-linux-gnu
# (tools/install-deps --i686), every program linked statically. Its
# floating point is the x87 unit's alone (-mfpmath=387, no SSE): long double
# is x87's, and every double operation runs in x87 registers at 64 bits
# (FLT_EVAL_METHOD 2), which is what the stores of the rule must round.
# Programs run natively where the kernel runs 32-bit x86 programs (an x86
# kernel, or an x86-64 one with its 32-bit ABI, which shows
# /proc/sys/abi/vsyscall32), through env, a plain exec, as CMake's
# emulator; elsewhere, or with -DPLEXRANK_I686_QEMU=ON, under qemu-i386.
set(PLEXRANK_CROSS_TRIPLE i686-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
set(CMAKE_C_FLAGS_INIT -mfpmath=387)
set(CMAKE_CXX_FLAGS_INIT -mfpmath=387)
option(PLEXRANK_I686_QEMU "Run the i686 programs under qemu-i386 even where they run natively" OFF)
if(NOT PLEXRANK_I686_QEMU AND (CMAKE_HOST_SYSTEM_PROCESSOR MATCHES "^i.86$" OR
   (CMAKE_HOST_SYSTEM_PROCESSOR STREQUAL "x86_64" AND EXISTS /proc/sys/abi/vsyscall32)))
  find_program(PLEXRANK_I686_RUNNER env REQUIRED)
else()
  find_program(PLEXRANK_I686_RUNNER qemu-i386 REQUIRED)
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR ${PLEXRANK_I686_RUNNER})
