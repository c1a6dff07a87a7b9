// The signals an output file's writer holds or ignores while it writes, so
// that a run stopped or limited part way never leaves half a file.
#ifndef PLEXRANK_SYSTEM_POSIX_SIGNALS_H_
#define PLEXRANK_SYSTEM_POSIX_SIGNALS_H_

#include <pthread.h>
#include <signal.h>

namespace plexrank {

// SIGINT, SIGTERM, SIGHUP and SIGQUIT, the signals a user or a host sends
// to stop a run, held back for the object's life and acting once it ends.
class stop_signals_held {
 public:
  stop_signals_held() {
    sigset_t stop;
    sigemptyset(&stop);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&stop, sig);
    pthread_sigmask(SIG_BLOCK, &stop, &before_);
  }
  ~stop_signals_held() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  stop_signals_held(const stop_signals_held&) = delete;
  stop_signals_held& operator=(const stop_signals_held&) = delete;

 private:
  sigset_t before_;
};

// SIGXFSZ ignored, so that a file-size limit fails a write with EFBIG
// instead of killing the process with its file half-written.
class file_size_signal_ignored {
 public:
  file_size_signal_ignored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, &before_);
  }
  ~file_size_signal_ignored() { sigaction(SIGXFSZ, &before_, nullptr); }
  file_size_signal_ignored(const file_size_signal_ignored&) = delete;
  file_size_signal_ignored& operator=(const file_size_signal_ignored&) = delete;

 private:
  struct sigaction before_ {};
};

}  // namespace plexrank

#endif  // PLEXRANK_SYSTEM_POSIX_SIGNALS_H_
