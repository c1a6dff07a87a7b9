# GoogleTest built from Debian's sources (package googletest, in
# /usr/src/googletest) with the build's own compiler, for a cross build,
# where the host's GoogleTest libraries cannot be linked. It gives the
# targets find_package(GTest) would: GTest::gtest and GTest::gtest_main.
set(PLEXRANK_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources")
if(NOT EXISTS ${PLEXRANK_GOOGLETEST_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "plexrank: no GoogleTest sources in ${PLEXRANK_GOOGLETEST_SOURCE} "
                      "(Debian: googletest)")
endif()
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${PLEXRANK_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
