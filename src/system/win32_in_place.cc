// Writing a file in place on Windows, and finishing such a write that a run
// did not: the rules head win32_file_system.h (write_in_place,
// recover_file_at); the journal's bytes are journal_format.h's.
#include <algorithm>
#include <array>
#include <cstdint>
#include <mutex>
#include <string>

#include "system/journal_format.h"
#include "system/win32_api.h"
#include "system/win32_file_system.h"
#include "system/win32_text.h"

namespace plexrank {

namespace {

namespace jf = journal_format;

const std::wstring kJournalMark(jf::kMark.begin(), jf::kMark.end());
constexpr std::size_t kNameMax = 255;
constexpr std::size_t kPiece = 64 * 1024;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// NAME.plexrank-journal beside the file at `final_path`. A name too long
// for that is cut, and a hash of the whole name added, so that two long
// names that begin alike never share one journal.
std::wstring journal_path_of(const std::wstring& final_path) {
  const std::size_t name_at = final_path.find_last_of(L'\\') + 1;
  const std::size_t name_size = final_path.size() - name_at;
  if (name_size + kJournalMark.size() <= kNameMax) return final_path + kJournalMark;
  const std::string hash = jf::name_hash(utf8_of(std::wstring_view(final_path).substr(name_at)));
  return final_path.substr(0, name_at + kNameMax - kJournalMark.size() - hash.size()) +
         std::wstring(hash.begin(), hash.end()) + kJournalMark;
}

std::uint64_t word_of(DWORD high, DWORD low) {
  return (std::uint64_t{high} << 32) | low;
}

// What tells the file open at `h` from every other: its volume and its
// index there, which on NTFS holds a count of the reuses of its record, so
// that a file put in place of a removed one has another. (Its creation
// time would not tell: NTFS gives a file made soon after another of its
// name was removed that one's, and other file systems give the time of
// the last change.) The words are journal_format.h's file_identity.
bool identity_of(HANDLE h, jf::file_identity* id) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h, &info)) return false;
  *id = {info.dwVolumeSerialNumber, word_of(info.nFileIndexHigh, info.nFileIndexLow), 0, 0};
  // The 128-bit index of file systems whose index is longer (ReFS), where
  // Windows gives it.
  FILE_ID_INFO ids{};
  if (GetFileInformationByHandleEx(h, FileIdInfo, &ids, sizeof ids)) {
    id->device = ids.VolumeSerialNumber;
    id->number = id->birth_seconds = 0;
    for (int i = 7; i >= 0; --i) {
      id->number = (id->number << 8) | ids.FileId.Identifier[i];
      id->birth_seconds = (id->birth_seconds << 8) | ids.FileId.Identifier[8 + i];
    }
  }
  return true;
}

std::uint64_t size_of(HANDLE h) {
  LARGE_INTEGER size{};
  return GetFileSizeEx(h, &size) ? static_cast<std::uint64_t>(size.QuadPart) : ~std::uint64_t{0};
}

// Reads `size` bytes at `at` into `to`; false when a read fails or the file
// ends first (ERROR_HANDLE_EOF).
bool read_exactly(HANDLE h, char* to, std::size_t size, std::uint64_t at) {
  while (size > 0) {
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(at & 0xFFFFFFFFu);
    where.OffsetHigh = static_cast<DWORD>(at >> 32);
    DWORD got = 0;
    if (!ReadFile(h, to, static_cast<DWORD>(std::min<std::size_t>(size, kPiece)), &got, &where)) {
      return false;
    }
    if (got == 0) {
      SetLastError(ERROR_HANDLE_EOF);
      return false;
    }
    to += got;
    size -= got;
    at += got;
  }
  return true;
}

bool cut_to(HANDLE h, std::uint64_t size) {
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
  return SetFileInformationByHandle(h, FileEndOfFileInfo, &end, sizeof end) != 0;
}

// Written from the start, cut to length and, when flushed, on the disk.
bool written(HANDLE file, std::string_view contents, durability kind, system_calls& calls) {
  return write_all(file, contents, 0, calls) && cut_to(file, contents.size()) &&
         (kind == durability::plain || calls.flush_file(file));
}

// The journal of one in-place write: made before the file is touched, and
// removed once the write is done or undone.
class journal {
 public:
  journal(const std::wstring& final_path, system_calls& calls)
      : path_(journal_path_of(final_path)), buffer_(kPiece, '\0'), calls_(calls) {}
  journal(const journal&) = delete;
  journal& operator=(const journal&) = delete;

