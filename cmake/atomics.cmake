# Some processors (riscv64 and some 32-bit ones) give the atomic operations
# on one or two bytes only through libatomic; elsewhere they are inline and
# the library is not needed. Link it exactly where a program that uses them
# does not link without it.
include(CheckCXXSourceCompiles)
set(plexrank_atomics_probe [[
#include <atomic>
#include <cstdint>
std::atomic<bool> flag{false};
std::atomic<std::uint8_t> byte{0};
std::atomic<std::uint16_t> half{0};
std::atomic<std::uint64_t> wide{0};
int main() {
  return static_cast<int>(flag.exchange(true) + byte.fetch_add(1) + half.exchange(2) +
                          wide.fetch_add(3));
}
]])
check_cxx_source_compiles("${plexrank_atomics_probe}" PLEXRANK_ATOMICS_INLINE)
if(NOT PLEXRANK_ATOMICS_INLINE)
  set(CMAKE_REQUIRED_LIBRARIES atomic)
  check_cxx_source_compiles("${plexrank_atomics_probe}" PLEXRANK_ATOMICS_IN_LIBATOMIC)
  unset(CMAKE_REQUIRED_LIBRARIES)
  if(NOT PLEXRANK_ATOMICS_IN_LIBATOMIC)
    message(FATAL_ERROR "std::atomic links neither inline nor with libatomic")
  endif()
  target_link_libraries(plexrank_defaults INTERFACE atomic)
endif()
