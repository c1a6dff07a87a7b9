#include "driver/threaded_pass.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "driver/player_file.h"
#include "driver/watched_file.h"
#include "system/system_calls.h"
#include "system/x87_precision.h"

namespace plexrank {

namespace {

struct player_work {
  bool opened = false;
  std::string why_not_opened;              // the system's reason, where it gave one
  read_watch watch;                        // whether a read of the file failed
  std::unique_ptr<random_access_file> in;  // held until its last piece is valued
  player_file file;
};

struct task {
  std::size_t player;
  std::int32_t piece;  // numbered across the file's valued sections
};

// The pieces waiting for a thread.
class task_queue {
 public:
  void push(const std::vector<task>& tasks) {
    {
      const std::lock_guard lock(m_);
      queue_.insert(queue_.end(), tasks.begin(), tasks.end());
    }
    cv_.notify_all();
  }

  // No task comes after this.
  void close() {
    {
      const std::lock_guard lock(m_);
      closed_ = true;
    }
    cv_.notify_all();
  }

  // The next task; with `wait`, waits for one until the queue is closed.
  std::optional<task> next(bool wait) {
    std::unique_lock lock(m_);
    if (wait) cv_.wait(lock, [&] { return !queue_.empty() || closed_; });
    if (queue_.empty()) return std::nullopt;
    const task t = queue_.front();
    queue_.pop_front();
    return t;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<task> queue_;
  bool closed_ = false;
};

// The pass's files that are open, and how many have closed so far, so that
// an opening refused for want of handles knows when to try again. A thread
// that ran out of memory leaves the files it was valuing open for good.
class open_files {
 public:
  void abandoned() {
    {
      const std::lock_guard lock(m_);
      abandoned_ = true;
    }
    cv_.notify_all();
  }
  void opened() {
    const std::lock_guard lock(m_);
    ++open_;
  }
  void closed() {
    {
      const std::lock_guard lock(m_);
      --open_;
      ++closed_;
    }
    cv_.notify_all();
  }
  std::uint64_t closed_so_far() {
    const std::lock_guard lock(m_);
    return closed_;
  }
  // After a refused opening at closed_so_far() == `before`: waits until a
  // file closes, or returns false at once when none is open to close.
  // Throws std::bad_alloc once files are abandoned, which may never close.
  bool wait_for_a_close(std::uint64_t before) {
    std::unique_lock lock(m_);
    if (closed_ != before) return true;  // one closed since the try
    if (open_ == 0) return false;
    cv_.wait(lock, [&] { return closed_ != before || abandoned_; });
    if (abandoned_) throw std::bad_alloc();
    return true;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  int open_ = 0;
  std::uint64_t closed_ = 0;
  bool abandoned_ = false;
};

// What the threads' piece buffers hold together, at most (each holds at
// least piece_buffer::kLeastBytes): many threads read their pieces in
// smaller parts, a few in one call each.
constexpr std::size_t kBuffersBytes = 4 * kPieceBytes;

class pass_state {
 public:
  pass_state(const component_tables& tables, unsigned threads)
      : tables_(tables), buffer_bytes_(kBuffersBytes / std::max(threads, 1u)) {}

  // Opens the sections of player x's file and queues their pieces. A file
  // with pieces to value counts as open until the last one is valued;
  // false when it has none.
  bool start(std::size_t x) {
    player_work& p = players_[x];
    p.file.open(*p.in);
    if (p.file.pieces() == 0) return false;
    files_.opened();
    std::vector<task> tasks;
    for (std::int32_t i = 0; i < p.file.pieces(); ++i) tasks.push_back({x, i});
    queue_.push(tasks);
    return true;
  }

  // Runs queued pieces until the queue is closed and empty.
  void work() {
    piece_buffer buffer(buffer_bytes_);
    while (const std::optional<task> t = queue_.next(true)) run(*t, &buffer);
  }

  // A thread beside the calling one ran out of memory.
  void abandon() { files_.abandoned(); }

  // Runs the pieces queued so far.
  void work_queued() {
    piece_buffer buffer(buffer_bytes_);
    while (const std::optional<task> t = queue_.next(false)) run(*t, &buffer);
  }

  void close_queue() { queue_.close(); }

  // Opens a player's file. While handles run out, the calling thread
  // values queued pieces, which closes files, or else waits for another
  // thread to close one; it gives up only when no file of the pass is open.
  // A file that does not open leaves the system's reason in `*why`.
  std::unique_ptr<random_access_file> open(file_system& fs, const game_dir& dir,
                                           const std::string& name, std::string* why) {
    std::optional<piece_buffer> buffer;
    for (;;) {
      const std::uint64_t closed_before = files_.closed_so_far();
      opened_file in = fs.open_input(dir, name);
      *why = std::move(in.reason);
      if (in.status != open_status::no_handles) return std::move(in.file);
      if (const std::optional<task> t = queue_.next(false)) {
        if (!buffer) buffer.emplace(buffer_bytes_);
        run(*t, &*buffer);
      } else if (!files_.wait_for_a_close(closed_before)) {
        return nullptr;
      }
    }
  }

