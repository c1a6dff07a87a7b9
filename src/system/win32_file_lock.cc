// The score history's lock on Windows: a byte of a hidden companion,
// NAME.plexrank-lock, beside the file the name resolves to, or of the file
// itself where it is written in place or no companion can be made. Why,
// and how the two kinds exclude each other: docs/design.md, "How a file is
// replaced", and lock_existing.
#include <algorithm>
#include <cerrno>
#include <string_view>

#include "system/errno_text.h"
#include "system/paths.h"
#include "system/win32_api.h"
#include "system/win32_file_system.h"
#include "system/win32_text.h"

namespace plexrank {

namespace {

constexpr DWORD kFarByteHigh = 0x7FFFFFFF;  // the lock byte of a file locked itself

class handle_lock final : public held_lock {
 public:
  explicit handle_lock(unique_handle h) : h_(std::move(h)) {}  // closing unlocks

 private:
  unique_handle h_;
};

int lock_error(DWORD error) {
  return error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION ? ENOLCK : errno_of(error);
}

lock_result failed_lock(DWORD error) {
  return {lock_status::failed, nullptr, errno_text(lock_error(error))};
}

lock_result busy() {
  return {lock_status::busy, nullptr, {}};
}

// Takes the lock byte at `high` of the file open at `h`, which then holds
// it, without waiting: busy while another holds it, so that the run's own
// wait (with its notice and its bound) applies.
lock_result lock_byte(unique_handle h, lock_use use, DWORD high) {
  OVERLAPPED at{};
  at.OffsetHigh = high;
  const DWORD flags =
      LOCKFILE_FAIL_IMMEDIATELY | (use == lock_use::update ? LOCKFILE_EXCLUSIVE_LOCK : 0);
  if (LockFileEx(h.get(), flags, 0, 1, 0, &at)) {
    return {lock_status::locked, std::make_unique<handle_lock>(std::move(h)), {}};
  }
  const DWORD error = GetLastError();
  if (held_by_another(error) || error == ERROR_IO_PENDING) return busy();
  return failed_lock(error);
}

// NAME.plexrank-lock beside the history at `history`, NAME cut so that the
// companion's name is no longer than a name may be.
std::wstring companion_of(const std::wstring& history) {
  constexpr std::wstring_view kMark = L".plexrank-lock";
  constexpr std::size_t kNameMax = 255;
  const std::size_t name_at = history.find_last_of(L'\\') + 1;
  const std::size_t keep = std::min(history.size() - name_at, kNameMax - kMark.size());
  return history.substr(0, name_at + keep).append(kMark);
}

// Opens what stands at `path`, for `access`, without keeping anyone from
// anything.
unique_handle open_sharing_all(const std::wstring& path, DWORD access, DWORD flags) {
  return unique_handle(CreateFileW(path.c_str(), access,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, flags, nullptr));
}

// The companion's lock; nothing when the companion cannot be created.
// Busy while another run holds it, while it is on its way out (deleted
// once its last handle closes, it can be neither opened nor made anew
// until then), and while another program holds it open without sharing.
lock_result lock_companion(const std::wstring& history, lock_use use) {
  const std::wstring path = companion_of(history);
  unique_handle h;
  // Denied while the companion is on its way out; denied with none there,
  // the folder is one this user may not write, unless the companion went
  // between the two calls, which a second try tells.
  for (int tries = 0; !h; ++tries) {
    h = unique_handle(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE,
                                  nullptr));
    if (!h && GetLastError() == ERROR_ACCESS_DENIED) {
      // One that this user may not delete, made by one who may: locked all
      // the same, and deleted as that one's handle asked, once all close.
      h = open_sharing_all(path, GENERIC_READ, FILE_ATTRIBUTE_NORMAL);
    }
    if (h) break;
    const DWORD error = GetLastError();
    if (held_by_another(error)) return busy();
    if (error != ERROR_ACCESS_DENIED) return {lock_status::nothing, nullptr, {}};
    const bool there = GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES ||
                       GetLastError() != ERROR_FILE_NOT_FOUND;
    if (there) return busy();
    if (tries == 1) return {lock_status::nothing, nullptr, {}};
  }
  const HANDLE opened = h.get();
  lock_result got = lock_byte(std::move(h), use, 0);
  FILE_STANDARD_INFO state{};
  if (got.status == lock_status::locked &&
      GetFileInformationByHandleEx(opened, FileStandardInfo, &state, sizeof state) &&
      state.DeletePending) {
    return busy();  // let go, so that it goes and the next try makes it anew
  }
  return got;
}

// What stands at `path`, if anything, and where its lock is held; the
// handle that told is closed before any lock is waited for, since a handle
// on the history keeps the run that holds the lock from renaming over it.
struct lock_place {
  bool exists = false;
  bool regular = false;
  bool linked_elsewhere = false;  // more than one hard link
  std::wstring final_path;
  DWORD error = 0;  // of the open, when nothing stands there
};

lock_place place_of(const std::wstring& path) {
  lock_place p;
  const unique_handle file = open_sharing_all(path, 0, FILE_ATTRIBUTE_NORMAL);
  if (!file) {
    p.error = GetLastError();
    return p;
  }
  p.exists = true;
  BY_HANDLE_FILE_INFORMATION info;
  p.regular = GetFileType(file.get()) == FILE_TYPE_DISK &&
              GetFileInformationByHandle(file.get(), &info) &&
              (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  p.linked_elsewhere = p.regular && info.nNumberOfLinks > 1;
  p.final_path = final_path_of(file.get(), path);
  return p;
}

// The lock byte of the file itself; busy while another program holds the
// file open without sharing it, as a sync client or an editor may, so that
// the run's wait says so and ends at its bound.
lock_result lock_itself(const std::wstring& path, lock_use use) {
  unique_handle h(CreateFileW(path.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return {lock_status::nothing, nullptr, {}};
    if (held_by_another(error)) return busy();
    return failed_lock(error);
  }
  return lock_byte(std::move(h), use, kFarByteHigh);
}

// The lock of a history that stands at `path` (`final_path`) with one
// link. The companion's, where this run can open or create it; but a run
// that can do neither locks the file itself, so a run that holds the
// companion also asks for the file's lock, and lets it go before it reads.
// A run that has the file's lock and then finds a companion made
// meanwhile lets the file go and tries again: so no run holds the file's
// lock while another that waited for it holds the companion. Either lock
// held by another is busy, and neither is then kept. A busy companion is
// asked for again here for a while before the run is told (every 5 ms
// for a quarter of a second), so that runs that wait look at the history
// itself (place_of) seldom: any handle on it, even one that reads
// nothing, keeps the run that holds the lock from renaming over it.
lock_result lock_existing(const std::wstring& path, const std::wstring& final_path, lock_use use) {
  constexpr int kCompanionTries = 50;
  lock_result companion = lock_companion(final_path, use);
  for (int tries = 1; companion.status == lock_status::busy && tries < kCompanionTries; ++tries) {
    Sleep(5);
    companion = lock_companion(final_path, use);
  }
  if (companion.status == lock_status::locked) {
    lock_result itself = lock_itself(path, use);
    const bool kept = itself.status == lock_status::busy || itself.status == lock_status::failed;
    return kept ? std::move(itself) : std::move(companion);
  }
  if (companion.status != lock_status::nothing) return companion;
  lock_result itself = lock_itself(path, use);
  if (itself.status == lock_status::locked &&
      GetFileAttributesW(companion_of(final_path).c_str()) != INVALID_FILE_ATTRIBUTES) {
    return busy();
  }
  return itself;
}

}  // namespace

lock_result lock_file_at(const std::wstring& path, lock_use use) {
  const lock_place p = place_of(path);
  if (p.exists && !p.regular) return {lock_status::nothing, nullptr, {}};  // the read fails alike
  if (p.linked_elsewhere) return lock_itself(path, use);
  if (p.exists) return lock_existing(path, p.final_path, use);
  if (use == lock_use::read || p.error != ERROR_FILE_NOT_FOUND) {
    return {lock_status::nothing, nullptr, {}};
  }
  // A history yet to be written: the companion beside where it will stand,
  // in the folder as the file system names it when it can tell.
  const std::wstring folder = windows_folder_of(std::wstring_view(path));
  std::wstring final_folder = folder;
  if (const unique_handle dir = open_sharing_all(folder, 0, FILE_FLAG_BACKUP_SEMANTICS)) {
    final_folder = final_path_of(dir.get(), folder);
  }
  const std::wstring_view name = std::wstring_view(path).substr(path.find_last_of(L'\\') + 1);
  return lock_companion(windows_path_in(std::wstring_view(final_folder), name), use);
}

}  // namespace plexrank
