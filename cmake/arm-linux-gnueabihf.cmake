# Cross build for 32-bit ARM Linux (ARMv7, hard-float) with Debian's
# g++-arm-linux-gnueabihf (tools/install-deps --armhf), every program
# linked statically and run under qemu-arm (qemu-user): configure checks,
# test discovery, the tests and the programs they start. long double is
# double here and there is no 128-bit integer, so scores come from
# soft_extended on 64-bit halves.
set(PLEXRANK_CROSS_TRIPLE arm-linux-gnueabihf)
set(CMAKE_SYSTEM_PROCESSOR armv7l)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
find_program(PLEXRANK_QEMU_ARM qemu-arm REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${PLEXRANK_QEMU_ARM})
