// Input files on disk, read with pread through random_access_file.
//
// A descriptor_file owns its descriptor and reads it only with pread, which
// names its offset and moves no shared file position, so several threads
// may read one file at once. Its size is taken once, when it opens.
//
// open_descriptor decides how a file is served. A file of at most
// kWholeFileLimit bytes is read whole on opening and served from memory:
// one read instead of one per section. A larger one is read as its readers
// ask, a batch at a time, so memory does not grow with the file.
#ifndef PLEXRANK_DRIVER_INPUT_FILE_H_
#define PLEXRANK_DRIVER_INPUT_FILE_H_

#include <cstdint>
#include <memory>
#include <span>

#include "gamedata/random_access_file.h"

namespace plexrank {

constexpr std::int64_t kWholeFileLimit = 64 * 1024;

class descriptor_file final : public random_access_file {
 public:
  // Takes `fd`, an open regular file of `size` bytes.
  descriptor_file(int fd, std::int64_t size) : fd_(fd), size_(size) {}
  ~descriptor_file() override;
  descriptor_file(const descriptor_file&) = delete;
  descriptor_file& operator=(const descriptor_file&) = delete;

  std::int64_t size() const override { return size_; }
  read_result read_at(std::int64_t offset, std::span<std::uint8_t> out) const override;

 private:
  int fd_;
  std::int64_t size_;
};

// Takes `fd` and serves the regular file behind it as described above, or
// closes it and returns nullptr when it is not a regular file.
std::unique_ptr<random_access_file> open_descriptor(int fd);

}  // namespace plexrank

#endif  // PLEXRANK_DRIVER_INPUT_FILE_H_
