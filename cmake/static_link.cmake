# Whether the programs link statically: PLEXRANK_STATIC asks for it, and
# after this file says whether they do.
#
# A run on a small game is over in about a millisecond, most of it spent by
# the dynamic loader, so the program is linked statically. Sanitizer
# runtimes cannot be, and the .deb stays dynamic as Debian asks (the package
# preset turns this off). The check starts a thread, since a static program
# that uses threads is what must both link and run.
if(NOT PLEXRANK_STATIC)
  return()
endif()
get_directory_property(PLEXRANK_DIRECTORY_LINK_OPTIONS LINK_OPTIONS)
if("${PLEXRANK_DIRECTORY_LINK_OPTIONS};${CMAKE_CXX_FLAGS};${CMAKE_EXE_LINKER_FLAGS}"
   MATCHES "-fsanitize")
  message(STATUS "plexrank: a sanitizer is on, so the program links dynamically")
  set(PLEXRANK_STATIC OFF)
  return()
endif()
include(CheckCXXSourceRuns)
set(CMAKE_REQUIRED_FLAGS -pthread)
set(CMAKE_REQUIRED_LINK_OPTIONS -static -pthread)
check_cxx_source_runs([[
  #include <thread>
  int main() {
    int value = 1;
    std::thread worker([&value] { value = 0; });
    worker.join();
    return value;
  }]] PLEXRANK_STATIC_LINK_WORKS)
unset(CMAKE_REQUIRED_FLAGS)
unset(CMAKE_REQUIRED_LINK_OPTIONS)
if(NOT PLEXRANK_STATIC_LINK_WORKS)
  message(WARNING "plexrank: a static program with threads does not link or run here "
                  "(static libc and libstdc++ missing?), so the program links dynamically")
  set(PLEXRANK_STATIC OFF)
endif()
