# nlohmann/json as the target nlohmann_json::nlohmann_json.
#
# A native build finds the system's package (Debian: nlohmann-json3-dev). A
# cross build finds none for the system it builds for, but the library is
# headers alone, which the same release serves to every compiler; so it
# takes this machine's, through a folder of the build that holds nothing but
# a link to them. /usr/include itself must never be on a cross compiler's
# include path: its C library headers are this machine's.
find_package(nlohmann_json 3 QUIET)
if(nlohmann_json_FOUND)
  return()
endif()
if(NOT CMAKE_CROSSCOMPILING)
  find_package(nlohmann_json 3 REQUIRED)  # fails, and says why
endif()
find_path(NLOHMANN_JSON_HOST_INCLUDE_DIR nlohmann/json.hpp
  PATHS /usr/include /usr/local/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT NLOHMANN_JSON_HOST_INCLUDE_DIR)
  message(FATAL_ERROR "nlohmann/json.hpp is not on this machine (Debian: nlohmann-json3-dev)")
endif()
set(PLEXRANK_HOST_HEADERS ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${PLEXRANK_HOST_HEADERS})
file(CREATE_LINK ${NLOHMANN_JSON_HOST_INCLUDE_DIR}/nlohmann ${PLEXRANK_HOST_HEADERS}/nlohmann
     SYMBOLIC)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json INTERFACE ${PLEXRANK_HOST_HEADERS})
