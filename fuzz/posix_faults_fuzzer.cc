// Whole runs on the real POSIX file system, with chosen system calls of the
// outputs' failing or cut short: the score history, the page, the bulletin
// and the JSON must each stay as they were or become what a clean run
// writes, nothing the run made may stay behind, and the run may exit 0
// only when every output is new.
//
// Each input lays a generated game out in a directory of its own (one root
// made when the fuzzer starts, emptied of all but the result files between
// inputs): the outputs an earlier run left there, and sometimes a hard link
// to one of them (which makes the write go in place) or the history as a
// symbolic link to a file in another directory. The run is the program's
// own, `--jobs=1 --json --history --html DIR`, on a posix_file_system
// whose system_calls fail the K-th call of a kind as the input says.
//
// Input, one byte each unless said:
//   byte 0  bits 0-1 the game (mod the games made at the start) and, from bit 2, the
//           outputs before the run (mod 3): none; those of the turn before;
//           those of this turn (a rerun);
//   byte 1  bit 0 a hard link to the history in another directory, bit 1
//           one to the page, bit 2 the history a symbolic link to a file
//           in another directory, bit 3 no bulletin before the run, bit 4
//           no JSON, bit 5 no page, bit 6 no unnamed temporaries, bit 7 a
//           hard link to the bulletin;
//   then up to four faults of three bytes: the kind of call (mod the kinds
//   below), K - 1 (the K-th call of that kind made for an output fails),
//   and how: bits 0-2 EIO, ENOSPC, EINTR, EMFILE, EACCES, a short count,
//   a zero count, or the call made and then reported failed (EIO); bit 3
//   this call and every later one of its kind (never for EINTR, which is
//   tried again).
// The kinds: openat, pread, pwrite, renameat, fdatasync, the directory's
// fsync (or the file system's syncfs in its stead), unlinkat, ftruncate,
// fstat. Only the calls on the outputs and their companions count and
// fail: an input file that fails changes what a run writes, which is the
// `run` target's business, so the reads of the input files are the
// system's, and those of the history and the journal count. A short
// or zero count applies to the calls that return one (reads and writes);
// for the others it is the call reported failed (EIO), made for a short
// count, not made for a zero one. No flush reaches the disk (nothing here
// cuts the power), so that an execution costs a few milliseconds.
//
// Checks, on every run: the exit status is 0 or 1; each output is byte for
// byte its old contents (or missing, as it was) or its new ones; a plain
// output written in place (through a hard link, or where its directory
// refused the temporary or the rename) may hold part of each, as a plain write leaves it,
// but only when the run did not exit 0; the history
// only while the journal of its unfinished write stands beside it, or
// empty where there was none when standard error says the lock's empty
// file is left. No entry
// is left in the directories but the result files, the outputs, the links
// and that journal, and no journal after a run that exited 0 (a run that
// did not may leave a file the system refused to remove, where standard
// error names it as left); a hard link still shares its output's
// file, a symbolic link is still one. Exit status 0 means every output is new. Every line of
// standard error is one "plexrank: " message. After a run that did not
// exit 0, or that left a journal, a clean run must exit 0 with every
// output new and nothing left behind: the turn is recorded.
//
// A failed check prints the finding, tagged with the check and the faults
// that fired in the order they first did ("leftover@rename:EIO+unlink:EIO"),
// and aborts. POSIX_FAULTS_SKIP lists, comma-separated, the findings to
// print once a tag and go on past instead: CHECK (the beginning of a
// check's name), CHECK@KIND or CHECK@KIND:HOW (among the faults that
// fired), or `all`, so that a campaign can run on past faults known and
// being fixed ("leftover@unlink,output:plexrank-history.csv@read:zero count"). POSIX_FAULTS_DIR
// sets where the root is made: by default /dev/shm where it can be written (a tmpfs, half again as
// fast as a disk's file system), else TMPDIR, else /tmp.
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "driver/player_file.h"
#include "driver/run.h"
#include "gamedata/reference_files.h"
#include "gamegen/game_generator.h"
#include "system/posix_file_system.h"
#include "system/system_calls.h"