  // Makes it: the old contents of the file at `final_path`, open for
  // writing at `file`, and the new `contents`, flushed. False, with the
  // error set and nothing left, when it cannot; nothing is left either
  // when an exception (memory that runs out) passes through.
  bool create(const std::wstring& final_path, HANDLE file, std::string_view contents) {
    const unique_handle old(CreateFileW(final_path.c_str(), GENERIC_READ, kShareAll, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    jf::file_identity id, file_id;
    if (!old || !identity_of(old.get(), &id) || !identity_of(file, &file_id)) return false;
    if (id != file_id) {
      SetLastError(ERROR_FILE_INVALID);  // the name now leads to another file
      return false;
    }
    h_ = unique_handle(CreateFileW(path_.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                   FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h_) return false;
    try {
      if (filled(old.get(), id, contents)) return true;
    } catch (...) {
      remove();
      throw;
    }
    const DWORD error = GetLastError();
    remove();
    SetLastError(error);
    return false;
  }

  enum class found { none, whole, later, failed };

  // Opens a journal a run left. One cut short (its run stopped before it
  // touched the file) is removed, and counts as none; so does what is not
  // a journal at all, which is left as it is. One of a later version of
  // the program is kept, for that version to finish.
  found open() {
    h_ = unique_handle(CreateFileW(path_.c_str(), GENERIC_READ | DELETE,
                                   FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h_) {
      const DWORD error = GetLastError();
      const DWORD attributes = GetFileAttributesW(path_.c_str());
      const bool directory =
          attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
      SetLastError(error);
      return error == ERROR_FILE_NOT_FOUND || directory ? found::none : found::failed;
    }
    const std::uint64_t size = size_of(h_.get());
    std::array<char, jf::kHeaderSize> bytes{};
    const std::size_t got = static_cast<std::size_t>(std::min<std::uint64_t>(size, bytes.size()));
    if (!read_exactly(h_.get(), bytes.data(), got, 0)) return found::failed;
    switch (jf::parse_header(std::string_view(bytes.data(), got), &header_)) {
      case jf::parsed::foreign: h_.reset(); return found::none;
      case jf::parsed::later: h_.reset(); return found::later;
      case jf::parsed::whole:
        if (size == new_at() + header_.new_size &&
            hashes_to(old_at(), header_.old_size, header_.old_hash) &&
            hashes_to(new_at(), header_.new_size, header_.new_hash)) {
          return found::whole;
        }
        break;
      case jf::parsed::cut: break;
    }
    remove();
    return found::none;
  }

  // How the file open at `file` stands to the write (journal_format.h):
  // one whose identity is not the journal's whole is `other`, since a
  // volume's serial number does not change (never `unknown`); nothing, with the error set,
  // when it cannot be read.
  std::optional<jf::stands> compare(HANDLE file) {
    jf::file_identity id;
    if (!identity_of(file, &id)) return std::nullopt;
    if (id != header_.file) return jf::stands::other;
    const std::uint64_t size = size_of(file);
    jf::comparison c(header_, size);
    std::string was(kPiece, '\0'), will(kPiece, '\0');
    for (std::uint64_t at = 0; at < size && c.open(); at += kPiece) {
      const auto part = [&](std::uint64_t length) {
        return static_cast<std::size_t>(
            std::min<std::uint64_t>(kPiece, length - std::min(length, at)));
      };
      const std::size_t n = part(size), olds = part(header_.old_size),
                        news = part(header_.new_size);
      if (!read_exactly(file, buffer_.data(), n, at) ||
          !read_exactly(h_.get(), was.data(), olds, old_at() + at) ||
          !read_exactly(h_.get(), will.data(), news, new_at() + at)) {
        return std::nullopt;
      }
      c.add(std::string_view(buffer_.data(), n), std::string_view(was.data(), olds),
            std::string_view(will.data(), news));
    }
    return c.result();
  }

  // Puts the old contents back into `file`, cut to length and flushed.
  bool restore(HANDLE file) {
    for (std::uint64_t at = 0; at < header_.old_size; at += kPiece) {
      const auto n =
          static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, header_.old_size - at));
      if (!read_exactly(h_.get(), buffer_.data(), n, old_at() + at) ||
          !write_all(file, std::string_view(buffer_.data(), n), at, calls_)) {
        return false;
      }
    }
    return cut_to(file, header_.old_size) && calls_.flush_file(file);
  }

  // Deletes the journal that this handle is open on, whatever name
  // reaches it now.
  bool remove() {
    FILE_DISPOSITION_INFO gone{TRUE};
    if (!h_ || SetFileInformationByHandle(h_.get(), FileDispositionInfo, &gone, sizeof gone)) {
      h_.reset();
      return true;
    }
    h_.reset();
    return DeleteFileW(path_.c_str()) != 0;
  }

  const std::wstring& path() const { return path_; }

 private:
  std::uint64_t old_at() const { return jf::header_size(header_); }
  std::uint64_t new_at() const { return old_at() + header_.old_size; }

  // Fills the journal just made from the file open at `old`, whose
  // identity is `id`, and `contents`, and flushes it.
  bool filled(HANDLE old, const jf::file_identity& id, std::string_view contents) {
    header_ = {};  // version 2, whose size old_at() gives
    header_.old_size = size_of(old);
    jf::hash64 old_hash;
    for (std::uint64_t at = 0; at < header_.old_size; at += kPiece) {
      const auto n =
          static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, header_.old_size - at));
      const std::string_view piece(buffer_.data(), n);
      if (!read_exactly(old, buffer_.data(), n, at) ||
          !write_all(h_.get(), piece, old_at() + at, calls_)) {
        return false;
      }
      old_hash.add(piece);
    }
    header_ = {2, header_.old_size, old_hash.value(), contents.size(), jf::hash_of(contents), id};
    const std::array<char, jf::kHeaderSize> header = jf::header_text(header_);
    return write_all(h_.get(), contents, new_at(), calls_) &&
           write_all(h_.get(), std::string_view(header.data(), header.size()), 0, calls_) &&
           calls_.flush_file(h_.get());
  }

