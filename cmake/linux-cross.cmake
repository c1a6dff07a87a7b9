# What every cross build for Linux shares, included by its toolchain file
# once that has set PLEXRANK_CROSS_TRIPLE (Debian's name of the target,
# whose g++-TRIPLE package holds the compiler) and CMAKE_SYSTEM_PROCESSOR:
# the compilers, libraries and headers of the target's tree alone, and every
# program linked statically, so that it needs no library of the target at
# run time and its emulator no library prefix.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${PLEXRANK_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${PLEXRANK_CROSS_TRIPLE}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${PLEXRANK_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
