// The served game (served_game.h): its files' bytes, grown as the input
// says, and the file system that serves them to a run with the failures the
// input chose, counting the input files open and failing the thread starts.
#include "served_game.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

#include "driver/player_file.h"
#include "system/errno_text.h"
#include "whole_run.h"

namespace whole_run {

using namespace plexrank;

// Answers a run's file requests from memory instead of a disk. An input name is matched against
// kNames, a handle is taken, and a served_file then builds each read through fill until its
// destructor gives the handle back. Outputs take another path: output_index turns a name into the
// slot where the chosen failure is looked up and the written text is kept. Open files refer to
// the_game directly, so it has to be set up before a run and its input files left unchanged while
// one is open. Handle counting is guarded by a mutex and thread-start failures by an atomic, since
// a run may use several threads.
game the_game;
std::size_t handles_open = 0;
std::atomic<unsigned> thread_starts_to_fail{0};

namespace {

constexpr std::string_view kCwd = "/game";
constexpr std::string_view kResults = "/game/g/";

// Same order as the_game.file, references first and then results, so that an index found here also
// picks the file's bytes.
const std::array<std::string, kInputs> kNames = [] {
  std::array<std::string, kInputs> names;
  for (std::size_t i = 0; i < kInputs; ++i) {
    names[i] = i < kReferences ? kReferenceFiles[i].name : result_file_name(i - kReferences);
  }
  return names;
}();

// Copies the n bytes of f from `at` on (all within its size) to `out`: the
// grown ones by whole periods, then from what was already copied, in
// runs that double, as the grown bytes repeat with the period.
void fill(const game_file& f, std::size_t at, std::uint8_t* out, std::size_t n) {
  // A read may straddle the end of the stored bytes: with 10 stored, at = 8 and n = 5 copies 2
  // directly and leaves 3 to be grown.
  const std::size_t direct = at < f.stored.size() ? std::min(n, f.stored.size() - at) : 0;
  if (direct > 0) std::memcpy(out, f.stored.data() + at, direct);
  if (direct == n) return;
  out += direct;
  n -= direct;
  at += direct;
  // Without stored bytes there is no period to repeat, and the remainder below would have nothing
  // to point into; such a file grows as zeros.
  if (f.stored.empty()) {
    std::memset(out, 0, n);
    return;
  }
  // Needs a period from 1 to the stored size. With 10 stored bytes, period 3 and at = 11, phase is
  // 1: the first pass copies 2 bytes, the second starts at phase 0 and copies up to 3.
  const std::uint8_t* tail = f.stored.data() + f.stored.size() - f.period;
  std::size_t filled = 0;
  for (std::size_t phase = (at - f.stored.size()) % f.period; filled < n && filled < f.period;
       phase = 0) {
    const std::size_t k = std::min(n - filled, f.period - phase);
    std::memcpy(out + filled, tail + phase, k);
    filled += k;
  }
  while (filled < n) {
    // The distance back is a whole number of periods, which keeps the phase: with 5 bytes filled
    // and period 3 it is 3, then 6 once 8 are filled. As k never exceeds run, source and
    // destination do not overlap, as memcpy requires.
    const std::size_t run = filled / f.period * f.period;
    const std::size_t k = std::min(run, n - filled);
    std::memcpy(out + filled, out + filled - run, k);
    filled += k;
  }
}

// All the bytes of f.
std::string text(const game_file& f) {
  std::string t(f.size, '\0');
  if (f.size > 0) fill(f, 0, reinterpret_cast<std::uint8_t*>(t.data()), f.size);
  return t;
}

std::mutex handles_mutex;

// Test and increment share one lock, so that two threads cannot both take the last handle. Each
// success must be matched by one give_back_handle, which served_file's destructor calls.
bool take_handle() {
  const std::lock_guard lock(handles_mutex);
  if (the_game.handle_limit && handles_open >= *the_game.handle_limit) return false;
  ++handles_open;
  return true;
}

void give_back_handle() {
  const std::lock_guard lock(handles_mutex);
  --handles_open;
}

// An open input file: its bytes as game_file serves them, a handle held
// while it is open.
class served_file final : public random_access_file {
 public:
  // Construct only after take_handle has succeeded, since the destructor gives a handle back
  // unconditionally.
  explicit served_file(const game_file& f) : f_(f) {}
  ~served_file() override { give_back_handle(); }
  served_file(const served_file&) = delete;
  served_file& operator=(const served_file&) = delete;

  // May differ from what read_at delivers: claimed_extra changes only the reported size, while
  // reads still end at the real one.
  std::int64_t size() const override {
    return static_cast<std::int64_t>(f_.size) + f_.claimed_extra;
  }
  read_result read_at(std::int64_t offset, std::span<std::uint8_t> out) const override {
    if (offset < 0) return {read_status::failed, 0, errno_text(EINVAL)};
    // Judged by the length asked, not by what the file could deliver. With bad_from 100, a read of
    // 10 bytes at 90 succeeds and one of 11 fails whole, delivering nothing.
    if (f_.bad_from && !out.empty() &&
        offset + static_cast<std::int64_t>(out.size()) > *f_.bad_from) {
      return {read_status::failed, 0, f_.error != 0 ? errno_text(f_.error) : ""};
    }
    const auto size = static_cast<std::int64_t>(f_.size);
    if (offset >= size) return {read_status::ok, 0};
    const auto at = static_cast<std::size_t>(offset);
    const std::size_t n = std::min(out.size(), f_.size - at);
    if (n > 0) fill(f_, at, out.data(), n);
    return {read_status::ok, n};
  }