  player_work& operator[](std::size_t x) { return players_[x]; }

 private:
  void run(const task& t, piece_buffer* buffer) {
    player_work& p = players_[t.player];
    if (p.file.value(t.piece, tables_, buffer)) {
      p.in.reset();  // every read of this file is done
      files_.closed();
    }
  }

  const component_tables& tables_;
  std::size_t buffer_bytes_;
  std::array<player_work, kPlayers> players_;
  task_queue queue_;
  open_files files_;
};

// Opens player x's file, reads what the calling thread reads of it and
// queues its pieces.
void open_player(file_system& fs, const game_dir& dir, std::size_t x, pass_state* state) {
  player_work& p = (*state)[x];
  std::unique_ptr<random_access_file> in =
      state->open(fs, dir, result_file_name(x), &p.why_not_opened);
  if (!in) return;
  p.opened = true;
  p.in = std::make_unique<watched_file>(std::move(in), &p.watch);
  if (!state->start(x)) p.in.reset();  // nothing more to read
}

// Takes player x's totals, day and date and prints the file's messages; a
// file that failed while it was read gives nothing, and one from which no
// section can be read is not read.
void finish_player(const game_dir& dir, std::size_t x, pass_state* state, pass_result* pass,
                   std::FILE* out, std::FILE* err) {
  const player_work& p = (*state)[x];
  const std::string name = dir.path_of(result_file_name(x));
  if (!p.opened) {
    print_not_opened(name, out);
    if (!p.why_not_opened.empty()) {
      std::fprintf(err, "plexrank: %s: %s\n", name.c_str(), p.why_not_opened.c_str());
    }
    return;
  }
  if (p.watch.failed) {
    print_not_read(name, p.watch.reason, out, err);
    return;
  }
  pass->opened[x] = true;
  const score_fields& fields = p.file.fields();
  pass->day_of[x] = fields.game_day;
  if (fields.game_day) pass->game_day = *fields.game_day;
  if (fields.event_date) pass->event_date = *fields.event_date;
  const file_report report = p.file.finish(&pass->player[x]);
  pass->read[x] = report.readable;
  print_report(name, report, out, err);
}

// The threads that value pieces beside the calling one, started at once or
// only when the game turns out large enough to gain from them. One that
// runs out of memory ends, and the pass throws it on once all are joined
// (an opening that waits for a handle, at once); a pass that throws closes
// the queue, so that none waits on it forever.
class workers {
 public:
  workers(system_calls& calls, pass_state* state) : calls_(calls), state_(state) {}
  workers(const workers&) = delete;
  workers& operator=(const workers&) = delete;
  ~workers() { state_->close_queue(); }

  // Starts them so that `threads` work in all; once. Where the system gives
  // fewer, fewer do the work.
  void start(unsigned threads) {
    if (started_) return;
    started_ = true;
    for (unsigned j = 1; j < threads; ++j) {
      std::unique_ptr<started_thread> thread = calls_.start_thread([this] {
        set_extended_precision();  // whatever the system starts a thread with
        try {
          state_->work();
        } catch (const std::bad_alloc&) {
          out_of_memory_ = true;
          state_->abandon();
        }
      });
      if (!thread) break;
      threads_.push_back(std::move(thread));
    }
  }
  // Started, with no thread beside the calling one.
  bool alone() const { return started_ && threads_.empty(); }
  // Throws std::bad_alloc when a thread ran out of memory.
  void join() {
    threads_.clear();
    if (out_of_memory_) throw std::bad_alloc();
  }

 private:
  system_calls& calls_;
  pass_state* state_;
  bool started_ = false;
  std::atomic<bool> out_of_memory_{false};
  std::vector<std::unique_ptr<started_thread>> threads_;
};

}  // namespace

pass_result read_game_on_threads(file_system& fs, const game_dir& dir,
                                 const component_tables& tables, unsigned threads,
                                 std::int64_t start_at_bytes, std::FILE* out, std::FILE* err) {
  pass_result pass;
  pass_state state(tables, threads);
  workers pool(fs.calls(), &state);
  if (start_at_bytes == 0 || threads == 1) pool.start(threads);
  std::int64_t bytes = 0;
  for (std::size_t x = 0; x < kPlayers; ++x) {
    open_player(fs, dir, x, &state);
    bytes += state[x].file.size();
    if (bytes >= start_at_bytes) pool.start(threads);
    if (pool.alone()) state.work_queued();
  }
  state.close_queue();
  state.work();
  pool.join();
  for (std::size_t x = 0; x < kPlayers; ++x) finish_player(dir, x, &state, &pass, out, err);
  return pass;
}

}  // namespace plexrank
