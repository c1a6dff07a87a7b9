# Cross build for 64-bit ARM Linux with Debian's g++-aarch64-linux-gnu
# (tools/install-deps --aarch64), every program linked statically and run
# under qemu-aarch64 (qemu-user): configure checks, test discovery, the
# tests and the programs they start.
set(PLEXRANK_CROSS_TRIPLE aarch64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
find_program(PLEXRANK_QEMU_AARCH64 qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${PLEXRANK_QEMU_AARCH64})