  // Whether the journal's `size` bytes from `at` have the hash `hash`.
  bool hashes_to(std::uint64_t at, std::uint64_t size, std::uint64_t hash) {
    jf::hash64 h;
    for (std::uint64_t done = 0; done < size; done += kPiece) {
      const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, size - done));
      if (!read_exactly(h_.get(), buffer_.data(), n, at + done)) return false;
      h.add(std::string_view(buffer_.data(), n));
    }
    return h.value() == hash;
  }

  std::wstring path_;
  unique_handle h_;
  std::string buffer_;  // the pieces read pass through it: had before the journal is made
  system_calls& calls_;
  jf::header header_;
};

}  // namespace

bool write_all(HANDLE file, std::string_view bytes, std::uint64_t at, system_calls& calls) {
  while (!bytes.empty()) {
    const auto ask = static_cast<unsigned long>(std::min<std::size_t>(bytes.size(), 1u << 30));
    unsigned long n = 0;
    if (!calls.write_at(file, bytes.data(), ask, at, &n)) return false;
    if (n == 0) {
      SetLastError(ERROR_WRITE_FAULT);
      return false;
    }
    bytes.remove_prefix(n);
    at += n;
  }
  return true;
}

write_outcome write_in_place(unique_handle file, const std::wstring& final_path,
                             std::string_view contents, durability kind, system_calls& calls) {
  const auto failed = [](write_status status) { return write_outcome{status, GetLastError()}; };
  if (kind == durability::plain) {
    if (!written(file.get(), contents, kind, calls)) return failed(write_status::cannot_write);
    return file.close() ? write_outcome{} : failed(write_status::cannot_write);
  }
  const std::unique_lock<std::mutex> window = write_windows_held();
  journal undo(final_path, calls);
  if (!undo.create(final_path, file.get(), contents)) return failed(write_status::unprotected);
  if (written(file.get(), contents, kind, calls)) {
    undo.remove();
    return file.close() ? write_outcome{} : failed(write_status::cannot_write);
  }
  const DWORD error = GetLastError();
  if (undo.restore(file.get())) undo.remove();  // else the next run restores it
  return {write_status::cannot_write, error};
}

recovery_status recover_file_at(const std::wstring& path, system_calls& calls, unsigned long* error,
                                std::wstring* kept) {
  const std::unique_lock<std::mutex> window = write_windows_held();
  const auto fail = [error] {
    *error = GetLastError();
    return recovery_status::failed;
  };
  std::wstring final_path;
  {
    const unique_handle seen(CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
    BY_HANDLE_FILE_INFORMATION info;
    // A history that is not there, or no regular file, is not read either.
    if (!seen || GetFileType(seen.get()) != FILE_TYPE_DISK ||
        !GetFileInformationByHandle(seen.get(), &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return recovery_status::none;
    }
    final_path = final_path_of(seen.get(), path);
  }
  journal undo(final_path, calls);
  // A journal no longer needed that cannot be removed is kept, named, so
  // that no write goes on beside it.
  const auto done = [&](recovery_status status) {
    if (undo.remove()) return status;
    *error = GetLastError();
    *kept = undo.path();
    return recovery_status::kept;
  };
  switch (undo.open()) {
    case journal::found::none: return recovery_status::none;
    case journal::found::failed: return fail();
    case journal::found::later: *kept = undo.path(); return recovery_status::kept;
    case journal::found::whole: break;
  }
  const unique_handle file(CreateFileW(final_path.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll,
                                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return fail();
  const std::optional<jf::stands> stands = undo.compare(file.get());
  if (!stands) return fail();
  switch (*stands) {
    case jf::stands::other:
    case jf::stands::unknown:
    case jf::stands::later: return done(recovery_status::outdated);
    case jf::stands::written:
      if (!calls.flush_file(file.get())) return fail();
      return done(recovery_status::finished);
    case jf::stands::torn: break;
  }
  if (!undo.restore(file.get())) return fail();
  return done(recovery_status::restored);
}

}  // namespace plexrank
