// The calls on the operating system beneath a file system that a test may
// need to replace: to make one fail or stop part way as a system would, to
// record their order, to look at a file while it is written, or to set
// the processors a run sees. A file system carries the calls it makes
// (file_system::calls); the native ones (native_system_calls) are the
// system's own, and a test replaces one of them by deriving from
// system_calls_wrapper and overriding just that one.
//
// Each is called once per system call it stands for, never per byte, so
// that the indirection costs nothing a run could measure.
#ifndef PLEXRANK_SYSTEM_SYSTEM_CALLS_H_
#define PLEXRANK_SYSTEM_SYSTEM_CALLS_H_

#ifndef _WIN32
#include <sys/types.h>

#include <cstddef>
#else
#include <cstdint>
#endif
#include <functional>
#include <memory>

#ifndef _WIN32
struct stat;  // declared alone, so that the layers above see no system header
#endif

namespace plexrank {

// A thread that start_thread started; destroying it waits for its work to
// end.
class started_thread {
 public:
  virtual ~started_thread() = default;
};

// A thread of the C++ library that runs `work`; null when the system has no
// thread to give. The system's start_thread on every platform.
std::unique_ptr<started_thread> start_library_thread(std::function<void()> work);

class system_calls {
 public:
  virtual ~system_calls() = default;

  // The processors this process may run on; at least 1.
  virtual unsigned available_cores() = 0;

  // Called inside a replacement's write window, once the complete
  // temporary has a name and before it is renamed over the target, so that
  // a test can deliver a signal or change the name exactly there. The
  // system's does nothing.
  virtual void in_write_window() = 0;

  // Starts a thread that runs `work`, which must not throw; null when the
  // system has no thread to give, and the caller does the work with fewer.
  virtual std::unique_ptr<started_thread> start_thread(std::function<void()> work) = 0;

#ifndef _WIN32
  // Whether the system offers unnamed temporaries (O_TMPFILE); false makes
  // it seem to offer none. The system's says true, and the output file
  // still finds out whether they work.
  virtual bool unnamed_temporaries() = 0;

  // The calls that read an input file's bytes, write a file's, rename a
  // temporary over its target and flush a file's contents and a directory:
  // pread, pwrite, renameat, fdatasync and fsync, with their results.
  // Reads of the score history go through read_at too.
  virtual ssize_t read_at(int fd, void* bytes, std::size_t size, off_t at) = 0;
  virtual ssize_t write_at(int fd, const void* bytes, std::size_t size, off_t at) = 0;
  virtual int rename_at(int from_dir, const char* from, int to_dir, const char* to) = 0;
  virtual int flush_file(int fd) = 0;
  virtual int flush_directory(int fd) = 0;
  // Flushes the whole file system that the file open at `fd` is on
  // (syncfs), for a directory that cannot be opened to flush it; -1 with
  // errno ENOSYS where the system has no such call.
  virtual int flush_file_system(int fd) = 0;
  // Removes the name `name` in `dir` (unlinkat).
  virtual int remove_at(int dir, const char* name, int flags) = 0;

  // The calls that open a file or a directory, take an open file's status
  // and cut a file to a length: openat, fstat and ftruncate, with their
  // results.
  virtual int open_at(int dir, const char* name, int flags, mode_t mode) = 0;
  virtual int status_of(int fd, struct stat* st) = 0;
  virtual int truncate_file(int fd, off_t size) = 0;
#else
  // The calls that write a file's bytes in place and flush a file
  // (WriteFile at an offset, FlushFileBuffers) on a file handle (a
  // HANDLE), with their results; `*written` is the count written.
  virtual bool write_at(void* file, const void* bytes, unsigned long size, std::uint64_t at,
                        unsigned long* written) = 0;
  virtual bool flush_file(void* file) = 0;
#endif
};

// The system's own calls.
system_calls& native_system_calls();

// Forwards every call to `target`, so that a test overrides only the one it
// replaces.
class system_calls_wrapper : public system_calls {
 public:
  explicit system_calls_wrapper(system_calls& target = native_system_calls()) : target_(target) {}

  unsigned available_cores() override { return target_.available_cores(); }
  void in_write_window() override { target_.in_write_window(); }
  std::unique_ptr<started_thread> start_thread(std::function<void()> work) override {
    return target_.start_thread(std::move(work));
  }
#ifndef _WIN32
  bool unnamed_temporaries() override {
    return target_.unnamed_temporaries();
  }
  ssize_t read_at(int fd, void* bytes, std::size_t size, off_t at) override {
    return target_.read_at(fd, bytes, size, at);
  }
  ssize_t write_at(int fd, const void* bytes, std::size_t size, off_t at) override {
    return target_.write_at(fd, bytes, size, at);
  }
  int rename_at(int from_dir, const char* from, int to_dir, const char* to) override {
    return target_.rename_at(from_dir, from, to_dir, to);
  }
  int flush_file(int fd) override {
    return target_.flush_file(fd);
  }
  int flush_directory(int fd) override {
    return target_.flush_directory(fd);
  }
  int flush_file_system(int fd) override {
    return target_.flush_file_system(fd);
  }
  int remove_at(int dir, const char* name, int flags) override {
    return target_.remove_at(dir, name, flags);
  }
  int open_at(int dir, const char* name, int flags, mode_t mode) override {
    return target_.open_at(dir, name, flags, mode);
  }
  int status_of(int fd, struct stat* st) override {
    return target_.status_of(fd, st);
  }
  int truncate_file(int fd, off_t size) override {
    return target_.truncate_file(fd, size);
  }
#else
  bool write_at(void* file, const void* bytes, unsigned long size, std::uint64_t at,
                unsigned long* written) override {
    return target_.write_at(file, bytes, size, at, written);
  }
  bool flush_file(void* file) override {
    return target_.flush_file(file);
  }
#endif

 private:
  system_calls& target_;
};

}  // namespace plexrank

#endif  // PLEXRANK_SYSTEM_SYSTEM_CALLS_H_
