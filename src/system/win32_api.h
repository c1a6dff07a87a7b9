// The Windows headers as the system layer includes them: without the parts
// this program never uses, and without the min and max macros that would
// break std::min and std::max. Also a handle owned by one object.
#ifndef PLEXRANK_SYSTEM_WIN32_API_H_
#define PLEXRANK_SYSTEM_WIN32_API_H_

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <utility>

namespace plexrank {

// A file handle closed with its owner; CreateFileW's INVALID_HANDLE_VALUE
// is the empty one.
class unique_handle {
 public:
  unique_handle() = default;
  explicit unique_handle(HANDLE h) : h_(h) {}
  ~unique_handle() { reset(); }
  unique_handle(unique_handle&& other) noexcept : h_(std::exchange(other.h_, invalid())) {}
  unique_handle& operator=(unique_handle&& other) noexcept {
    if (this != &other) {
      reset();
      h_ = std::exchange(other.h_, invalid());
    }
    return *this;
  }

  HANDLE get() const { return h_; }
  explicit operator bool() const { return h_ != invalid(); }
  // Closes the handle; false when the close reports an error.
  bool close() { return CloseHandle(std::exchange(h_, invalid())) != 0; }
  void reset() {
    if (h_ != invalid()) CloseHandle(std::exchange(h_, invalid()));
  }

 private:
  static HANDLE invalid() { return INVALID_HANDLE_VALUE; }
  HANDLE h_ = invalid();
};

}  // namespace plexrank

#endif  // PLEXRANK_SYSTEM_WIN32_API_H_
