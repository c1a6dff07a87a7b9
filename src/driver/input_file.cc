/*
 * Turns an open descriptor into a random-access file: a regular file of at most kWholeFileLimit
 * bytes is copied into memory, a larger one is read through its descriptor on demand.
 */
#include "driver/input_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <span>

namespace plexrank {

descriptor_file::~descriptor_file() {
  close(fd_);
}

read_result descriptor_file::read_at(std::int64_t offset, std::span<std::uint8_t> out) const {
  if (offset < 0) return {read_status::failed, 0};
  std::size_t have = 0;
  while (have < out.size()) {
    // One pread may deliver less than asked: with 100 bytes wanted and 60 got, the next turn asks
    // for 40 at offset + 60. The descriptor's own position never moves, so reads do not disturb
    // one another.
    const ssize_t got = pread(fd_, out.data() + have, out.size() - have,
                              static_cast<off_t>(offset + static_cast<std::int64_t>(have)));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return {read_status::failed, 0};
    if (got == 0) break;  // the end of the file
    have += static_cast<std::size_t>(got);
  }
  return {read_status::ok, have};
}

// Takes over fd, even when it returns null.
std::unique_ptr<random_access_file> open_descriptor(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return nullptr;
  }
  auto file = std::make_unique<descriptor_file>(fd, static_cast<std::int64_t>(st.st_size));
  if (st.st_size > kWholeFileLimit) return file;
  const auto size = static_cast<std::size_t>(st.st_size);
  auto bytes = std::make_unique_for_overwrite<std::uint8_t[]>(size);
  const read_result got = file->read_at(0, std::span(bytes.get(), size));
  // A file that changed under the whole read is read as its readers ask.
  if (got.status != read_status::ok || got.bytes != size) return file;
  // Returning destroys `file`, which closes fd; the copy needs no descriptor.
  return std::make_unique<memory_file>(std::move(bytes), size);
}

}  // namespace plexrank
