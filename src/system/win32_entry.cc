#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "system/entry.h"
#include "system/win32_api.h"
#include "system/win32_text.h"

namespace {

// Standard output and error on a console. The program writes UTF-8, which a
// console shows in its own code page (437 or 850, as most are set), so a
// name with letters outside ASCII would show as other letters. Each of the
// two that is a console is joined to one pipe instead, in the order the
// program writes them, and a thread writes what comes through to the
// console as text (WriteConsoleW). A file or a pipe keeps the bytes.
class console_text {
 public:
  console_text() {
    join_consoles();
    active_ = this;
    SetConsoleCtrlHandler(on_stop_request, TRUE);
  }

  ~console_text() {
    SetConsoleCtrlHandler(on_stop_request, FALSE);
    finish();
  }

  console_text(const console_text&) = delete;
  console_text& operator=(const console_text&) = delete;

 private:
  void join_consoles() {
    DWORD mode = 0;
    for (const int fd : {1, 2}) {
      const HANDLE h = GetStdHandle(fd == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
      if (h != nullptr && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode)) {
        if (console_ == nullptr) console_ = h;
        joined_.push_back(fd);
      }
    }
    HANDLE write = nullptr;
    if (joined_.empty() || !CreatePipe(&read_, &write, nullptr, 0)) {
      joined_.clear();
      return;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(write), _O_BINARY);
    if (fd < 0) {
      // The descriptors keep their consoles, and no end of the pipe is left
      // open for the copy to wait on.
      CloseHandle(write);
      CloseHandle(read_);
      joined_.clear();
      return;
    }
    for (const int joined : joined_) {
      saved_.push_back(_dup(joined));
      _dup2(fd, joined);
    }
    _close(fd);
    // Unbuffered, so that standard output and error keep their order.
    for (const int joined : joined_)
      std::setvbuf(joined == 1 ? stdout : stderr, nullptr, _IONBF, 0);
    thread_ = std::thread(&console_text::copy, this);
  }

  // Ctrl+C, Ctrl+Break, the console closed, the user logging off: the
  // system's own handler, called after this one, ends the process at once,
  // without flushing, so what the streams hold is written first, and what
  // is still in the pipe shown.
  static BOOL WINAPI on_stop_request(DWORD) {
    active_->finish();
    return FALSE;
  }

  // Gives the descriptors their consoles back, which closes the program's
  // ends of the pipe (standard output may be closed already; one that
  // cannot have its console back is closed), and waits until the console
  // has everything. Once, whichever thread comes first; others wait.
  void finish() {
    std::call_once(finished_, [this] {
      std::fflush(nullptr);
      if (joined_.empty()) return;
      for (std::size_t k = 0; k < joined_.size(); ++k) {
        if (saved_[k] < 0 || _dup2(saved_[k], joined_[k]) != 0) _close(joined_[k]);
        if (saved_[k] >= 0) _close(saved_[k]);
      }
      thread_.join();
      CloseHandle(read_);
    });
  }

  void copy() {
    std::string pending;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(read_, buffer, sizeof buffer, &got, nullptr) && got > 0) {
      pending.append(buffer, got);
      const std::size_t whole = plexrank::whole_utf8(pending);
      show(std::string_view(pending).substr(0, whole));
      pending.erase(0, whole);
    }
    show(pending);
  }

  // Bytes that are not UTF-8 show as U+FFFD.
  void show(std::string_view utf8) const {
    if (utf8.empty()) return;
    const int in = static_cast<int>(utf8.size());
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), in, nullptr, 0);
    if (n <= 0) return;
    std::wstring text(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), in, text.data(), n);
    for (std::size_t at = 0; at < text.size();) {
      DWORD written = 0;
      const auto chunk = static_cast<DWORD>(std::min<std::size_t>(text.size() - at, 8192));
      if (!WriteConsoleW(console_, text.data() + at, chunk, &written, nullptr) || written == 0) {
        return;
      }
      at += written;
    }
  }

  std::vector<int> joined_;  // the standard descriptors that are consoles
  std::vector<int> saved_;   // their consoles, as other descriptors
  HANDLE console_ = nullptr;
  HANDLE read_ = nullptr;
  std::thread thread_;
  std::once_flag finished_;
  static inline console_text* active_ = nullptr;  // the program's one
};

}  // namespace

// Built with -municode, so that the C library passes the command line as
// UTF-16. "/?" before any "--" is --help.
extern "C" int wmain(int argc, wchar_t** argv) {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  const console_text console;
  std::vector<std::string> args;
  bool options_ended = false;
  for (int i = 0; i < argc; ++i) {
    args.push_back(plexrank::utf8_of(argv[i]));
    // Windows' own way to ask for help; no path can be named "/?".
    if (i > 0 && !options_ended && args.back() == "/?") args.back() = "--help";
    options_ended |= i > 0 && args.back() == "--";
  }
  std::vector<char*> utf8_argv;
  for (std::string& a : args) utf8_argv.push_back(a.data());
  utf8_argv.push_back(nullptr);
  return program_main(argc, utf8_argv.data());
}
