# GoogleTest for the tests, as the targets GTest::gtest and GTest::gtest_main.
#
# A native build links the system's GoogleTest (Debian: libgtest-dev). A
# cross build cannot, since those libraries are built for this machine's
# processor and C library; it compiles GoogleTest with the cross compiler,
# as part of the build, from the sources that Debian ships for this purpose
# (package googletest, in /usr/src/googletest). GoogleMock, GoogleTest's own
# tests and its install rules are left out.
if(NOT CMAKE_CROSSCOMPILING)
  find_package(GTest REQUIRED)
  return()
endif()

set(GOOGLETEST_SOURCE_DIR /usr/src/googletest
    CACHE PATH "GoogleTest's sources, compiled for a cross build")
if(NOT EXISTS "${GOOGLETEST_SOURCE_DIR}/googletest/CMakeLists.txt")
  message(FATAL_ERROR "GoogleTest's sources are not in ${GOOGLETEST_SOURCE_DIR} "
                      "(Debian: package googletest)")
endif()
# GoogleTest reads its settings from these variables; the block keeps them
# out of the rest of the build. SYSTEM keeps its headers out of the
# project's warnings.
block(SCOPE_FOR VARIABLES)
  set(BUILD_GMOCK OFF)
  set(INSTALL_GTEST OFF)
  set(gtest_build_tests OFF)
  set(gtest_build_samples OFF)
  set(BUILD_SHARED_LIBS OFF)
  add_subdirectory(${GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
endblock()
foreach(library gtest gtest_main)
  if(NOT TARGET GTest::${library})
    add_library(GTest::${library} ALIAS ${library})
  endif()
endforeach()
