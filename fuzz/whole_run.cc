#include "whole_run.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "driver/player_file.h"
#include "driver/run.h"
#include "gamedata/reference_files.h"
#include "leb128.h"
#include "report/history.h"
#include "report/standings_page.h"
#include "report/text.h"
#include "system/errno_text.h"
#include "valuation/score.h"

namespace whole_run {

using namespace plexrank;

void check(bool ok) {
  if (!ok) std::abort();
}

namespace {

// The input files: the reference files, then the result files.
constexpr std::size_t kReferences = kReferenceFiles.size();
constexpr std::size_t kInputs = kReferences + kPlayers;
constexpr std::size_t kFiles = kInputs + 2;
constexpr std::size_t kHistoryFile = kInputs, kPageFile = kInputs + 1;
constexpr std::string_view kCwd = "/game";
constexpr std::string_view kResults = "/game/g/";

const std::array<std::string, kInputs> kNames = [] {
  std::array<std::string, kInputs> names;
  for (std::size_t i = 0; i < kInputs; ++i) {
    names[i] = i < kReferences ? kReferenceFiles[i].name : result_file_name(i - kReferences);
  }
  return names;
}();
constexpr std::array<std::string_view, 4> kOutputs = {"plexrank.blt", "plexrank.json",
                                                      "plexrank-history.csv", "plexrank.html"};
constexpr std::size_t kBulletin = 0, kJson = 1, kHistory = 2, kPage = 3;
constexpr std::array<int, 5> kErrors = {EIO, ENOSPC, EACCES, ESTALE, 0};

// One file of the game: its bytes in the input, grown as the input says,
// and the failures chosen for it.
struct game_file {
  bool present = false;
  std::span<const std::uint8_t> stored;
  std::size_t size = 0;    // the bytes it delivers
  std::size_t period = 1;  // how far back a grown byte repeats
  std::int64_t claimed_extra = 0;
  std::optional<std::int64_t> bad_from;  // reads reaching this byte fail
  bool never_opens = false;
  int error = 0;

  // Copies its n bytes from `at` on (all within its size) to `out`: the
  // grown ones by whole periods, then from what was already copied, in
  // runs that double, as the grown bytes repeat with the period.
  void fill(std::size_t at, std::uint8_t* out, std::size_t n) const {
    const std::size_t direct = at < stored.size() ? std::min(n, stored.size() - at) : 0;
    if (direct > 0) std::memcpy(out, stored.data() + at, direct);
    if (direct == n) return;
    out += direct;
    n -= direct;
    at += direct;
    if (stored.empty()) {
      std::memset(out, 0, n);
      return;
    }
    const std::uint8_t* tail = stored.data() + stored.size() - period;
    std::size_t filled = 0;
    for (std::size_t phase = (at - stored.size()) % period; filled < n && filled < period;
         phase = 0) {
      const std::size_t k = std::min(n - filled, period - phase);
      std::memcpy(out + filled, tail + phase, k);
      filled += k;
    }
    while (filled < n) {
      const std::size_t run = filled / period * period;
      const std::size_t k = std::min(run, n - filled);
      std::memcpy(out + filled, out + filled - run, k);
      filled += k;
    }
  }
  std::string text() const {
    std::string t(size, '\0');
    if (size > 0) fill(0, reinterpret_cast<std::uint8_t*>(t.data()), size);
    return t;
  }
};

enum class output_failure { none, read, create, write, lock };

// The game of the current input and what the run wrote.
struct game {
  std::array<game_file, kFiles> file;
  std::array<output_failure, kOutputs.size()> failure{};
  std::array<int, kOutputs.size()> failure_error{};
  std::optional<std::size_t> handle_limit;
  std::array<std::string, kOutputs.size()> written;
  std::array<bool, kOutputs.size()> wrote{};
};

game the_game;

// Input files open at once, against the input's limit.
std::mutex handles_mutex;
std::size_t handles_open = 0;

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
  explicit served_file(const game_file& f) : f_(f) {}
  ~served_file() override { give_back_handle(); }
  served_file(const served_file&) = delete;
  served_file& operator=(const served_file&) = delete;

