#include "driver/parallel_pass.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <tuple>
#include <type_traits>
#include <vector>

#include "driver/in_order.h"
#include "driver/watched_file.h"
#include "system/platform.h"
#include "system/x87_precision.h"
#include "valuation/planet.h"
#include "valuation/section_pieces.h"
#include "valuation/ship.h"
#include "valuation/starbase.h"

namespace plexrank {

namespace {

// One valued section of a file, as its pieces come in.
template <typename Kind>
struct section_work {
  using kind = Kind;
  section sec;
  std::optional<section_total<Kind>> total;
  std::int32_t pieces = 0;
  // Guarded by the player's lock: pieces valued, and those due for the
  // total in file order.
  in_order<std::unique_ptr<piece<Kind>>> valued;
  std::vector<std::unique_ptr<piece<Kind>>> due;
  bool adding = false;  // a thread is adding the due pieces to the total
};

using sections = std::tuple<section_work<ship_section>, section_work<planet_section>,
                            section_work<starbase_section>>;

struct player_work {
  bool opened = false;
  read_watch watch;                        // whether a read of the file failed
  std::unique_ptr<random_access_file> in;  // held until its last piece is valued
  result_file file;
  file_report report;
  score_fields fields;  // the day and the date, taken in player order
  std::mutex m;         // guards `sections`' totals and `pieces_left`
  sections work;
  std::int32_t pieces_left = 0;
};

struct task {
  std::size_t player;
  std::size_t kind;  // the index into `sections`
  std::int32_t piece;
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
// an opening refused for want of handles knows when to try again.
class open_files {
 public:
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
  bool wait_for_a_close(std::uint64_t before) {
    std::unique_lock lock(m_);
    if (closed_ != before) return true;  // one closed since the try
    if (open_ == 0) return false;
    cv_.wait(lock, [&] { return closed_ != before; });
    return true;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  int open_ = 0;
  std::uint64_t closed_ = 0;
};

template <typename Kind>
constexpr std::size_t kind_index() {
  if constexpr (std::is_same_v<Kind, ship_section>) return 0;
  if constexpr (std::is_same_v<Kind, planet_section>) return 1;
  return 2;
}

template <typename Kind>
void open_counted(player_work& p, section_work<Kind>& w) {
  w.sec = open_section(&p.file, Kind::kSection, Kind::kRecordSize);
  w.total.emplace(w.sec);
  w.pieces = no_pieces<Kind>(w.sec);
  w.valued = in_order<std::unique_ptr<piece<Kind>>>(static_cast<std::size_t>(w.pieces));
}

class pass_state {
 public:
  explicit pass_state(const component_tables& tables) : tables_(tables) {}

  // Reads the counts of the file's valued sections and queues their
  // pieces. A file with pieces to value counts as open until the last one
  // is valued; false when it has none.
  bool start(std::size_t x) {
    player_work& p = players_[x];
    std::apply([&](auto&... w) { (open_counted(p, w), ...); }, p.work);
    p.pieces_left = std::apply([](const auto&... w) { return (w.pieces + ...); }, p.work);
    if (p.pieces_left == 0) return false;
    files_.opened();
    std::vector<task> tasks;
    std::apply([&](const auto&... w) { (add_tasks(x, w, &tasks), ...); }, p.work);
    queue_.push(tasks);
    return true;
  }

  // Runs queued pieces until the queue is closed and empty.
  void work() {
    piece_buffer buffer;
    while (const std::optional<task> t = queue_.next(true)) run(*t, &buffer);
  }

  void close_queue() { queue_.close(); }

  // Opens a player's file. While handles run out, the calling thread
  // values queued pieces, which closes files, or else waits for another
  // thread to close one; it gives up only when no file of the pass is open.
  std::unique_ptr<random_access_file> open(file_system& fs, const game_dir& dir,
                                           const std::string& name) {
    piece_buffer buffer;
    for (;;) {
      const std::uint64_t closed_before = files_.closed_so_far();
      opened_file in = fs.open_input(dir, name);
      if (in.status != open_status::no_handles) return std::move(in.file);
      if (const std::optional<task> t = queue_.next(false)) {
        run(*t, &buffer);
      } else if (!files_.wait_for_a_close(closed_before)) {
        return nullptr;
      }
    }
  }

  player_work& operator[](std::size_t x) { return players_[x]; }

 private:
  template <typename Kind>
  static void add_tasks(std::size_t x, const section_work<Kind>& w, std::vector<task>* tasks) {
    for (std::int32_t i = 0; i < w.pieces; ++i) tasks->push_back({x, kind_index<Kind>(), i});
  }

  void run(const task& t, piece_buffer* buffer) {
    player_work& p = players_[t.player];
    switch (t.kind) {
      case 0: value<0>(p, t.piece, buffer); break;
      case 1: value<1>(p, t.piece, buffer); break;
      case 2: value<2>(p, t.piece, buffer); break;
    }
  }

  template <std::size_t K>
  void value(player_work& p, std::int32_t i, piece_buffer* buffer) {
    auto& w = std::get<K>(p.work);
    using Kind = typename std::remove_reference_t<decltype(w)>::kind;
    auto valued = std::make_unique_for_overwrite<piece<Kind>>();
    value_piece(*p.in, w.sec, i, tables_, buffer, valued.get());
    bool last = false, add = false;
    {
      const std::lock_guard lock(p.m);
      w.valued.arrive(
          static_cast<std::size_t>(i), std::move(valued),
          [&](std::unique_ptr<piece<Kind>>& next) { w.due.push_back(std::move(next)); });
      last = --p.pieces_left == 0;
      add = !w.adding && !w.due.empty();
      w.adding = w.adding || add;
    }
    if (add) add_due(p, w);
    if (last) {
      p.in.reset();  // every read of this file is done
      files_.closed();
    }
  }

