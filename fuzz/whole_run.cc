// The whole-run harness (whole_run.h): reads the fuzzer's input into the
// served game (served_game.h), runs the program on it with what it prints
// captured, and checks the run.
#include "whole_run.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <span>
#include <string_view>

#include "driver/run.h"
#include "leb128.h"
#include "report/history.h"
#include "report/standings_page.h"
#include "report/text.h"
#include "served_game.h"

namespace whole_run {

using namespace plexrank;

namespace {

// The error numbers a failure's error byte chooses from; 0 is none.
constexpr std::array<int, 5> kErrors = {EIO, ENOSPC, EACCES, ESTALE, 0};

// Reads the input's numbers and bytes in order.
class reader {
 public:
  reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool ok() const { return ok_; }
  std::uint8_t byte() {
    // Running out here clears ok_, which makes load() reject the input; bytes() just delivers
    // fewer, so an input cut within its files' contents still makes a game.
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
  // Stored as the limit plus one, 0 being no limit: 4 allows three files open at once, 1 allows
  // none.
  const std::uint64_t handles = r->number();
  if (handles != 0)
    the_game.handle_limit = static_cast<std::size_t>(std::min<std::uint64_t>(handles - 1, 64));
  in->failed_thread_starts = static_cast<unsigned>(std::min<std::uint64_t>(r->number(), 64));
  // Entries beyond sixteen are not skipped: their bytes are read as the start of the files'
  // contents.
  const std::uint64_t count = std::min<std::uint64_t>(r->number(), 16);
  for (std::uint64_t k = 0; k < count; ++k) {
    const std::uint8_t target = r->byte();
    const std::uint8_t kind = r->byte();
    const std::int64_t v =
        static_cast<std::int64_t>(std::min<std::uint64_t>(r->number(), kMaxGame));
    const int error = kErrors[r->byte() % kErrors.size()];
    // One target byte serves both tables: kinds 0 to 2 take it as an input file, kinds 3 to 6 as
    // an output. Target 1, kind 5, error 1 makes output 1, the JSON, fail as 5 - 2 = 3, a write,
    // with ENOSPC.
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

namespace {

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
    // The flush brings buffered output into text_ before the view is made. The length comes from
    // the stream's position because a longer earlier run may have left text behind it. The view
    // holds until the next start().
    std::fflush(f_);
    const long n = std::ftell(f_);
    check(n >= 0 && static_cast<std::size_t>(n) + 1 < text_.size());
    return {text_.data(), static_cast<std::size_t>(n)};
  }

 private:
  // Declared before f_, since members are initialized in this order and the stream is opened on
  // this array.
  std::array<char, 1 << 20> text_{};  // far more than eleven files' messages
  std::FILE* f_;
};

capture out_capture, err_capture;

// Messages that go on with a number or a file name are matched by their start, the bulletin's in
// full because its path is fixed.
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

}  // namespace

int run_game(const char* jobs, const input& in) {
  // At most seven are filled, so a null pointer follows the last argument, as in main's argv.
  std::array<const char*, 8> argv{};
  std::size_t argc = 0;
  argv[argc++] = "plexrank";
  if (jobs != nullptr) argv[argc++] = jobs;
  if (in.breakdown) argv[argc++] = "--breakdown";
  if (in.json) argv[argc++] = "--json";
  if (in.history) argv[argc++] = "--history";
  if (in.html) argv[argc++] = "--html";
  argv[argc++] = "g";
  // written isn't cleared, so after a second run over the same game only wrote tells which texts
  // are this run's.
  the_game.wrote = {};
  thread_starts_to_fail = in.failed_thread_starts;
  const int status = run(static_cast<int>(argc), argv.data(), out_capture.start(),
                         err_capture.start(), the_file_system);
  // The run may have tried fewer starts than were to fail; what is left must not hit threads
  // started outside it.
  thread_starts_to_fail = 0;
  // Every input file the run opened must be closed by now, on its failing paths too.
  check(handles_open == 0);
  return status;
}

// Copies, because the next run reuses the capture buffers and the_game.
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