namespace {

using namespace plexrank;

// --- The calls that fail ---------------------------------------------------

enum call_kind : std::uint8_t {
  k_open,
  k_read,
  k_write_at,
  k_rename,
  k_flush_file,
  k_flush_directory,
  k_unlink,
  k_truncate,
  k_status,
  kKinds
};
constexpr std::array<const char*, kKinds> kKindNames = {
    "open", "read", "pwrite", "rename", "fdatasync", "fsync-dir", "unlink", "ftruncate", "fstat"};

enum class how : std::uint8_t { eio, enospc, eintr, emfile, eacces, short_count, zero_count, done };
constexpr std::array<const char*, 8> kHowNames = {
    "EIO", "ENOSPC", "EINTR", "EMFILE", "EACCES", "short count", "zero count", "made, then EIO"};
constexpr std::array<int, 5> kErrors = {EIO, ENOSPC, EINTR, EMFILE, EACCES};

struct fault {
  call_kind kind = k_open;
  unsigned k = 1;
  how mode = how::eio;
  bool onwards = false;
  unsigned fired = 0;  // how many times it fired in the last run
  unsigned first = 0;  // when it first fired, among the run's failed calls
};

std::string describe(const fault& f) {
  return std::string(kKindNames[f.kind]) + " #" + std::to_string(f.k) + (f.onwards ? "+" : "") +
         " " + kHowNames[static_cast<std::size_t>(f.mode)];
}

// The (device, inode) of every input file, whose calls never fail.
std::set<std::pair<dev_t, ino_t>> input_files;
std::set<std::string, std::less<>> input_names;

bool output_fd(int fd) {
  struct stat st;
  return fstat(fd, &st) != 0 || !input_files.contains({st.st_dev, st.st_ino});
}

bool output_name(const char* name) {
  std::string_view n(name);
  n.remove_prefix(n.rfind('/') == std::string_view::npos ? 0 : n.rfind('/') + 1);
  return !input_names.contains(n);
}

class faulty_calls final : public system_calls_wrapper {
 public:
  std::vector<fault> faults;
  bool armed = false;
  bool unnamed = true;

  // Counts from 0 again, and fails calls from now on.
  void arm() {
    armed = true;
    counts_ = {};
    failed_ = 0;
    for (fault& f : faults) f.fired = 0;
  }

  bool unnamed_temporaries() override { return unnamed; }
  ssize_t write_at(int fd, const void* bytes, std::size_t size, off_t at) override {
    return act<ssize_t>(k_write_at, output_fd(fd), size, true,
                        [&](std::size_t n) { return pwrite(fd, bytes, n, at); });
  }
  ssize_t read_at(int fd, void* bytes, std::size_t size, off_t at) override {
    return act<ssize_t>(k_read, output_fd(fd), size, true,
                        [&](std::size_t n) { return pread(fd, bytes, n, at); });
  }
  int rename_at(int from_dir, const char* from, int to_dir, const char* to) override {
    return act<int>(k_rename, true, 0, false,
                    [&](std::size_t) { return renameat(from_dir, from, to_dir, to); });
  }
  // Never on the disk: see the head of the file.
  int flush_file(int fd) override {
    return act<int>(k_flush_file, output_fd(fd), 0, false, [](std::size_t) { return 0; });
  }
  int flush_directory(int) override {
    return act<int>(k_flush_directory, true, 0, false, [](std::size_t) { return 0; });
  }
  int flush_file_system(int) override {
    return act<int>(k_flush_directory, true, 0, false, [](std::size_t) { return 0; });
  }
  int open_at(int dir, const char* name, int flags, mode_t mode) override {
    return act<int>(k_open, output_name(name), 0, false,
                    [&](std::size_t) { return openat(dir, name, flags, mode); });
  }
  int status_of(int fd, struct stat* st) override {
    return act<int>(k_status, output_fd(fd), 0, false, [&](std::size_t) { return fstat(fd, st); });
  }
  int remove_at(int dir, const char* name, int flags) override {
    return act<int>(k_unlink, true, 0, false,
                    [&](std::size_t) { return unlinkat(dir, name, flags); });
  }
  int truncate_file(int fd, off_t size) override {
    return act<int>(k_truncate, output_fd(fd), 0, false,
                    [&](std::size_t) { return ftruncate(fd, size); });
  }

