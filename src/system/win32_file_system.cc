#include "system/win32_file_system.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <iterator>
#include <utility>
#include <vector>

#include "system/errno_text.h"
#include "system/journal_format.h"
#include "system/paths.h"
#include "system/win32_api.h"
#include "system/win32_text.h"

namespace plexrank {

namespace {

// A game directory: its path as Windows resolved the argument, or nothing
// when the argument did not resolve (every file in it is then missing).
struct win32_directory final : directory_handle {
  std::optional<std::wstring> path;
};

constexpr DWORD kShareReadAndDelete = FILE_SHARE_READ | FILE_SHARE_DELETE;

// GetFullPathNameW: the absolute path, "." and ".." resolved, "/" as "\".
std::optional<std::wstring> full_path_of(const std::wstring& path) {
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n =
        GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (n == 0) return std::nullopt;
    if (n < full.size()) {
      full.resize(n);
      return full;
    }
    full.resize(n);  // n is the size needed, the closing zero included
  }
}

bool is_absolute(std::string_view name) {
  return windows_drive_of(name) != 0 || name.starts_with('\\') || name.starts_with('/');
}

std::wstring parent_of(const std::wstring& path) {
  return path.substr(0, path.find_last_of(L'\\'));
}

std::wstring last_component_of(const std::wstring& path) {
  return path.substr(path.find_last_of(L'\\') + 1);
}

// Calls f(entry) for every entry of the directory at `dir` (extended form);
// false when it cannot be listed.
template <typename F>
bool for_each_entry(const std::wstring& dir, F&& f) {
  WIN32_FIND_DATAW entry;
  const HANDLE list = FindFirstFileExW((dir + L"\\*").c_str(), FindExInfoBasic, &entry,
                                       FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (list == INVALID_HANDLE_VALUE) return false;
  do {
    f(entry);
  } while (FindNextFileW(list, &entry));
  FindClose(list);
  return true;
}

bool is_regular(HANDLE h, BY_HANDLE_FILE_INFORMATION* info) {
  return GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, info) &&
         (info->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::int64_t size_of(DWORD high, DWORD low) {
  return static_cast<std::int64_t>((std::uint64_t{high} << 32) | low);
}

// A regular file read with ReadFile at an offset; its size is taken once,
// when it opens.
class handle_file final : public random_access_file {
 public:
  handle_file(unique_handle h, std::int64_t size) : h_(std::move(h)), size_(size) {}

  std::int64_t size() const override { return size_; }

  read_result read_at(std::int64_t offset, std::span<std::uint8_t> out) const override {
    if (offset < 0) return {read_status::failed, 0, errno_text(EINVAL)};
    std::size_t have = 0;
    while (have < out.size()) {
      const auto at = static_cast<std::uint64_t>(offset) + have;
      OVERLAPPED where{};
      where.Offset = static_cast<DWORD>(at & 0xFFFFFFFFu);
      where.OffsetHigh = static_cast<DWORD>(at >> 32);
      const auto ask = static_cast<DWORD>(std::min<std::size_t>(out.size() - have, 1u << 30));
      DWORD got = 0;
      if (!ReadFile(h_.get(), out.data() + have, ask, &got, &where)) {
        const DWORD error = GetLastError();
        if (error == ERROR_HANDLE_EOF) break;
        return {read_status::failed, 0, error_text(error)};
      }
      if (got == 0) break;  // the end of the file
      have += got;
    }
    return {read_status::ok, have};
  }

 private:
  unique_handle h_;
  std::int64_t size_;
};

opened_file failed_open(DWORD error) {
  const bool exhausted = error == ERROR_TOO_MANY_OPEN_FILES || error == ERROR_NO_SYSTEM_RESOURCES ||
                         error == ERROR_NOT_ENOUGH_MEMORY;
  const bool absent = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
  return {nullptr, exhausted ? open_status::no_handles : open_status::missing,
          absent ? "" : error_text(error)};
}

// Serves the regular file at `path` as win32_file_system.h describes;
// `error` is what the opening failed with, 0 when it did not.
opened_file open_regular(const std::wstring& path, DWORD* error = nullptr) {
  unique_handle h(CreateFileW(path.c_str(), GENERIC_READ, kShareReadAndDelete, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  const DWORD failed = h ? 0 : GetLastError();
  if (error != nullptr) *error = failed;
  if (!h) return failed_open(failed);
  BY_HANDLE_FILE_INFORMATION info;
  if (!is_regular(h.get(), &info)) return {nullptr, open_status::missing};
  const std::int64_t size = size_of(info.nFileSizeHigh, info.nFileSizeLow);
  auto file = std::make_unique<handle_file>(std::move(h), size);
  if (size > kWholeFileLimit) return {std::move(file), open_status::ok};
  const auto n = static_cast<std::size_t>(size);
  auto bytes = std::make_unique_for_overwrite<std::uint8_t[]>(n);
  const read_result got = file->read_at(0, std::span(bytes.get(), n));
  // A file that changed under the whole read is read as its readers ask.
  if (got.status != read_status::ok || got.bytes != n) return {std::move(file), open_status::ok};
  return {std::make_unique<memory_file>(std::move(bytes), n), open_status::ok};
}

// The one entry beside `path` that matches its last component ignoring
// ASCII case, for a directory that tells case apart.
opened_file open_case_insensitive_match(const std::wstring& path) {
  const std::string wanted = utf8_of(last_component_of(path));
  std::wstring match;
  int matches = 0;
  const bool listed = for_each_entry(parent_of(path), [&](const WIN32_FIND_DATAW& entry) {
    if (!equal_ignoring_ascii_case(utf8_of(entry.cFileName), wanted)) return;
    match = entry.cFileName;
    ++matches;
  });
  if (!listed) return failed_open(GetLastError());
  return matches == 1 ? open_regular(parent_of(path) + L"\\" + match) : opened_file{};
}

// The reason for a failure at `path`, told as the POSIX build tells it:
// a directory when one stands there (which Windows refuses as "Access is
// denied"), else Windows' text for `error`, else `otherwise`.
std::string reason_of(DWORD error, const std::wstring& path, const char* otherwise) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return errno_text(EISDIR);
  }
  return error != 0 ? error_text(error) : otherwise;
}

// One try at reading the file at `path` whole into `contents`; `error` is
// Windows' code for what failed, 0 when no call did.
whole_file_result read_whole(const std::wstring& path, read_limit limit, std::string* contents,
                             DWORD* error) {
  const unique_handle h(CreateFileW(path.c_str(), GENERIC_READ, kShareReadAndDelete, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  const auto cannot_read = [&](DWORD failed) {
    *error = failed;
    return whole_file_result{whole_file_status::cannot_read,
                             reason_of(failed, path, "the file changed while it was read")};
  };
  if (!h) {
    const DWORD failed = GetLastError();
    if (failed == ERROR_FILE_NOT_FOUND || failed == ERROR_PATH_NOT_FOUND) {
      return {whole_file_status::missing, errno_text(ENOENT)};
    }
    return cannot_read(failed);
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!is_regular(h.get(), &info)) return {whole_file_status::cannot_read, "not a regular file"};
  const auto size = static_cast<std::uint64_t>(size_of(info.nFileSizeHigh, info.nFileSizeLow));
  DWORD failed = 0;
  const auto next = [&](char* buffer, std::size_t want) -> std::int64_t {
    DWORD n = 0;
    if (ReadFile(h.get(), buffer, static_cast<DWORD>(want), &n, nullptr)) return n;
    failed = GetLastError();
    return -1;
  };
  return read_limited(limit, size, contents, next, [&] { return cannot_read(failed); });
}

}  // namespace

bool holder_wait::waited() {
  static constexpr DWORD kDelays[] = {10, 20, 40, 80, 160, 250, 250, 250, 250, 250, 250, 250};
  constexpr unsigned long kNoticeMs = 1000;
  if (attempt_ >= static_cast<int>(std::size(kDelays))) return false;
  if (waited_ms_ >= kNoticeMs && tell_) std::exchange(tell_, nullptr)();
  Sleep(kDelays[attempt_]);
  waited_ms_ += kDelays[attempt_++];
  return true;
}

std::optional<std::wstring> native_path(const game_dir& dir, std::string_view name) {
  const std::optional<std::wstring> wide = utf16_of(name);
  if (!wide || wide->empty()) return std::nullopt;
  std::wstring joined = *wide;
  if (const auto* d = dynamic_cast<const win32_directory*>(dir.handle())) {
    if (!d->path) return std::nullopt;
    if (!is_absolute(name)) joined = *d->path + L"\\" + *wide;
  }
  const std::optional<std::wstring> full = full_path_of(joined);
  if (!full) return std::nullopt;
  return windows_extended_path<wchar_t>(*full);
}

std::string win32_file_system::current_directory() {
  std::wstring cwd(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetCurrentDirectoryW(static_cast<DWORD>(cwd.size()), cwd.data());
    if (n == 0) return {};
    if (n < cwd.size()) {
      cwd.resize(n);
      return utf8_of(cwd);
    }
    cwd.resize(n);
  }
}

game_dir win32_file_system::open_game_dir(std::string_view cwd, const std::string& argument) {
  // "D:game1" is relative to the current directory of drive D, which
  // Windows keeps for each drive.
  std::string base(cwd);
  const char drive = windows_drive_of(argument);
  const bool drive_relative =
      drive != 0 && (argument.size() == 2 || (argument[2] != '\\' && argument[2] != '/'));
  const char cwd_drive = windows_drive_of(without_extended_prefix(cwd));
  if (drive_relative && std::toupper(drive) != std::toupper(cwd_drive)) {
    const std::optional<std::wstring> drive_dir = full_path_of({static_cast<wchar_t>(drive), L':'});
    if (drive_dir) base = utf8_of(*drive_dir);
  }
  auto dir = std::make_shared<win32_directory>();
  if (const std::optional<std::wstring> wide = utf16_of(argument)) dir->path = full_path_of(*wide);
  std::string reason = error_text(ERROR_PATH_NOT_FOUND);
  if (dir->path) {
    const DWORD attributes = GetFileAttributesW(dir->path->c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      reason = error_text(GetLastError());
    } else {
      reason = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? "" : error_text(ERROR_DIRECTORY);
    }
  }
  return game_dir(windows_directory_prefix(base, argument), std::move(dir), std::move(reason));
}

opened_file win32_file_system::open_input(const game_dir& dir, std::string_view name) {
  const std::optional<std::wstring> path = native_path(dir, name);
  if (!path || !dir.reason().empty()) return {};  // its files are missing, for its reason
  // Another program that holds the file (a sync client still writing it)
  // is waited for as a replacement waits for one.
  holder_wait wait([&] { tell_wait(dir.path_of(name)); });
  for (;;) {
    DWORD error = 0;
    opened_file f = open_regular(*path, &error);
    if (error == ERROR_FILE_NOT_FOUND) return open_case_insensitive_match(*path);
    if (!held_by_another(error) || !wait.waited()) return f;
  }
}

// Another program that holds the file (held_by_another) is waited for as a
// replacement waits for one.
whole_file_result win32_file_system::read_file(const game_dir& dir, std::string_view name,
                                               read_limit limit, std::string* contents) {
  const std::optional<std::wstring> path = native_path(dir, name);
  if (!path) return {whole_file_status::missing, errno_text(ENOENT)};
  holder_wait wait([&] { tell_wait(dir.path_of(name)); });
  for (;;) {
    DWORD error = 0;
    whole_file_result got = read_whole(*path, limit, contents, &error);
    if (!held_by_another(error) || !wait.waited()) return got;
  }
}

write_result win32_file_system::replace_file(const game_dir& dir, std::string_view name,
                                             std::string_view contents, durability kind) {
  const std::optional<std::wstring> path = native_path(dir, name);
  if (!path) return {write_status::cannot_create, errno_text(ENOENT)};
  const write_outcome written =
      replace_file_at(*path, contents, kind, calls(), [&] { tell_wait(dir.path_of(name)); });
  if (written.status == write_status::ok) return {};
  if (written.status == write_status::unprotected) {
    return {written.status, journal_format::unprotected_reason(error_text(written.error))};
  }
  return {written.status, reason_of(written.error, *path, "the file was not written in full")};
}

recovery_result win32_file_system::recover_file(const game_dir& dir, std::string_view name) {
  const std::optional<std::wstring> path = native_path(dir, name);
  if (!path) return {};
  unsigned long error = 0;
  std::wstring kept;
  const recovery_status status = recover_file_at(*path, calls(), &error, &kept);
  if (status == recovery_status::kept) {
    const std::wstring_view journal = std::wstring_view(kept).substr(kept.find_last_of(L'\\') + 1);
    return {status,
            error != 0
                ? journal_format::unremoved_reason(utf8_of(journal), error_text(error))
                : journal_format::kept_reason(utf8_of(journal), journal_format::kLaterVersion)};
  }
  if (status != recovery_status::failed) return {status, {}};
  return {status, error_text(error)};
}

lock_result win32_file_system::lock_file(const game_dir& dir, std::string_view name, lock_use use) {
  const std::optional<std::wstring> path = native_path(dir, name);
  if (!path) return {lock_status::nothing, nullptr, {}};
  return lock_file_at(*path, use);
}

}  // namespace plexrank
