# Cross build for 32-bit ARM Linux (ARMv7, hard-float) with Debian's
# g++-arm-linux-gnueabihf (tools/install-deps --armhf), every program
# linked statically and run under qemu-arm (qemu-user): configure checks,
# test discovery, the tests and the programs they start. long double is
# double here and there is no 128-bit integer, so scores come from
# soft_extended on 64-bit halves.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
set(CMAKE_FIND_ROOT_PATH /usr/arm-linux-gnueabihf)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Static programs need no ARM libraries at run time, so qemu needs no
# library prefix.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
find_program(PLEXRANK_QEMU_ARM qemu-arm REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${PLEXRANK_QEMU_ARM})