  std::int64_t size() const override {
    return static_cast<std::int64_t>(f_.size) + f_.claimed_extra;
  }
  read_result read_at(std::int64_t offset, std::span<std::uint8_t> out) const override {
    if (offset < 0) return {read_status::failed, 0, errno_text(EINVAL)};
    if (f_.bad_from && !out.empty() &&
        offset + static_cast<std::int64_t>(out.size()) > *f_.bad_from) {
      return {read_status::failed, 0, f_.error != 0 ? errno_text(f_.error) : ""};
    }
    const auto size = static_cast<std::int64_t>(f_.size);
    if (offset >= size) return {read_status::ok, 0};
    const auto at = static_cast<std::size_t>(offset);
    const std::size_t n = std::min(out.size(), f_.size - at);
    if (n > 0) f_.fill(at, out.data(), n);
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
std::atomic<unsigned> thread_starts_to_fail{0};
class failing_thread_starts final : public system_calls_wrapper {
 public:
  std::unique_ptr<started_thread> start_thread(std::function<void()> work) override {
    for (unsigned n = thread_starts_to_fail.load(); n > 0;) {
      if (thread_starts_to_fail.compare_exchange_weak(n, n - 1)) return nullptr;
    }
    return system_calls_wrapper::start_thread(std::move(work));
  }
};
failing_thread_starts the_calls;

// Reference files open in the current directory, result files in the game
// directory; the outputs stand beside the bulletin.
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
    for (std::size_t i = in_game ? kReferences : 0; i < (in_game ? kInputs : kReferences); ++i) {
      if (name != kNames[i]) continue;
      const game_file& f = the_game.file[i];
      if (!f.present) return {};
      if (f.never_opens || !take_handle()) return {nullptr, open_status::no_handles};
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
    const game_file& f = the_game.file[o == kHistory ? kHistoryFile : kPageFile];
    if (!f.present) return {whole_file_status::missing, errno_text(ENOENT)};
    *contents = f.text();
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
    if (!the_game.file[kHistoryFile].present && use == lock_use::read)
      return {lock_status::nothing, nullptr, {}};
    return {lock_status::locked, std::make_unique<held_lock>(), {}};
  }
};

game_file_system the_file_system;

// Captures what a run prints, in a buffer kept for the whole fuzzing run.
class capture {
 public:
  capture() : f_(fmemopen(text_.data(), text_.size(), "w")) { check(f_ != nullptr); }
  std::FILE* start() {
    std::rewind(f_);
    return f_;
  }
  // What was printed since start(); it must have fitted in the buffer.
  std::string_view text() {
    std::fflush(f_);
    const long n = std::ftell(f_);
    check(n >= 0 && static_cast<std::size_t>(n) + 1 < text_.size());
    return {text_.data(), static_cast<std::size_t>(n)};
  }

 private:
  std::array<char, 1 << 20> text_{};  // far more than eleven files' messages
  std::FILE* f_;
};

capture out_capture, err_capture;

bool allowed_line(std::string_view line) {
  return line.empty() || line == "Plexrank v1.2" || line == "error" ||
         line.starts_with("ERROR: Cannot open the result file /game/g/player") ||
         line.starts_with("ERROR: can't open the ") ||
         line == "ERROR: Cannot create the file /game/g/plexrank.blt" ||
         line == "ERROR: Cannot write the file /game/g/plexrank.blt";
}

// Calls f on each line of `text`, which must end with a line end.
template <typename F>
void for_each_line(std::string_view text, F f) {
  check(text.empty() || text.ends_with('\n'));
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    f(text.substr(start, end - start));
  }
}

// Reads the input's numbers and bytes in order.
class reader {
 public:
  reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool ok() const { return ok_; }
  std::uint8_t byte() {
    if (at_ == size_) {
      ok_ = false;
      return 0;
    }
    return data_[at_++];
  }
  std::uint64_t number() { return leb128::read(this); }
  std::span<const std::uint8_t> bytes(std::uint64_t n) {
    const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(n, size_ - at_));
    const std::span<const std::uint8_t> b(data_ + at_, take);
    at_ += take;
    return b;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_, at_ = 0;
  bool ok_ = true;
};

void read_failures(reader* r, input* in) {
  const std::uint64_t handles = r->number();
  if (handles != 0)
    the_game.handle_limit = static_cast<std::size_t>(std::min<std::uint64_t>(handles - 1, 64));
  in->failed_thread_starts = static_cast<unsigned>(std::min<std::uint64_t>(r->number(), 64));
  const std::uint64_t count = std::min<std::uint64_t>(r->number(), 16);
  for (std::uint64_t k = 0; k < count; ++k) {
    const std::uint8_t target = r->byte();
    const std::uint8_t kind = r->byte();
    const std::int64_t v =
        static_cast<std::int64_t>(std::min<std::uint64_t>(r->number(), kMaxGame));
    const int error = kErrors[r->byte() % kErrors.size()];
    game_file& f = the_game.file[target % kInputs];
    const std::size_t o = target % kOutputs.size();
    switch (kind) {
      case 0: f.bad_from = v, f.error = error; break;
      case 1: f.claimed_extra = v; break;
      case 2: f.never_opens = true; break;
      case 3:
      case 4:
      case 5:
      case 6:
        the_game.failure[o] = static_cast<output_failure>(kind - 2);
        the_game.failure_error[o] = error;
        break;
      default: break;
    }
  }
}

}  // namespace