 private:
  // Makes `call(size)` unless a fault of `kind` is due; `counted` for the
  // calls that return a count of bytes.
  template <typename Result, typename Call>
  Result act(call_kind kind, bool eligible, std::size_t size, bool counted, Call&& call) {
    if (!armed || !eligible) return call(size);
    const unsigned n = ++counts_[kind];
    for (fault& f : faults) {
      if (f.kind != kind || n < f.k || (n > f.k && !f.onwards)) continue;
      if (f.fired++ == 0) f.first = ++failed_;
      const auto mode = static_cast<std::size_t>(f.mode);
      if (mode < kErrors.size()) {
        errno = kErrors[mode];
        return -1;
      }
      if (counted && f.mode == how::short_count) return call(size / 2);
      if (counted && f.mode == how::zero_count) return 0;
      // Reported failed: made first, except for a zero count and for an
      // open, whose descriptor the caller would never see.
      if (f.mode != how::zero_count && kind != k_open) {
        const Result r = call(size);
        if (r < 0) return r;
      }
      errno = EIO;
      return -1;
    }
    return call(size);
  }

  std::array<unsigned, kKinds> counts_{};
  unsigned failed_ = 0;
};

faulty_calls the_calls;

// --- The file system the run sees -------------------------------------------

// The program's own POSIX file system, but with the reference files in a
// directory of the game's rather than the process's current one, which
// libFuzzer's corpus paths are relative to.
class rooted_file_system final : public file_system {
 public:
  rooted_file_system() : file_system(the_calls), inner_(the_calls) {}
  void set_references(const std::string& dir) { references_ = inner_.open_game_dir("/", dir); }

  std::string current_directory() override { return "/"; }
  game_dir open_game_dir(std::string_view cwd, const std::string& argument) override {
    return inner_.open_game_dir(cwd, argument);
  }
  opened_file open_input(const game_dir& dir, std::string_view name) override {
    return inner_.open_input(dir.handle() == nullptr ? references_ : dir, name);
  }
  whole_file_result read_file(const game_dir& dir, std::string_view name, read_limit limit,
                              std::string* contents) override {
    return inner_.read_file(dir, name, limit, contents);
  }
  write_result replace_file(const game_dir& dir, std::string_view name, std::string_view contents,
                            durability kind) override {
    return inner_.replace_file(dir, name, contents, kind);
  }
  lock_result lock_file(const game_dir& dir, std::string_view name, lock_use use) override {
    return inner_.lock_file(dir, name, use);
  }
  recovery_result recover_file(const game_dir& dir, std::string_view name) override {
    return inner_.recover_file(dir, name);
  }

 private:
  posix_file_system inner_;
  game_dir references_;
};

rooted_file_system the_file_system;

// --- Files ------------------------------------------------------------------

void fail(const char* what, const std::string& path) {
  std::fprintf(stderr, "posix_faults: %s %s: %s\n", what, path.c_str(), std::strerror(errno));
  std::abort();
}

std::optional<std::string> read_whole(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT) fail("cannot open", path);
    return std::nullopt;
  }
  std::string text;
  char buffer[65536];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) != 0;) {
    if (n < 0) fail("cannot read", path);
    text.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  return text;
}

void write_whole(const std::string& path, std::string_view text) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) ||
      close(fd) != 0) {
    fail("cannot write", path);
  }
}

std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) fail("cannot list", dir);
  while (const dirent* e = readdir(d)) {
    const std::string_view n = e->d_name;
    if (n != "." && n != "..") names.emplace_back(n);
  }
  closedir(d);
  return names;
}

void make_directory(const std::string& path) {
  if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) fail("cannot make", path);
}

std::string root;

void remove_root() {
  if (root.empty()) return;
  nftw(
      root.c_str(),
      [](const char* path, const struct stat*, int, FTW*) { return std::remove(path); }, 16,
      FTW_DEPTH | FTW_PHYS);
}

// --- Games ------------------------------------------------------------------

