// A POSIX file descriptor owned by one object and closed with it.
#ifndef PLEXRANK_SYSTEM_UNIQUE_FD_H_
#define PLEXRANK_SYSTEM_UNIQUE_FD_H_

#include <unistd.h>

#include <utility>

namespace plexrank {

class unique_fd {
 public:
  unique_fd() = default;
  explicit unique_fd(int fd) : fd_(fd) {}
  ~unique_fd() { reset(); }
  unique_fd(unique_fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  unique_fd& operator=(unique_fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Gives the descriptor up without closing it.
  int release() { return std::exchange(fd_, -1); }
  // Closes the descriptor; false when the close reports an error, which
  // for a file just written can mean its data never reached the disk.
  bool close() { return ::close(std::exchange(fd_, -1)) == 0; }
  void reset() {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  }

 private:
  int fd_ = -1;
};

}  // namespace plexrank

#endif  // PLEXRANK_SYSTEM_UNIQUE_FD_H_