  // One thread at a time adds the due pieces to the total, outside the
  // lock, so that no thread waits on another's additions: the others leave
  // their pieces and go on valuing.
  template <typename Kind>
  static void add_due(player_work& p, section_work<Kind>& w) {
    for (;;) {
      std::vector<std::unique_ptr<piece<Kind>>> batch;
      {
        const std::lock_guard lock(p.m);
        batch.swap(w.due);
        if (batch.empty()) {
          w.adding = false;
          return;
        }
      }
      for (const auto& next : batch) w.total->add(*next);
    }
  }

  const component_tables& tables_;
  std::array<player_work, kPlayers> players_;
  task_queue queue_;
  open_files files_;
};

// Opens player x's file and reads what the calling thread reads of it:
// its section table and score section; then queues its pieces.
void open_player(file_system& fs, const game_dir& dir, std::size_t x, pass_state* state) {
  player_work& p = (*state)[x];
  std::unique_ptr<random_access_file> in = state->open(fs, dir, result_file_name(x));
  if (!in) return;
  p.opened = true;
  p.in = std::make_unique<watched_file>(std::move(in), &p.watch);
  p.file = open_result_file(*p.in);
  p.report.file_size = p.file.size;
  p.report.header_cut = !read_header(&p.file);
  p.report.score = read_score(&p.file, &p.fields);
  if (!state->start(x)) p.in.reset();  // nothing more to read
}

// Takes player x's totals, day and date and prints the file's messages; a
// file that failed while it was read gives nothing.
void finish_player(const game_dir& dir, std::size_t x, pass_state* state, pass_result* pass,
                   std::FILE* out, std::FILE* err) {
  player_work& p = (*state)[x];
  const std::string name = dir.path_of(result_file_name(x));
  if (!p.opened) {
    print_not_opened(name, out);
    return;
  }
  if (p.watch.failed) {
    print_not_read(name, p.watch.error, out, err);
    return;
  }
  pass->read[x] = true;
  take_score(x, p.fields, pass);
  score& entry = pass->player[x];
  p.report.ships = std::get<0>(p.work).total->finish(&entry);
  p.report.planets = std::get<1>(p.work).total->finish(&entry);
  p.report.starbases = std::get<2>(p.work).total->finish(&entry);
  print_report(name, p.report, out, err);
}

// The threads that value pieces beside the calling one, started at once or
// only when the game turns out large enough to gain from them. One that
// runs out of memory ends, and the pass throws it on once all are joined;
// a pass that throws closes the queue, so that none waits on it forever.
class workers {
 public:
  explicit workers(pass_state* state) : state_(state) {}
  workers(const workers&) = delete;
  workers& operator=(const workers&) = delete;
  ~workers() { state_->close_queue(); }

  // Starts them so that `jobs` threads work in all; once.
  void start(unsigned jobs) {
    if (started_) return;
    started_ = true;
    for (unsigned j = 1; j < jobs; ++j) {
      try {
        threads_.emplace_back([this] {
          set_extended_precision();  // whatever the system starts a thread with
          try {
            state_->work();
          } catch (const std::bad_alloc&) {
            out_of_memory_ = true;
          }
        });
      } catch (const std::system_error&) {
        break;  // the system has no thread to give: fewer do the work
      }
    }
  }
  // Throws std::bad_alloc when a thread ran out of memory.
  void join() {
    threads_.clear();
    if (out_of_memory_) throw std::bad_alloc();
  }

 private:
  pass_state* state_;
  bool started_ = false;
  std::atomic<bool> out_of_memory_{false};
  std::vector<std::jthread> threads_;
};

// The pass on `jobs` threads, or, with `lazily`, on the calling thread
// until the files opened so far hold kParallelGameBytes: the sizes come
// from the files as they open, so the directory is never listed for them.
pass_result pass_on_threads(file_system& fs, const game_dir& dir, const component_tables& tables,
                            unsigned jobs, bool lazily, std::FILE* out, std::FILE* err) {
  pass_result pass;
  pass_state state(tables);
  workers pool(&state);
  if (!lazily) pool.start(jobs);
  std::int64_t bytes = 0;
  for (std::size_t x = 0; x < kPlayers; ++x) {
    open_player(fs, dir, x, &state);
    bytes += state[x].file.size;
    if (bytes >= kParallelGameBytes) pool.start(jobs);
  }
  state.close_queue();
  state.work();
  pool.join();
  for (std::size_t x = 0; x < kPlayers; ++x) finish_player(dir, x, &state, &pass, out, err);
  return pass;
}

}  // namespace

pass_result read_game(file_system& fs, const game_dir& dir, const component_tables& tables,
                      unsigned jobs, std::FILE* out, std::FILE* err) {
  if (jobs == 0) {
    const unsigned cores = available_cores();
    if (cores == 1) return process(fs, dir, tables, out, err);
    return pass_on_threads(fs, dir, tables, cores + 1, true, out, err);
  }
  return jobs > 1 ? process_in_parallel(fs, dir, tables, jobs, out, err)
                  : process(fs, dir, tables, out, err);
}

pass_result process_in_parallel(file_system& fs, const game_dir& dir,
                                const component_tables& tables, unsigned jobs, std::FILE* out,
                                std::FILE* err) {
  return pass_on_threads(fs, dir, tables, jobs, false, out, err);
}

}  // namespace plexrank