constexpr std::array<std::string_view, 4> kOutputs = {"plexrank.blt", "plexrank.json",
                                                      "plexrank-history.csv", "plexrank.html"};
constexpr std::size_t kBulletin = 0, kJson = 1, kHistory = 2, kPage = 3;
constexpr std::string_view kJournalMark = ".plexrank-journal";
using contents = std::array<std::optional<std::string>, kOutputs.size()>;

// A game laid out under the root: its reference files, its directory with
// the last turn's result files, and what its outputs held after the turn
// before (old) and after this one (new), with and without a history before.
struct game {
  std::string references, dir;
  contents before, after, after_alone;
};
std::vector<game> games;

std::string other_dir, links_dir;

// Captures what a run prints, in a buffer kept for the whole fuzzing run.
struct capture {
  std::array<char, 1 << 16> text{};
  std::FILE* f = fmemopen(text.data(), text.size(), "w");
  std::FILE* start() {
    std::rewind(f);
    return f;
  }
  std::string_view printed() {
    std::fflush(f);
    const long n = std::ftell(f);
    return {text.data(), static_cast<std::size_t>(std::max(0L, n))};
  }
};
capture out_capture, err_capture;

int run_in(const game& g) {
  the_file_system.set_references(g.references);
  std::array<const char*, 7> argv = {"plexrank", "--jobs=1",    "--json", "--history",
                                     "--html",   g.dir.c_str(), nullptr};
  return run(6, argv.data(), out_capture.start(), err_capture.start(), the_file_system);
}

contents outputs_of(const std::string& dir) {
  contents c;
  for (std::size_t o = 0; o < kOutputs.size(); ++o)
    c[o] = read_whole(dir + "/" + std::string(kOutputs[o]));
  return c;
}

bool is_input(std::string_view name) {
  return input_names.contains(name);
}

// Empties the directories of all but the result files, undoing whatever a
// run left.
void clean(const game& g) {
  for (const std::string& n : entries(g.dir)) {
    if (!is_input(n) && unlink((g.dir + "/" + n).c_str()) != 0) fail("cannot remove", n);
  }
  for (const std::string* d : {&other_dir, &links_dir}) {
    for (const std::string& n : entries(*d)) {
      if (unlink((*d + "/" + n).c_str()) != 0) fail("cannot remove", n);
    }
  }
}

void copy_results(const std::string& from, const std::string& to) {
  for (int n = 0; n < static_cast<int>(kPlayers); ++n) {
    const std::string name = result_file_name(static_cast<std::size_t>(n));
    write_whole(to + "/" + name, *read_whole(from + "/" + name));
  }
}

