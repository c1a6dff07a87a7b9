# GoogleTest for the tests, as the targets GTest::gtest and GTest::gtest_main.
#
# A native build links the system's GoogleTest (Debian: libgtest-dev). A
# cross build cannot, since those libraries are built for this machine's
# processor and C library; it compiles GoogleTest with the cross compiler
# from the sources that Debian ships for this purpose (package googletest,
# in /usr/src/googletest). That is done once per toolchain, at the first
# configure, into PLEXRANK_GOOGLETEST_CACHE, a folder named after the
# compiler, its version and flags, which every later build with the same
# toolchain links; deleting the folder builds it again. GoogleMock and
# GoogleTest's own tests are left out.
if(NOT CMAKE_CROSSCOMPILING)
  find_package(GTest REQUIRED)
  return()
endif()

set(GOOGLETEST_SOURCE_DIR /usr/src/googletest
    CACHE PATH "GoogleTest's sources, compiled for a cross build")
set(PLEXRANK_GOOGLETEST_CACHE ${CMAKE_SOURCE_DIR}/build/googletest
    CACHE PATH "Where cross builds keep the GoogleTest of each toolchain")
if(NOT EXISTS "${GOOGLETEST_SOURCE_DIR}/googletest/CMakeLists.txt")
  message(FATAL_ERROR "GoogleTest's sources are not in ${GOOGLETEST_SOURCE_DIR} "
                      "(Debian: package googletest)")
endif()
string(SHA1 PLEXRANK_GOOGLETEST_KEY "${CMAKE_CXX_COMPILER};${CMAKE_CXX_COMPILER_VERSION};\
${CMAKE_CXX_FLAGS};${CMAKE_EXE_LINKER_FLAGS};${GOOGLETEST_SOURCE_DIR}")
string(SUBSTRING ${PLEXRANK_GOOGLETEST_KEY} 0 12 PLEXRANK_GOOGLETEST_KEY)
set(PLEXRANK_GOOGLETEST_DIR
    ${PLEXRANK_GOOGLETEST_CACHE}/${CMAKE_SYSTEM_PROCESSOR}-${PLEXRANK_GOOGLETEST_KEY})
set(PLEXRANK_GOOGLETEST_LIB ${PLEXRANK_GOOGLETEST_DIR}/install/lib)

# Two builds configured at once wait for each other rather than build it
# together; the stamp is written last, so a build cut short is redone.
file(MAKE_DIRECTORY ${PLEXRANK_GOOGLETEST_CACHE})
file(LOCK ${PLEXRANK_GOOGLETEST_CACHE}/${CMAKE_SYSTEM_PROCESSOR}.lock)
if(NOT EXISTS ${PLEXRANK_GOOGLETEST_DIR}/built)
  message(STATUS "plexrank: building GoogleTest for this toolchain in ${PLEXRANK_GOOGLETEST_DIR}")
  file(REMOVE_RECURSE ${PLEXRANK_GOOGLETEST_DIR})
  cmake_host_system_information(RESULT PLEXRANK_CORES QUERY NUMBER_OF_LOGICAL_CORES)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${GOOGLETEST_SOURCE_DIR} -B ${PLEXRANK_GOOGLETEST_DIR}/build
            -G ${CMAKE_GENERATOR} -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE}
            -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER} -DCMAKE_CXX_FLAGS=${CMAKE_CXX_FLAGS}
            -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF -DBUILD_SHARED_LIBS=OFF
            -Dgtest_build_tests=OFF -Dgtest_build_samples=OFF -DINSTALL_GTEST=ON
            -DCMAKE_INSTALL_PREFIX=${PLEXRANK_GOOGLETEST_DIR}/install
            -DCMAKE_INSTALL_LIBDIR=lib
    COMMAND_ERROR_IS_FATAL ANY
    OUTPUT_QUIET)
  execute_process(
    COMMAND ${CMAKE_COMMAND} --build ${PLEXRANK_GOOGLETEST_DIR}/build --target install
            --parallel ${PLEXRANK_CORES}
    COMMAND_ERROR_IS_FATAL ANY
    OUTPUT_QUIET)
  file(TOUCH ${PLEXRANK_GOOGLETEST_DIR}/built)
endif()
file(LOCK ${PLEXRANK_GOOGLETEST_CACHE}/${CMAKE_SYSTEM_PROCESSOR}.lock RELEASE)

# The installed libraries as imported targets; SYSTEM keeps their headers
# out of the project's warnings.
find_package(Threads REQUIRED)
add_library(GTest::gtest STATIC IMPORTED)
set_target_properties(GTest::gtest PROPERTIES
  IMPORTED_LOCATION ${PLEXRANK_GOOGLETEST_LIB}/libgtest.a
  INTERFACE_INCLUDE_DIRECTORIES ${PLEXRANK_GOOGLETEST_DIR}/install/include
  INTERFACE_LINK_LIBRARIES Threads::Threads)
add_library(GTest::gtest_main STATIC IMPORTED)
set_target_properties(GTest::gtest_main PROPERTIES
  IMPORTED_LOCATION ${PLEXRANK_GOOGLETEST_LIB}/libgtest_main.a
  INTERFACE_LINK_LIBRARIES GTest::gtest)
