// One result file, read and valued for a player with fixed component
// tables, exactly as a run reads it: the bytes are written to an in-memory
// file (memfd) and opened through the program's own descriptor reader,
// which reads files of at most 64 KiB whole and larger ones with pread.
// Every read the program asks of that file is then asked again of the same
// file read with pread alone, and must deliver the same bytes: so both ways
// of serving a file run on every input, and since a reading is decided by
// what its reads deliver, both readings give the same values and messages,
// without valuing the file twice.
//
// Beyond running clean under the sanitizers, the results are checked against
// a small independent reading of the same bytes: the ship classes add up to
// the ship records held in full, every starbase record held in full counts,
// and no count is negative.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "driver/player_file.h"
#include "gamegen/game_generator.h"
#include "system/posix_file_system.h"

namespace {

using namespace plexrank;

std::int64_t field(const std::uint8_t* data, std::size_t size, std::size_t at, int bytes) {
  if (at + static_cast<std::size_t>(bytes) > size) return -1;
  std::uint32_t v = 0;
  for (int i = 0; i < bytes; ++i)
    v |= static_cast<std::uint32_t>(data[at + static_cast<std::size_t>(i)]) << (8 * i);
  return bytes == 2 ? static_cast<std::int16_t>(v) : static_cast<std::int32_t>(v);
}

// Records of `record` bytes that section k holds in full, read afresh.
std::int64_t whole_records(const std::uint8_t* data, std::size_t size, std::size_t k,
                           std::size_t record) {
  if (size < 4 * k + 4) return 0;
  const std::int64_t entry = field(data, size, 4 * k, 4);
  const std::int64_t pos = static_cast<std::int32_t>(static_cast<std::uint32_t>(entry) - 1u);
  if (pos < 0) return 0;
  const std::int64_t count = field(data, size, static_cast<std::size_t>(pos), 2);
  if (count <= 0) return 0;
  const std::int64_t room =
      (static_cast<std::int64_t>(size) - pos - 2) / static_cast<std::int64_t>(record);
  return count < room ? count : room;
}

void check(bool ok) {
  if (!ok) std::abort();
}

// Serves a file and keeps every read asked of it, with what it delivered.
class recording_file final : public random_access_file {
 public:
  struct read {
    std::int64_t offset;
    std::size_t asked;
    read_result got;
    std::size_t at;  // where its bytes start in bytes_
  };

  explicit recording_file(const random_access_file& f) : f_(f) {}
  std::int64_t size() const override { return f_.size(); }
  read_result read_at(std::int64_t offset, std::span<std::uint8_t> out) const override {
    const read_result got = f_.read_at(offset, out);
    reads_.push_back({offset, out.size(), got, bytes_.size()});
    if (got.status == read_status::ok)
      bytes_.insert(bytes_.end(), out.data(), out.data() + got.bytes);
    return got;
  }

  // Whether `other` delivers the same for every read kept here.
  bool same_reads(const random_access_file& other) const {
    std::vector<std::uint8_t> buffer;
    for (const read& r : reads_) {
      buffer.assign(r.asked, 0);
      const read_result got = other.read_at(r.offset, buffer);
      if (got.status != r.got.status || got.bytes != r.got.bytes) return false;
      if (got.status == read_status::ok && got.bytes > 0 &&
          std::memcmp(buffer.data(), bytes_.data() + r.at, got.bytes) != 0) {
        return false;
      }
    }
    return true;
  }

 private:
  const random_access_file& f_;
  mutable std::vector<read> reads_;
  mutable std::vector<std::uint8_t> bytes_;
};

// Sends what a reading prints to a buffer kept for the whole run: the
// messages are not checked here, but they are formatted all the same.
std::FILE* sink() {
  static char text[1 << 16];
  static std::FILE* const f = fmemopen(text, sizeof text, "w");
  check(f != nullptr);
  std::rewind(f);
  return f;
}

// One in-memory file for the whole run, refilled with each input.
int input_descriptor(const std::uint8_t* data, std::size_t size) {
  static const int fd = memfd_create("fuzz.rst", MFD_CLOEXEC);
  check(fd >= 0);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
    check(n > 0);
    done += static_cast<std::size_t>(n);
  }
  check(ftruncate(fd, static_cast<off_t>(size)) == 0);  // drops a longer input's tail
  return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const component_tables tables = gamegen::as_tables(gamegen::generate_reference_files(1));
  const int fd = input_descriptor(data, size);
  const std::unique_ptr<random_access_file> opened = open_descriptor(unique_fd(dup(fd)));
  check(opened != nullptr && opened->size() == static_cast<std::int64_t>(size));
  const recording_file recorded(*opened);
  player_file file;
  file.open(recorded);
  piece_buffer buffer;
  for (std::int32_t i = 0; i < file.pieces(); ++i) file.value(i, tables, &buffer);
  score entry;
  print_report("fuzz.rst", file.finish(&entry), sink(), sink());
  const descriptor_file pread_only(unique_fd(dup(fd)), static_cast<std::int64_t>(size),
                                   native_system_calls());
  check(recorded.same_reads(pread_only));

  check(entry.no_capital_ships >= 0 && entry.no_freighters >= 0);
  check(entry.no_planets >= 0 && entry.no_starbases >= 0);
  check(entry.no_capital_ships + entry.no_freighters ==
        whole_records(data, size, kShipsSection, kShipSize));
  check(entry.no_planets <= whole_records(data, size, kPlanetsSection, kPlanetSize));
  check(entry.no_starbases == whole_records(data, size, kStarbasesSection, kStarbaseSize));
  check(entry.minefield_score == 0 && entry.total_score == 0);
  return 0;
}
