# As many compilers, linkers and tests at once as the machine holds, so that
# one preset builds and tests on a laptop, a 2-CPU 2 GiB server and a large
# build host alike without a number of jobs written down.
#
# PLEXRANK_PROCESSORS: the processors this process may run on (nproc reads
# its affinity, as taskset sets it), at least 1.
# PLEXRANK_MEMORY_MIB: the memory it may take, the least of the machine's
# and every limit of its cgroup and its ancestors' (memory.max, or
# memory.limit_in_bytes under cgroup v1, as systemd-run -p MemoryMax= or a
# container sets it).
#
# A compiler or linker may take up to about 1 GiB (the largest test file
# compiles in about 700 MB), so a Ninja build runs at most one a GiB in
# the pool `memory` (ninja's own default, a couple more jobs than
# processors, limits them further). The test presets run ctest with a
# resource file written here, processors.json: every test takes one of its
# PLEXRANK_PROCESSORS slots, so that ctest runs as many at once as there
# are processors however many jobs it is given.

execute_process(COMMAND nproc OUTPUT_VARIABLE PLEXRANK_PROCESSORS
  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE nproc_failed)
if(nproc_failed OR NOT PLEXRANK_PROCESSORS MATCHES "^[1-9][0-9]*$")
  cmake_host_system_information(RESULT PLEXRANK_PROCESSORS QUERY NUMBER_OF_LOGICAL_CORES)
endif()

cmake_host_system_information(RESULT PLEXRANK_MEMORY_MIB QUERY TOTAL_PHYSICAL_MEMORY)
# The limit of the cgroup `group` and each of its ancestors, in the files
# named `limit_name` under `root`.
function(plexrank_lower_to_cgroup_limit root group limit_name)
  while(TRUE)
    set(limit_file "${root}${group}/${limit_name}")
    if(EXISTS "${limit_file}")
      file(READ "${limit_file}" limit)
      string(STRIP "${limit}" limit)
      # "max" for none; cgroup v1 says none with a number past any memory.
      if(limit MATCHES "^[0-9]+$" AND limit LESS 1000000000000000)
        math(EXPR limit_mib "${limit} / 1048576")
        if(limit_mib LESS PLEXRANK_MEMORY_MIB)
          set(PLEXRANK_MEMORY_MIB ${limit_mib} PARENT_SCOPE)
          set(PLEXRANK_MEMORY_MIB ${limit_mib})
        endif()
      endif()
    endif()
    if(group STREQUAL "/" OR group STREQUAL "")
      break()
    endif()
    get_filename_component(group "${group}" DIRECTORY)
  endwhile()
endfunction()

if(EXISTS /proc/self/cgroup)
  file(STRINGS /proc/self/cgroup unified REGEX "^0::")
  file(STRINGS /proc/self/cgroup memory_v1 REGEX "^[0-9]+:memory:")
  if(unified)
    string(REGEX REPLACE "^0::" "" group "${unified}")
    plexrank_lower_to_cgroup_limit(/sys/fs/cgroup "${group}" memory.max)
  endif()
  if(memory_v1)
    string(REGEX REPLACE "^[0-9]+:memory:" "" group "${memory_v1}")
    plexrank_lower_to_cgroup_limit(/sys/fs/cgroup/memory "${group}" memory.limit_in_bytes)
  endif()
endif()

math(EXPR memory_jobs "${PLEXRANK_MEMORY_MIB} / 1024")
if(memory_jobs LESS 1)
  set(memory_jobs 1)
endif()
set_property(GLOBAL PROPERTY JOB_POOLS memory=${memory_jobs})
set(CMAKE_JOB_POOL_COMPILE memory)
set(CMAKE_JOB_POOL_LINK memory)
message(STATUS "Parallelism: ${PLEXRANK_PROCESSORS} processors, ${PLEXRANK_MEMORY_MIB} MiB, "
  "at most ${memory_jobs} compilers and linkers at once")

file(WRITE "${CMAKE_BINARY_DIR}/processors.json"
  "{\"version\": {\"major\": 1, \"minor\": 0}, \"local\": [{\"processors\": "
  "[{\"id\": \"0\", \"slots\": ${PLEXRANK_PROCESSORS}}]}]}\n")
