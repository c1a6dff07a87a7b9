# Cross build for 64-bit RISC-V Linux with Debian's g++-riscv64-linux-gnu,
# every program linked statically and run under qemu-riscv64 (qemu-user).
set(PLEXRANK_CROSS_TRIPLE riscv64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
find_program(PLEXRANK_QEMU_RISCV64 qemu-riscv64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${PLEXRANK_QEMU_RISCV64})
