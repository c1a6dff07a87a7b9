#include "driver/parallel_pass.h"

#include <sched.h>

#include <array>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <tuple>
#include <type_traits>
#include <vector>

#include "driver/in_order.h"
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
  std::unique_ptr<random_access_file> in;  // held until its last piece is valued
  result_file file;
  file_report report;
  std::mutex m;  // guards `sections`' totals and `pieces_left`
  sections work;
  std::int32_t pieces_left = 0;
};

struct task {
  std::size_t player;
  std::size_t kind;  // the index into `sections`
  std::int32_t piece;
};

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
    {
      const std::lock_guard lock(files_m_);
      ++open_files_;
    }
    {
      const std::lock_guard lock(queue_m_);
      std::apply([&](const auto&... w) { (queue(x, w), ...); }, p.work);
    }
    queue_cv_.notify_all();
    return true;
  }

  // Runs queued pieces until the queue is closed and empty.
  void work() {
    piece_buffer buffer;
    while (const std::optional<task> t = next_task(true)) run(*t, &buffer);
  }

  void close_queue() {
    {
      const std::lock_guard lock(queue_m_);
      queue_closed_ = true;
    }
    queue_cv_.notify_all();
  }

  // Opens a player's file. While descriptors run out, the calling thread
  // values queued pieces, which closes files, or else waits for another
  // thread to close one; it gives up only when no file of the pass is open.
  std::unique_ptr<random_access_file> open(const input_opener& open_input, const game_dir& dir,
                                           const std::string& name) {
    piece_buffer buffer;
    for (;;) {
      const std::uint64_t closed_before = closed();
      errno = 0;
      std::unique_ptr<random_access_file> in = open_input(dir, name);
      if (in || (errno != EMFILE && errno != ENFILE)) return in;
      if (const std::optional<task> t = next_task(false)) {
        run(*t, &buffer);
        continue;
      }
      std::unique_lock lock(files_m_);
      // A file that closed since the try may have freed a descriptor.
      if (closed_ != closed_before) continue;
      if (open_files_ == 0) return nullptr;
      files_cv_.wait(lock, [&] { return closed_ != closed_before; });
    }
  }

  player_work& operator[](std::size_t x) { return players_[x]; }

 private:
  template <typename Kind>
  static void open_counted(player_work& p, section_work<Kind>& w) {
    w.sec = open_section(&p.file, Kind::kSection, Kind::kRecordSize);
    w.total.emplace(w.sec);
    w.pieces = no_pieces<Kind>(w.sec);
    w.valued = in_order<std::unique_ptr<piece<Kind>>>(static_cast<std::size_t>(w.pieces));
  }

  // With queue_m_ held.
  template <typename Kind>
  void queue(std::size_t x, const section_work<Kind>& w) {
    for (std::int32_t i = 0; i < w.pieces; ++i) queue_.push_back({x, kind_index<Kind>(), i});
  }

  template <typename Kind>
  static constexpr std::size_t kind_index() {
    if constexpr (std::is_same_v<Kind, ship_section>) return 0;
    if constexpr (std::is_same_v<Kind, planet_section>) return 1;
    return 2;
  }

  std::uint64_t closed() {
    const std::lock_guard lock(files_m_);
    return closed_;
  }

  // The next queued piece; with `wait`, waits for one until the queue is
  // closed.
  std::optional<task> next_task(bool wait) {
    std::unique_lock lock(queue_m_);
    if (wait) queue_cv_.wait(lock, [&] { return !queue_.empty() || queue_closed_; });
    if (queue_.empty()) return std::nullopt;
    const task t = queue_.front();
    queue_.pop_front();
    return t;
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
    // One thread at a time adds the due pieces to the total, outside the
    // lock, so that no thread waits on another's additions: the others
    // leave their pieces and go on valuing.
    while (add) {
      std::vector<std::unique_ptr<piece<Kind>>> batch;
      {
        const std::lock_guard lock(p.m);
        batch.swap(w.due);
        add = w.adding = !batch.empty();
      }
      for (const auto& next : batch) w.total->add(*next);
    }
    if (last) {
      p.in.reset();  // every read of this file is done
      {
        const std::lock_guard lock(files_m_);
        --open_files_;
        ++closed_;
      }
      files_cv_.notify_all();
    }
  }

  const component_tables& tables_;
  std::array<player_work, kPlayers> players_;

  std::mutex queue_m_;
  std::condition_variable queue_cv_;
  std::deque<task> queue_;
  bool queue_closed_ = false;

  std::mutex files_m_;
  std::condition_variable files_cv_;
  int open_files_ = 0;
  std::uint64_t closed_ = 0;  // files closed so far
};

}  // namespace

pass_result process_in_parallel(const input_opener& open_input, const game_dir& dir,
                                const component_tables& tables, unsigned jobs, std::FILE* out,
                                std::FILE* err) {
  pass_result pass;
  pass_state state(tables);
  std::vector<std::jthread> workers;
  for (unsigned j = 1; j < jobs; ++j) {
    try {
      workers.emplace_back([&state] { state.work(); });
    } catch (const std::system_error&) {
      break;  // the system has no thread to give: fewer do the work
    }
  }

  for (std::size_t x = 0; x < kPlayers; ++x) {
    player_work& p = state[x];
    const std::string base = "player" + std::to_string(x + 1) + ".rst";
    std::unique_ptr<random_access_file> in = state.open(open_input, dir, base);
    if (!in) continue;
    p.opened = true;
    pass.read[x] = true;
    p.file = open_result_file(*in);
    p.report.file_size = p.file.size;
    p.report.header_cut = !read_header(&p.file);
    p.report.score = read_score(&p.file, &pass.game_day, &pass.event_date);
    p.in = std::move(in);
    if (!state.start(x)) p.in.reset();  // nothing more to read
  }
  state.close_queue();
  state.work();
  workers.clear();  // joins them

  for (std::size_t x = 0; x < kPlayers; ++x) {
    player_work& p = state[x];
    const std::string name = dir.path_of("player" + std::to_string(x + 1) + ".rst");
    if (!p.opened) {
      std::fprintf(out, "ERROR: Cannot open the result file %s\n", name.c_str());
      continue;
    }
    score& entry = pass.player[x];
    p.report.ships = std::get<0>(p.work).total->finish(&entry);
    p.report.planets = std::get<1>(p.work).total->finish(&entry);
    p.report.starbases = std::get<2>(p.work).total->finish(&entry);
    print_report(name, p.report, out, err);
  }
  return pass;
}

unsigned available_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  const int n = CPU_COUNT(&set);
  return n > 0 ? static_cast<unsigned>(n) : 1;
}

}  // namespace plexrank
