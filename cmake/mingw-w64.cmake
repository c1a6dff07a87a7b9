# Cross build for 64-bit Windows on Debian, with MinGW-w64's g++ (Debian:
# g++-mingw-w64-x86-64-posix; tools/install-deps --windows installs it and
# Wine). The POSIX-threads variant of the compiler is the one whose C++
# library has std::thread.
#
#   cmake -B build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
#
# Every program is linked statically (libgcc, libstdc++, winpthread), so an
# .exe needs no DLL beside it, and tests run under Wine without a search
# path for DLLs. Tests and try_run run the programs through cmake/wine-run.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

# Libraries, headers and packages come from the MinGW tree only, never from
# this machine's /usr; programs run at build time are this machine's.
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Wine's C: drive and registry for this build live in the build directory.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run ${CMAKE_BINARY_DIR}/wine)
# How a program under Wine names this machine's files: its drive Z: is /.
set(PLEXRANK_HOST_ROOT Z:)