bool load(const std::uint8_t* data, std::size_t size, input* in) {
  reader r(data, size);
  in->flags = r.byte();
  in->breakdown = (in->flags & 2) != 0;
  in->json = (in->flags & 4) != 0;
  in->history = (in->flags & 8) != 0;
  in->html = (in->flags & 16) != 0;
  in->failures = (in->flags & 32) != 0;
  the_game = {};
  std::array<std::uint64_t, kFiles> stored{}, grown{}, period{};
  for (std::size_t i = 0; i < kFiles; ++i) {
    const std::uint64_t n = r.number();
    the_game.file[i].present = n != 0;
    stored[i] = n == 0 ? 0 : n - 1;
    if (n != 0 && (grown[i] = r.number()) != 0) period[i] = r.number();
  }
  if (in->failures) read_failures(&r, in);
  if (!r.ok()) return false;
  std::size_t game_bytes = 0;
  for (std::size_t i = 0; i < kFiles; ++i) {
    game_file& f = the_game.file[i];
    if (!f.present) {
      in->references = in->references && i >= kReferences;
      continue;
    }
    f.stored = r.bytes(stored[i]);
    const std::size_t room =
        std::min(i < kInputs ? kMaxFile : kMaxText, kMaxGame - std::min(kMaxGame, game_bytes));
    const std::size_t growth =
        f.stored.empty() ? 0 : static_cast<std::size_t>(std::min<std::uint64_t>(grown[i], room));
    f.size = f.stored.size() + growth;
    f.period = std::clamp<std::size_t>(
        static_cast<std::size_t>(std::min<std::uint64_t>(period[i], kMaxFile)), 1,
        std::max<std::size_t>(f.stored.size(), 1));
    game_bytes += f.size;
  }
  return true;
}

int run_game(const char* jobs, const input& in) {
  std::array<const char*, 8> argv{};
  std::size_t argc = 0;
  argv[argc++] = "plexrank";
  if (jobs != nullptr) argv[argc++] = jobs;
  if (in.breakdown) argv[argc++] = "--breakdown";
  if (in.json) argv[argc++] = "--json";
  if (in.history) argv[argc++] = "--history";
  if (in.html) argv[argc++] = "--html";
  argv[argc++] = "g";
  the_game.wrote = {};
  thread_starts_to_fail = in.failed_thread_starts;
  const int status = run(static_cast<int>(argc), argv.data(), out_capture.start(),
                         err_capture.start(), the_file_system);
  thread_starts_to_fail = 0;
  check(handles_open == 0);
  return status;
}

outcome kept(int status) {
  return {status, std::string(out_capture.text()), std::string(err_capture.text()),
          the_game.written, the_game.wrote};
}

void check_run(int status, const input& in) {
  check(status == kExitOk || status == kExitStopped);
  const bool only_bulletin = !in.failures && !in.json && !in.history && !in.html;
  // With the references, a run stops only where it read no result file, and then writes nothing.
  if (only_bulletin && in.references) {
    check(status == kExitOk || the_game.wrote == decltype(the_game.wrote){});
  }
  if (status == kExitOk) check(in.references && the_game.wrote[kBulletin]);
  if (!in.references) check(status == kExitStopped);
  check(in.references || the_game.wrote == decltype(the_game.wrote){});
  check(!the_game.wrote[kJson] || in.json);
  check(!the_game.wrote[kHistory] || in.history);
  check(!the_game.wrote[kPage] || in.html);

  if (the_game.wrote[kBulletin]) {
    // Twenty lines, each ended by CR LF, whatever the names and dates hold:
    // a byte of theirs that breaks a line (LF, VT, FF, CR) is written as a
    // space, so that none ends a row early or forges a line.
    std::string_view bulletin = the_game.written[kBulletin];
    std::size_t lines = 0;
    for (std::size_t end; (end = bulletin.find("\r\n")) != std::string_view::npos; ++lines) {
      const std::string_view line = bulletin.substr(0, end);
      check(std::none_of(line.begin(), line.end(), [](char c) { return c >= '\n' && c <= '\r'; }));
      bulletin.remove_prefix(end + 2);
    }
    check(lines == 20 && bulletin.empty());
  }
  if (the_game.wrote[kJson]) {
    check(first_invalid_utf8(the_game.written[kJson]) == std::string_view::npos);
  }
  if (the_game.wrote[kHistory]) {
    check(parse_history(the_game.written[kHistory]).fault == history_fault::none);
  }
  if (the_game.wrote[kPage]) check(is_standings_page(the_game.written[kPage]));
  for_each_line(out_capture.text(), [](std::string_view line) { check(allowed_line(line)); });
  for_each_line(err_capture.text(),
                [](std::string_view line) { check(line.starts_with("plexrank: ")); });
}

}  // namespace whole_run
