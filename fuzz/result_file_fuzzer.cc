// One result file, read and valued for a player with fixed component
// tables, exactly as a run reads it: the bytes are written to an in-memory
// file (memfd) and opened through the program's own descriptor reader,
// which reads files of at most 64 KiB whole and larger ones with pread.
// The same file is read a second time with pread alone, so both ways of
// serving a file run on every input.
//
// Beyond running clean under the sanitizers, the results are checked against
// a small independent reading of the same bytes: the ship classes add up to
// the ship records held in full, every starbase record held in full counts,
// and no count is negative; and both readings agree on every value and
// every message.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "driver/input_file.h"
#include "driver/process.h"
#include "gamegen/game_generator.h"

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

struct reading {
  score entry;
  std::int16_t game_day = 0;
  date_text event_date{};
  std::string out, err;
};

// Captures what one reading prints, in a buffer kept for the whole run.
class capture {
 public:
  capture() : f_(fmemopen(text_, sizeof text_, "w")) { check(f_ != nullptr); }
  std::FILE* start() {
    std::rewind(f_);
    return f_;
  }
  std::string text() {
    std::fflush(f_);
    return std::string(text_, static_cast<std::size_t>(std::ftell(f_)));
  }

 private:
  char text_[8192];  // far more than a file's few messages
  std::FILE* f_;
};

reading read(const random_access_file& in, const component_tables& tables) {
  static capture out, err;
  reading r;
  read_result_file(in, "fuzz.rst", tables, &r.entry, &r.game_day, &r.event_date, out.start(),
                   err.start());
  r.out = out.text();
  r.err = err.text();
  return r;
}

bool same(const reading& a, const reading& b) {
  const score &x = a.entry, &y = b.entry;
  return x.ship_score == y.ship_score && x.planet_score == y.planet_score &&
         x.starbase_score == y.starbase_score && x.no_starbases == y.no_starbases &&
         x.no_planets == y.no_planets && x.no_capital_ships == y.no_capital_ships &&
         x.no_freighters == y.no_freighters && a.game_day == b.game_day &&
         a.event_date == b.event_date && a.out == b.out && a.err == b.err;
}

// One in-memory file for the whole run, refilled with each input.
int input_descriptor(const std::uint8_t* data, std::size_t size) {
  static const int fd = memfd_create("fuzz.rst", MFD_CLOEXEC);
  check(fd >= 0 && ftruncate(fd, 0) == 0);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
    check(n > 0);
    done += static_cast<std::size_t>(n);
  }
  return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const component_tables tables = gamegen::as_tables(gamegen::generate_reference_files(1));
  const int fd = input_descriptor(data, size);
  const std::unique_ptr<random_access_file> opened = open_descriptor(dup(fd));
  check(opened != nullptr && opened->size() == static_cast<std::int64_t>(size));
  const reading r = read(*opened, tables);
  const descriptor_file pread_only(dup(fd), static_cast<std::int64_t>(size));
  check(same(r, read(pread_only, tables)));
  const score& entry = r.entry;

  check(entry.no_capital_ships >= 0 && entry.no_freighters >= 0);
  check(entry.no_planets >= 0 && entry.no_starbases >= 0);
  check(entry.no_capital_ships + entry.no_freighters ==
        whole_records(data, size, kShipsSection, kShipSize));
  check(entry.no_planets <= whole_records(data, size, kPlanetsSection, kPlanetSize));
  check(entry.no_starbases == whole_records(data, size, kStarbasesSection, kStarbaseSize));
  check(entry.minefield_score == 0 && entry.total_score == 0);
  return 0;
}
