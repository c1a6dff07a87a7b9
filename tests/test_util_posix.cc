// The fixtures that start processes and name temporary files, on POSIX.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "driver/run.h"
#include "system/posix_file_system.h"
#include "test_util.h"

namespace plexrank::testing {

const char* const kNullDevice = "/dev/null";

temp_dir::temp_dir() {
  std::string pattern = std::filesystem::temp_directory_path().string() + "/plexrank-test-XXXXXX";
  // mkdtemp creates the directory and writes its final name over the X characters, which is why it
  // gets the string's own buffer.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

// Errors go into error codes throughout, because an exception leaving a destructor would end the
// test process.
temp_dir::~temp_dir() {
  std::error_code ec;
  namespace fs = std::filesystem;
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  // The iterator enters a directory only when it is incremented, so the permissions added in the
  // loop body arrive before the descent that needs them.
  for (fs::recursive_directory_iterator it(path_, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code entry_ec;
    // symlink_status looks at the link itself, so a link to a directory outside the tree does not
    // get that directory's permissions changed.
    if (it->symlink_status(entry_ec).type() == fs::file_type::directory) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, entry_ec);
    }
  }
  std::filesystem::remove_all(path_, ec);
}

int run_in_child(const std::function<int()>& body, bool unprivileged) {
  const pid_t pid = fork();
  if (pid == 0) {
    // The groups go first: once setuid has given up root, the process may no longer change them. A
    // test process that is not root runs the body as it is.
    if (unprivileged && geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) {
      _exit(kCannotDropPrivileges);
    }
    // _exit skips the exit handlers and the stdio buffers copied from the parent, which would
    // otherwise be run and flushed twice.
    _exit(body());
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool change_directory(const std::string& path) {
  if (chdir(path.c_str()) == 0) return true;
  // An empty path fails with another error and returns before front() is reached. An absolute path
  // starts from the root, and each component is then entered relative to the one before.
  if (errno != ENAMETOOLONG || (path.front() == '/' && chdir("/") != 0)) return false;
  for (std::size_t at = 0; at < path.size();) {
    // Without a further slash, find gives npos and min turns it into the end of the path. Doubled
    // slashes give an empty component, which is skipped. A failure midway leaves the process in
    // the directory reached so far.
    const std::size_t end = std::min(path.find('/', at), path.size());
    if (end > at && chdir(path.substr(at, end - at).c_str()) != 0) return false;
    at = end + 1;
  }
  return true;
}

output_text capture_output(const std::function<void(std::FILE* out, std::FILE* err)>& body) {
  char* out_text = nullptr;
  char* err_text = nullptr;
  std::size_t out_size = 0, err_size = 0;
  std::FILE* out = open_memstream(&out_text, &out_size);
  std::FILE* err = open_memstream(&err_text, &err_size);
  body(out, err);
  // The buffer pointers and sizes are valid only after a flush or close, so both streams are
  // closed before the text is taken. The text is copied as a C string and ends at the first zero
  // byte.
  std::fclose(out);
  std::fclose(err);
  output_text text{out_text, err_text};
  std::free(out_text);
  std::free(err_text);
  return text;
}

int run_in(const std::string& dir, const std::vector<std::string>& args, system_calls& calls) {
  return run_in_child([&] {
    if (chdir(dir.c_str()) != 0) return 127;
    std::vector<const char*> argv = {"plexrank"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    // Relative names, so they are opened after the chdir to land in dir.
    std::FILE* out = std::fopen("out", "w");
    std::FILE* err = std::fopen("err", "w");
    posix_file_system fs(calls);
    const int status = run(static_cast<int>(argv.size()), argv.data(), out, err, fs);
    // The child ends through _exit, which does not flush; without these closes buffered output
    // would be lost.
    std::fclose(out);
    std::fclose(err);
    return status;
  });
}

run_result run_plexrank(const std::string& cwd, const std::vector<std::string>& given_args,
                        long file_size_limit, int open_files_limit, long data_limit) {
  const std::vector<std::string> args = with_test_jobs(given_args);
  // The output is kept in a directory of its own, so the two files do not turn up in cwd. The
  // child leaves by execv or _exit and never runs this destructor, so the parent alone removes it.
  temp_dir capture;
  const std::string out_path = capture / "out", err_path = capture / "err";
  const pid_t pid = fork();
  if (pid == 0) {
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || err < 0 || !change_directory(cwd)) _exit(127);
    dup2(out, 1);
    dup2(err, 2);
    close(out);
    close(err);
    if (open_files_limit > 0) {
      // Descriptors the test process left open do not count against it.
      for (int fd = 3; fd < 1024; ++fd) close(fd);
      const rlimit limit{static_cast<rlim_t>(open_files_limit),
                         static_cast<rlim_t>(open_files_limit)};
      setrlimit(RLIMIT_NOFILE, &limit);
    }
    // The captured output goes to ordinary files as well, so this cap applies to them too.
    if (file_size_limit > 0) {
      // An ignored signal stays ignored across execv, so the setting reaches the program.
      signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{static_cast<rlim_t>(file_size_limit),
                         static_cast<rlim_t>(file_size_limit)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (data_limit > 0) {
      const rlimit limit{static_cast<rlim_t>(data_limit), static_cast<rlim_t>(data_limit)};
      setrlimit(RLIMIT_DATA, &limit);
    }
    std::vector<std::string> command = plexrank_command(args);
    std::vector<char*> argv;
    // argv points into the strings of command, which must not change from here on.
    for (auto& a : command) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // Reached only when execv fails.
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  run_result r;
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = read_text(out_path);
  r.err = read_text(err_path);
  return r;
}

int start_plexrank(const std::string& cwd, const std::vector<std::string>& args,
                   const std::string& program) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // The signals that stop a run act as they do by default, whatever the
  // test process inherited.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t stop, none;
  sigemptyset(&stop);
  sigemptyset(&none);
  for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&stop, sig);
  posix_spawnattr_setsigdefault(&attributes, &stop);
  // A signal mask is inherited too: a stop signal blocked in the test process would otherwise stay
  // blocked in the run.
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  std::vector<std::string> command = plexrank_command(args, program);
  std::vector<char*> argv;
  for (std::string& a : command) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawn reports failure by its return value.
  if (posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ) != 0) pid = -1;
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

int wait_for_exit(int pid) {
  int status = 0;
  // waitpid treats 0 and negative numbers as groups of children, so the -1 of a failed start must
  // not reach it.
  if (pid <= 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::vector<int> run_plexrank_at_once(const std::string& cwd,
                                      const std::vector<std::vector<std::string>>& runs,
                                      const std::string& program) {
  // Every run is started by posix_spawn from this one thread: a fork from
  // several threads can deadlock its child before the exec.
  std::vector<int> started;
  for (const std::vector<std::string>& args : runs) {
    started.push_back(start_plexrank(cwd, args, program));
  }
  std::vector<int> codes;
  // Waiting in the order of starting keeps each code at the index of its argument list, whichever
  // run ends first.
  for (const int pid : started) {
    const int code = wait_for_exit(pid);
    // Codes from 128 up stand for a signal and become -1: a run ended by signal 9 gives 137, then
    // -1.
    codes.push_back(code < 128 ? code : -1);
  }
  return codes;
}

std::string copy_of_plexrank(const std::string& dir) {
  namespace fs = std::filesystem;
  const std::string copy = dir + "/plexrank";
  fs::copy_file(PLEXRANK_BINARY, copy, fs::copy_options::overwrite_existing);
  // Sets mode 0755 outright, whatever the umask or the mode of the built file.
  fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  return copy;
}

}  // namespace plexrank::testing
