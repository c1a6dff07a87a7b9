// A file whose reads are watched for failure, so that the pass can tell a
// result file that could not be read (a failing disk, a dropped share)
// from a damaged one: the first failure is kept with the system's words
// for it. It serves the file it wraps unchanged, and may be read from
// several threads at once as that file may.
#ifndef PLEXRANK_DRIVER_WATCHED_FILE_H_
#define PLEXRANK_DRIVER_WATCHED_FILE_H_

#include <atomic>
#include <memory>
#include <string>

#include "gamedata/random_access_file.h"

namespace plexrank {

// What the watch saw; it may outlive the file. `reason` is written once,
// by the read that failed first, and is to be read only once every read
// of the file has returned.
struct read_watch {
  std::atomic<bool> failed{false};
  std::string reason;  // the first failure's, empty when the system gave none
};

class watched_file final : public random_access_file {
 public:
  watched_file(std::unique_ptr<random_access_file> in, read_watch* watch)
      : in_(std::move(in)), watch_(watch) {}

  std::int64_t size() const override { return in_->size(); }
  read_result read_at(std::int64_t offset, std::span<std::uint8_t> out) const override {
    read_result got = in_->read_at(offset, out);
    if (got.status == read_status::failed && !watch_->failed.exchange(true)) {
      watch_->reason = got.reason;
    }
    return got;
  }

 private:
  std::unique_ptr<random_access_file> in_;
  read_watch* watch_;
};

}  // namespace plexrank

#endif  // PLEXRANK_DRIVER_WATCHED_FILE_H_
