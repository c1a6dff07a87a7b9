#include <bit>
#include <cerrno>
#include <cstdio>

#include "system/errno_text.h"
#include "system/platform.h"
#include "system/system_calls.h"
#include "system/win32_api.h"
#include "system/win32_file_system.h"

namespace plexrank {

namespace {

class win32_calls final : public system_calls {
 public:
  // The processors of the process's affinity mask, which holds those of one
  // processor group; every active one when the mask cannot be had.
  unsigned available_cores() override {
    DWORD_PTR process = 0, system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
      return static_cast<unsigned>(std::popcount(static_cast<std::uint64_t>(process)));
    }
    const DWORD active = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
    return active > 0 ? static_cast<unsigned>(active) : 1;
  }
  void in_write_window() override {}
  std::unique_ptr<started_thread> start_thread(std::function<void()> work) override {
    return start_library_thread(std::move(work));
  }
  bool write_at(void* file, const void* bytes, unsigned long size, std::uint64_t at,
                unsigned long* written) override {
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(at & 0xFFFFFFFFu);
    where.OffsetHigh = static_cast<DWORD>(at >> 32);
    return WriteFile(file, bytes, size, written, &where) != 0;
  }
  bool flush_file(void* file) override { return FlushFileBuffers(file) != 0; }
};

}  // namespace

system_calls& native_system_calls() {
  static win32_calls calls;
  return calls;
}

file_system& native_file_system() {
  static win32_file_system fs;
  return fs;
}

// The C library here cannot tell what is left to write, so it is written
// first: a failure of the flush is one of the output, while a close that
// fails with nothing left to write, as of a standard output that was never
// open, is none. Where a write failed before, the C library has kept no
// reason (the message then gives none).
bool close_standard_output(std::string* reason) {
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  const int flush_error = errno;
  const bool failed_before = std::ferror(stdout) != 0;
  errno = 0;
  const bool close_failed = std::fclose(stdout) != 0 && errno != EBADF;
  if (flushed && !failed_before && !close_failed) return true;
  const int error = !flushed ? flush_error : errno;
  *reason = error != 0 ? errno_text(error) : "";
  return false;
}

}  // namespace plexrank
