// A file read as a range of bytes: its size, and any bytes of it by offset.
//
// Readers never keep a position of their own in the file: every read names
// its offset, so the same file can be read by several readers, on several
// threads, at once. Implementations keep that promise: read_at is const and
// safe to call concurrently on one object. A read that reaches the end of
// the file delivers the bytes up to it, so a short count means the end of
// the file and nothing else; any other shortfall is a failed read.
//
// memory_file serves bytes held in memory (tests, fuzzers, and files small
// enough to be read whole when they open); the program's files on disk are
// read by the file system's own files (system/).
#ifndef PLEXRANK_GAMEDATA_RANDOM_ACCESS_FILE_H_
#define PLEXRANK_GAMEDATA_RANDOM_ACCESS_FILE_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace plexrank {

enum class read_status {
  ok,      // `bytes` were delivered: all asked for, or those up to the end
  failed,  // the file could not be read; nothing delivered counts
};

struct read_result {
  read_status status = read_status::ok;
  std::size_t bytes = 0;
  std::string reason = {};  // failed: the system's words for why, empty when it gave none
};

class random_access_file {
 public:
  virtual ~random_access_file() = default;

  // The file's length in bytes, fixed when it was opened.
  virtual std::int64_t size() const = 0;

  // Fills `out` with the bytes from `offset` on, fewer only where the file
  // ends first (none at or past the end). A negative offset fails.
  virtual read_result read_at(std::int64_t offset, std::span<std::uint8_t> out) const = 0;
};

// A file held in memory: either bytes of its own or a view of bytes that
// must outlive it.
class memory_file final : public random_access_file {
 public:
  explicit memory_file(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  // Bytes read into storage of its own: no zero-filling before the read.
  memory_file(std::unique_ptr<std::uint8_t[]> bytes, std::size_t size)
      : owned_(std::move(bytes)), bytes_(owned_.get(), size) {}
  // A copy of `bytes`.
  explicit memory_file(const std::vector<std::uint8_t>& bytes)
      : memory_file(std::make_unique_for_overwrite<std::uint8_t[]>(bytes.size()), bytes.size()) {
    if (!bytes.empty()) std::memcpy(owned_.get(), bytes.data(), bytes.size());
  }
  memory_file(const memory_file&) = delete;
  memory_file& operator=(const memory_file&) = delete;

  std::int64_t size() const override { return static_cast<std::int64_t>(bytes_.size()); }

  read_result read_at(std::int64_t offset, std::span<std::uint8_t> out) const override {
    if (offset < 0) return {read_status::failed, 0};
    if (offset >= size()) return {read_status::ok, 0};
    const std::size_t at = static_cast<std::size_t>(offset);
    const std::size_t n = std::min(out.size(), bytes_.size() - at);
    if (n > 0) std::memcpy(out.data(), bytes_.data() + at, n);
    return {read_status::ok, n};
  }

 private:
  std::unique_ptr<std::uint8_t[]> owned_;
  std::span<const std::uint8_t> bytes_;
};

}  // namespace plexrank

#endif  // PLEXRANK_GAMEDATA_RANDOM_ACCESS_FILE_H_