 private:
  const game_file& f_;
};

std::string reason(int error, const char* otherwise) {
  return error != 0 ? errno_text(error) : otherwise;
}

std::optional<std::size_t> output_index(const game_dir& dir, std::string_view name) {
  check(dir.prefix() == kResults);
  const auto at = std::find(kOutputs.begin(), kOutputs.end(), name);
  check(at != kOutputs.end());
  return static_cast<std::size_t>(at - kOutputs.begin());
}

// Thread starts fail while the harness says so; the thread count is the
// system's.
class failing_thread_starts final : public system_calls_wrapper {
 public:
  std::unique_ptr<started_thread> start_thread(std::function<void()> work) override {
    // A failed exchange reloads n, so the loop tries again or stops at 0. A plain decrement could
    // pass 0 and wrap when several threads start at once.
    for (unsigned n = thread_starts_to_fail.load(); n > 0;) {
      if (thread_starts_to_fail.compare_exchange_weak(n, n - 1)) return nullptr;
    }
    return system_calls_wrapper::start_thread(std::move(work));
  }
};
failing_thread_starts the_calls;

class game_file_system final : public file_system {
 public:
  game_file_system() : file_system(the_calls) {}
  std::string current_directory() override { return std::string(kCwd); }
  game_dir open_game_dir(std::string_view, const std::string&) override {
    return game_dir(std::string(kResults), nullptr);
  }
  opened_file open_input(const game_dir& dir, std::string_view name) override {
    const bool in_game = dir.prefix() == kResults;
    check(in_game || dir.prefix().empty());
    // The directory decides which part of kNames is searched, so a result file's name is not found
    // in the current directory, nor a reference file's in the game directory.
    for (std::size_t i = in_game ? kReferences : 0; i < (in_game ? kInputs : kReferences); ++i) {
      if (name != kNames[i]) continue;
      const game_file& f = the_game.file[i];
      if (!f.present) return {};
      // never_opens is tested first, so such a file uses up no handle.
      if (f.never_opens || !take_handle()) {
        return {nullptr, open_status::no_handles, errno_text(EMFILE)};
      }
      return {std::make_unique<served_file>(f), open_status::ok};
    }
    return {};
  }
  whole_file_result read_file(const game_dir& dir, std::string_view name, read_limit limit,
                              std::string* contents) override {
    // An input that did not open is looked at for the reason: nothing is there.
    if (dir.prefix() != kResults ||
        std::find(kOutputs.begin(), kOutputs.end(), name) == kOutputs.end())
      return {whole_file_status::missing, errno_text(ENOENT)};
    const std::size_t o = *output_index(dir, name);
    check(o == kHistory || o == kPage);
    if (the_game.failure[o] == output_failure::read) {
      return {whole_file_status::cannot_read,
              reason(the_game.failure_error[o], "not a regular file")};
    }
    // Comes from the state before the run; what replace_file stores goes to written, so it is not
    // seen here.
    const game_file& f = the_game.file[o == kHistory ? kHistoryFile : kPageFile];
    if (!f.present) return {whole_file_status::missing, errno_text(ENOENT)};
    *contents = text(f);
    return read_within(limit, contents);
  }
  write_result replace_file(const game_dir& dir, std::string_view name, std::string_view contents,
                            durability) override {
    const std::size_t o = *output_index(dir, name);
    switch (the_game.failure[o]) {
      case output_failure::create:
        return {write_status::cannot_create, reason(the_game.failure_error[o], "Is a directory")};
      case output_failure::write:
        return {write_status::cannot_write,
                reason(the_game.failure_error[o], "the file was not written in full")};
      // Read and lock failures do not stop a write, so they are handled like none.
      default: break;
    }
    the_game.written[o].assign(contents);
    the_game.wrote[o] = true;
    return {};
  }
  lock_result lock_file(const game_dir& dir, std::string_view name, lock_use use) override {
    check(*output_index(dir, name) == kHistory);
    if (the_game.failure[kHistory] == output_failure::lock) {
      return {lock_status::failed, nullptr, errno_text(the_game.failure_error[kHistory])};
    }
    // Only a reader is told there is nothing to lock; any other use gets the lock even when no
    // history exists yet.
    if (!the_game.file[kHistoryFile].present && use == lock_use::read)
      return {lock_status::nothing, nullptr, {}};
    return {lock_status::locked, std::make_unique<held_lock>(), {}};
  }
};

game_file_system the_game_file_system;

}  // namespace

file_system& the_file_system = the_game_file_system;

}  // namespace whole_run
