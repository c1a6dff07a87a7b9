# Cross build for 64-bit ARM Linux with Debian's g++-aarch64-linux-gnu
# (tools/install-deps --aarch64), every program linked statically and run
# under qemu-aarch64 (qemu-user): configure checks, test discovery, the
# tests and the programs they start.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Static programs need no ARM libraries at run time, so qemu needs no
# library prefix.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
find_program(PLEXRANK_QEMU_AARCH64 qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${PLEXRANK_QEMU_AARCH64})
