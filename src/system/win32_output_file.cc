// replace_file on Windows. replace_file_at writes the file at `path`,
// resolved and in the extended form (native_path), so a deep directory
// works: through a temporary deleted on close until it is complete, then
// renamed over the file, or in place (write_in_place, win32_file_system.h)
// where a rename would change what others see. How it keeps replace_file's
// promises, and what more Windows asks (other programs holding the file,
// the read-only attribute, Ctrl+C): docs/design.md, "How a file is
// replaced".
#include <algorithm>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "system/system_calls.h"
#include "system/win32_api.h"
#include "system/win32_file_system.h"
#include "system/win32_text.h"

namespace plexrank {

namespace {

std::mutex& write_window() {
  static std::mutex window;
  return window;
}

BOOL WINAPI on_stop_request(DWORD) {
  write_windows_held().release();  // held until the process ends
  return FALSE;                    // the system's own handler then ends it
}

void stop_requests_wait_for_write_windows() {
  static std::once_flag installed;
  std::call_once(installed, [] { SetConsoleCtrlHandler(on_stop_request, TRUE); });
}

write_outcome failed(write_status status) {
  return {status, GetLastError()};
}

// The file at the path when there is one, opened for writing.
struct old_file {
  unique_handle h;
  std::wstring final_path;  // the file itself, links followed
  DWORD links = 0;
};

write_outcome open_old(const std::wstring& path, old_file* old, holder_wait* wait) {
  while (!old->h) {
    old->h = unique_handle(CreateFileW(path.c_str(), GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (old->h) break;
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return {};  // a new file
    const bool held = held_by_another(error);
    if (held && wait->waited()) continue;
    return {held ? write_status::cannot_write : write_status::cannot_create, error};
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(old->h.get()) != FILE_TYPE_DISK ||
      !GetFileInformationByHandle(old->h.get(), &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) {
    return {write_status::cannot_create, ERROR_ACCESS_DENIED};
  }
  old->links = info.nNumberOfLinks;
  old->final_path = final_path_of(old->h.get(), path);
  return {};
}

// A name beside the target, free with good odds; CREATE_NEW settles it.
std::wstring candidate_name(const std::wstring& target) {
  static std::uint64_t state = 0;
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  state += 0x9E3779B97F4A7C15u ^ (static_cast<std::uint64_t>(now.QuadPart) << 16) ^
           GetCurrentProcessId();
  std::uint64_t x = state;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9u;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBu;
  x ^= x >> 31;
  static constexpr wchar_t kLetters[] =
      L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  // Cut so that the suffix never makes a name longer than a name may be.
  const std::size_t name_at = target.find_last_of(L'\\') + 1;
  constexpr std::size_t kNameMax = 255;
  constexpr std::wstring_view kMark = L".plexrank-";
  std::wstring name =
      target.substr(0, name_at + std::min(target.size() - name_at, kNameMax - kMark.size() - 6));
  name += kMark;
  for (int i = 0; i < 6; ++i, x /= 62) name += kLetters[x % 62];
  return name;
}

constexpr int kNameTries = 100;

// The new contents until they are renamed over the target; whatever name
// they were given is removed again unless the rename happened.
class temporary {
 public:
  temporary(std::wstring target, system_calls& calls) : target_(std::move(target)), calls_(calls) {}
  ~temporary() { discard(); }
  temporary(const temporary&) = delete;
  temporary& operator=(const temporary&) = delete;

  // A new file that goes when it is closed; false, with the error, when the
  // directory refuses it.
  bool create(DWORD* error) { return open_new(FILE_FLAG_DELETE_ON_CLOSE, &first_, error); }

  bool write(std::string_view contents, durability kind) {
    return write_all(h_.get(), contents, 0, calls_) &&
           (kind == durability::plain || calls_.flush_file(h_.get()));
  }

  // Gives the complete file a name that outlives its handle, then closes it.
  bool name_and_close(std::string_view contents, durability kind) {
    for (int i = 0; i < kNameTries; ++i) {
      std::wstring name = candidate_name(target_);
      if (CreateHardLinkW(name.c_str(), first_.c_str(), nullptr)) {
        named_ = std::move(name);
        return h_.close();
      }
      if (GetLastError() != ERROR_ALREADY_EXISTS && GetLastError() != ERROR_FILE_EXISTS) break;
    }
    h_.reset();  // no hard links here: the contents again, into a named file
    DWORD error = 0;
    return open_new(0, &named_, &error) && write(contents, kind) && h_.close();
  }

  // An open handle on the target keeps it from being renamed over (access
  // denied), as a sharing violation keeps it from being opened: both are
  // another program's hold, and told as one.
  bool rename_over_target(holder_wait* wait, DWORD* error) {
    for (;;) {
      if (MoveFileExW(named_.c_str(), target_.c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        named_.clear();
        return true;
      }
      *error = GetLastError();
      if (*error == ERROR_ACCESS_DENIED) *error = ERROR_SHARING_VIOLATION;
      if (!held_by_another(*error) || !wait->waited()) return false;
    }
  }

  void discard() {
    h_.reset();
    if (!named_.empty()) DeleteFileW(named_.c_str());
    named_.clear();
  }

 private:
  bool open_new(DWORD flags, std::wstring* name, DWORD* error) {
    for (int i = 0; i < kNameTries; ++i) {
      std::wstring candidate = candidate_name(target_);
      h_ = unique_handle(CreateFileW(candidate.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                                     CREATE_NEW, FILE_ATTRIBUTE_NORMAL | flags, nullptr));
      if (h_) {
        *name = std::move(candidate);
        return true;
      }
      *error = GetLastError();
      if (*error != ERROR_FILE_EXISTS && *error != ERROR_ALREADY_EXISTS) return false;
    }
    return false;
  }

  std::wstring target_;
  std::wstring first_;  // the name that goes with the handle
  std::wstring named_;  // the name that stays, until the rename
  unique_handle h_;
  system_calls& calls_;
};

}  // namespace

std::wstring final_path_of(HANDLE h, const std::wstring& otherwise) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetFinalPathNameByHandleW(h, path.data(), static_cast<DWORD>(path.size()),
                                              FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0) return otherwise;
    if (n < path.size()) return path.substr(0, n);
    path.resize(n);
  }
}

std::unique_lock<std::mutex> write_windows_held() {
  return std::unique_lock<std::mutex>(write_window());
}

write_outcome replace_file_at(const std::wstring& path, std::string_view contents, durability kind,
                              system_calls& calls, std::function<void()> wait_notice) {
  stop_requests_wait_for_write_windows();
  holder_wait wait(std::move(wait_notice));
  old_file old;
  if (const write_outcome opened = open_old(path, &old, &wait); opened.status != write_status::ok) {
    return opened;
  }
  if (old.h && old.links > 1) {
    return write_in_place(std::move(old.h), old.final_path, contents, kind, calls);
  }
  // Declared before the temporary, so that the window closes only once the
  // temporary is gone.
  std::unique_lock<std::mutex> window(write_window(), std::defer_lock);
  temporary temp(old.h ? old.final_path : path, calls);
  DWORD error = 0;
  if (!temp.create(&error)) {
    if (old.h && error == ERROR_ACCESS_DENIED) {
      return write_in_place(std::move(old.h), old.final_path, contents, kind, calls);
    }
    return {write_status::cannot_create, error};
  }
  if (!temp.write(contents, kind)) return failed(write_status::cannot_write);
  window.lock();
  if (!temp.name_and_close(contents, kind)) return failed(write_status::cannot_write);
  old.h.reset();  // no handle on the old file may stay open for the rename
  calls.in_write_window();
  if (!temp.rename_over_target(&wait, &error)) return {write_status::cannot_write, error};
  return {};
}

}  // namespace plexrank