// Makes game `number` of `turns` turns: runs every turn before the last in
// its directory, then the last, and the last alone in an empty one.
game make_game(int number, std::uint64_t seed, int turns) {
  game g;
  const std::string base = root + "/game" + std::to_string(number);
  std::string err;
  if (!gamegen::write_turns(seed, turns, base, &err)) {
    std::fprintf(stderr, "posix_faults: %s\n", err.c_str());
    std::abort();
  }
  g.references = base;
  g.dir = base + "/g";
  make_directory(g.dir);
  for (int t = 1; t <= turns; ++t) {
    char turn[16];
    std::snprintf(turn, sizeof turn, "/turn%02d", t);
    copy_results(base + turn, g.dir);
    if (t == turns) g.before = outputs_of(g.dir);
    if (run_in(g) != kExitOk) std::abort();
  }
  g.after = outputs_of(g.dir);
  clean(g);
  if (run_in(g) != kExitOk) std::abort();
  g.after_alone = outputs_of(g.dir);
  clean(g);
  for (const std::string& n : entries(g.dir)) {
    struct stat st;
    if (stat((g.dir + "/" + n).c_str(), &st) == 0) input_files.insert({st.st_dev, st.st_ino});
  }
  for (const std::string& n : entries(base)) {
    struct stat st;
    if (stat((base + "/" + n).c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      input_files.insert({st.st_dev, st.st_ino});
    }
  }
  return g;
}

void set_up() {
  const char* at = std::getenv("POSIX_FAULTS_DIR");
  if (at == nullptr && access("/dev/shm", W_OK | X_OK) == 0) at = "/dev/shm";
  if (at == nullptr) at = std::getenv("TMPDIR");
  std::string pattern = std::string(at != nullptr ? at : "/tmp") + "/plexrank-faults-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) fail("cannot make", pattern);
  root = pattern;
  std::atexit(remove_root);
  other_dir = root + "/other";
  links_dir = root + "/links";
  make_directory(other_dir);
  make_directory(links_dir);
  for (const auto& r : kReferenceFiles) input_names.insert(std::string(r.name));
  for (std::size_t n = 0; n < kPlayers; ++n) input_names.insert(result_file_name(n));
  // A game of a few turns, one whose history is past a read's 64 KiB, and
  // one of a single turn before.
  games.push_back(make_game(0, 1, 4));
  games.push_back(make_game(1, 2, 70));
  games.push_back(make_game(2, 3, 2));
}

// --- Checks -----------------------------------------------------------------

std::set<std::string> reported;

std::vector<std::string> skipped() {
  std::vector<std::string> skip;
  const char* list = std::getenv("POSIX_FAULTS_SKIP");
  for (std::string_view l = list != nullptr ? list : ""; !l.empty();) {
    const std::size_t comma = std::min(l.find(','), l.size());
    if (comma > 0) skip.emplace_back(l.substr(0, comma));
    l.remove_prefix(std::min(comma + 1, l.size()));
  }
  return skip;
}

// Whether `entry` of POSIX_FAULTS_SKIP (CHECK or CHECK@KIND or
// CHECK@KIND:HOW, CHECK a beginning of the check's name) covers the check
// with the faults that fired.
bool covers(std::string_view entry, std::string_view check) {
  if (entry == "all") return true;
  const std::size_t at = std::min(entry.find('@'), entry.size());
  if (!check.starts_with(entry.substr(0, at))) return false;
  if (at == entry.size()) return true;
  const std::string_view call = entry.substr(at + 1);
  return std::any_of(the_calls.faults.begin(), the_calls.faults.end(), [&](const fault& f) {
    const std::string kind = kKindNames[f.kind];
    return f.fired != 0 &&
           (call == kind || call == kind + ":" + kHowNames[static_cast<std::size_t>(f.mode)]);
  });
}

// Reports a failed check: aborts, unless POSIX_FAULTS_SKIP covers it.
void finding(const std::string& check, const std::string& outcome, int status) {
  std::vector<const fault*> fired;
  for (const fault& f : the_calls.faults) {
    if (f.fired != 0) fired.push_back(&f);
  }
  std::sort(fired.begin(), fired.end(),
            [](const fault* a, const fault* b) { return a->first < b->first; });
  std::string tag = check + "@", faults;
  for (const fault* f : fired) {
    tag += std::string(tag.ends_with('@') ? "" : "+") + kKindNames[f->kind] + ":" +
           kHowNames[static_cast<std::size_t>(f->mode)];
    faults += (faults.empty() ? "" : ", ") + describe(*f);
  }
  if (fired.empty()) tag += "none";
  static const std::vector<std::string> skip = skipped();
  const bool go_on =
      std::any_of(skip.begin(), skip.end(), [&](const std::string& s) { return covers(s, check); });
  if (go_on && !reported.insert(tag).second) return;
  const std::string_view err = err_capture.printed();
  std::fprintf(stderr,
               "posix_faults: finding %s: faults fired: %s; outcome: %s; exit status %d; "
               "stderr: %.*s\n",
               tag.c_str(), faults.empty() ? "none" : faults.c_str(), outcome.c_str(), status,
               static_cast<int>(std::min<std::size_t>(err.size(), 600)), err.data());
  if (go_on) return;
  remove_root();  // the input alone reproduces it
  std::abort();
}

// Whether `now` could be a plain write stopped part way from `was` to
// `will`: no longer than the longer, each byte one of theirs at its place.
bool part_of_each(const std::string& now, const std::string& was, const std::string& will) {
  if (now.size() > std::max(was.size(), will.size())) return false;
  for (std::size_t i = 0; i < now.size(); ++i) {
    if (!(i < was.size() && now[i] == was[i]) && !(i < will.size() && now[i] == will[i])) {
      return false;
    }
  }
  return true;
}

std::string size_of(const std::optional<std::string>& c) {
  return c ? std::to_string(c->size()) + " bytes" : "missing";
}

struct layout {
  const game* g = nullptr;
  contents old, will;
  bool link_history = false, link_page = false, link_bulletin = false, symlink_history = false;

  // The journal of an unfinished write, beside the file the history's
  // name leads to.
  std::string journal_name() const {
    return (symlink_history ? "league.csv" : std::string(kOutputs[kHistory])) +
           std::string(kJournalMark);
  }
  std::string journal() const {
    return (symlink_history ? other_dir : g->dir) + "/" + journal_name();
  }
  bool linked(std::size_t o) const {
    return (o == kHistory && link_history) || (o == kPage && link_page) ||
           (o == kBulletin && link_bulletin);
  }
};

// Whether output `o` may have been written in place: through a hard link,
// or because its temporary could not be created or renamed over it
// (EACCES, which a directory that refuses new files gives, and which a
// rename gives where the name must stay as it is).
bool in_place(const layout& l, std::size_t o) {
  return l.linked(o) ||
         std::any_of(the_calls.faults.begin(), the_calls.faults.end(), [](const fault& f) {
           return f.fired != 0 && f.mode == how::eacces && (f.kind == k_open || f.kind == k_rename);
         });
}

void lay_out(const layout& l) {
  for (std::size_t o = 0; o < kOutputs.size(); ++o) {
    const std::string path = l.g->dir + "/" + std::string(kOutputs[o]);
    std::string real = path;
    if (o == kHistory && l.symlink_history) {
      real = other_dir + "/league.csv";
      if (symlink("../../other/league.csv", path.c_str()) != 0) fail("cannot link", path);
    }
    if (!l.old[o]) continue;
    write_whole(real, *l.old[o]);
    if (l.linked(o) && link(real.c_str(), (links_dir + "/" + std::string(kOutputs[o])).c_str())) {
      fail("cannot link", real);
    }
  }
}

// The checks after a run (see the head of the file); `clean_run` for the
// clean run after one that failed, which must leave everything new.
void check_run(const layout& l, int status, bool clean_run) {
  const std::string when = clean_run ? "rerun:" : "";
  const std::string_view err = err_capture.printed();
  if (status != kExitOk && status != kExitStopped) finding(when + "status", "", status);
  const bool journal_left = access(l.journal().c_str(), F_OK) == 0;
  if (journal_left && (clean_run || status == kExitOk)) {
    finding(when + "journal", "the journal is left after a run that exited 0", status);
  }
  bool all_new = true;
  for (std::size_t o = 0; o < kOutputs.size(); ++o) {
    const std::string name(kOutputs[o]);
    const std::string path = l.g->dir + "/" + name;
    const std::optional<std::string> now = read_whole(path);
    const bool is_new = now == l.will[o];
    all_new = all_new && is_new;
    if (is_new) continue;
    if (clean_run) {
      finding(when + "output:" + name, size_of(now) + ", not the new " + size_of(l.will[o]),
              status);
      continue;
    }
    if (now == l.old[o]) continue;
    const bool torn = now && l.old[o] && l.will[o] && part_of_each(*now, *l.old[o], *l.will[o]);
    if (torn && o == kHistory && journal_left) continue;
    // Where there was none, the empty file its lock made is the old file
    // that the journal of an in-place write keeps.
    if (o == kHistory && journal_left && !l.old[o] && now && l.will[o] &&
        part_of_each(*now, "", *l.will[o])) {
      continue;
    }
    if (torn && o != kHistory && in_place(l, o) && status != kExitOk) continue;
    if (o == kHistory && now && now->empty() && !l.old[o] && status != kExitOk &&
        err.find("the empty file made to lock the score history is left") != err.npos) {
      continue;
    }
    // An empty file where there was none (the one a lock makes) is told
    // apart, so that it can be skipped alone.
    finding((now && now->empty() && !l.old[o] ? "empty:" : "output:") + name,
            size_of(now) + ", neither the old " + size_of(l.old[o]) + " nor the new " +
                size_of(l.will[o]) + (torn ? " but part of each" : ""),
            status);
  }
  if (status == kExitOk && !all_new)
    finding(when + "exit0", "exit 0, not every output new", status);

  // Nothing left behind, but what a run that failed names on standard
  // error as left where the system refused to remove it.
  const auto named_left = [&](const std::string& n) {
    return !clean_run && status != kExitOk && err.find(" is left beside it: ") != err.npos &&
           err.find(n + " (") != err.npos;
  };
  for (const std::string& n : entries(l.g->dir)) {
    if (is_input(n) || std::find(kOutputs.begin(), kOutputs.end(), n) != kOutputs.end()) continue;
    if (!l.symlink_history && journal_left && n == l.journal_name()) continue;
    if (named_left(n)) continue;
    finding(when + "leftover", l.g->dir + "/" + n, status);
  }
  for (const std::string& n : entries(other_dir)) {
    if (n == "league.csv" || (l.symlink_history && journal_left && n == l.journal_name())) {
      continue;
    }
    if (named_left(n)) continue;
    finding(when + "leftover", other_dir + "/" + n, status);
  }
  // The links still stand for their outputs.
  for (std::size_t o = 0; o < kOutputs.size(); ++o) {
    if (!l.linked(o) || !l.old[o]) continue;
    struct stat a, b;
    const std::string path = l.g->dir + "/" + std::string(kOutputs[o]);
    if (stat(path.c_str(), &a) != 0 ||
        stat((links_dir + "/" + std::string(kOutputs[o])).c_str(), &b) != 0 ||
        a.st_ino != b.st_ino) {
      finding(when + "hard-link:" + std::string(kOutputs[o]), "no longer the output's file",
              status);
    }
  }
  if (l.symlink_history) {
    struct stat st;
    const std::string path = l.g->dir + "/" + std::string(kOutputs[kHistory]);
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      finding(when + "symlink", "the history's symbolic link was replaced", status);
    }
  }
  for (std::size_t at = 0; at < err.size();) {
    const std::size_t end = std::min(err.find('\n', at), err.size());
    if (!err.substr(at, end - at).starts_with("plexrank: ")) {
      finding(when + "stderr", std::string(err.substr(at, end - at)), status);
    }
    at = end + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool ready = (set_up(), true);
  static_cast<void>(ready);
  if (size < 2) return 0;
  layout l;
  const game& g = games[(data[0] & 3u) % games.size()];
  l.g = &g;
  const unsigned before = (data[0] >> 2) % 3u;
  l.old = before == 0 ? contents{} : before == 1 ? g.before : g.after;
  l.will = before == 0 ? g.after_alone : g.after;
  const std::uint8_t flags = data[1];
  l.link_history = (flags & 1) != 0;
  l.link_page = (flags & 2) != 0;
  l.symlink_history = (flags & 4) != 0;
  if ((flags & 8) != 0) l.old[kBulletin].reset();
  if ((flags & 16) != 0) l.old[kJson].reset();
  if ((flags & 32) != 0) l.old[kPage].reset();
  l.link_bulletin = (flags & 128) != 0;
  the_calls.unnamed = (flags & 64) == 0;
  the_calls.faults.clear();
  for (std::size_t at = 2; at + 3 <= size && the_calls.faults.size() < 4; at += 3) {
    fault f;
    f.kind = static_cast<call_kind>(data[at] % kKinds);
    f.k = data[at + 1] + 1u;
    f.mode = static_cast<how>(data[at + 2] & 7);
    f.onwards = (data[at + 2] & 8) != 0 && f.mode != how::eintr;
    the_calls.faults.push_back(f);
  }

  lay_out(l);
  the_calls.arm();
  const int status = run_in(g);
  the_calls.armed = false;
  check_run(l, status, false);
  if (status != kExitOk || access(l.journal().c_str(), F_OK) == 0) {
    check_run(l, run_in(g), true);
  }
  clean(g);
  return 0;
}
