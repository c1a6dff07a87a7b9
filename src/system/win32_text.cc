/*
 * Converts text between UTF-8 and UTF-16, and Windows error codes into messages or errno values.
 * Both conversions call the system twice, first to measure and then to fill a string of exactly
 * that length. error_text passes the system's wide message through utf8_of.
 */
#include "system/win32_text.h"

#include <cerrno>
#include <climits>

#include "system/win32_api.h"

namespace plexrank {

std::optional<std::wstring> utf16_of(std::string_view utf8) {
  // MultiByteToWideChar fails on a length of zero, so without this an empty text would come back
  // as invalid.
  if (utf8.empty()) return std::wstring();
  if (utf8.size() > INT_MAX) return std::nullopt;
  const int in = static_cast<int>(utf8.size());
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), in, nullptr, 0);
  if (n <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), in, wide.data(), n);
  return wide;
}

std::string utf8_of(std::wstring_view utf16) {
  // One UTF-16 unit gives at most three UTF-8 bytes, so this bound keeps the byte count within an
  // int; longer text gives an empty string.
  if (utf16.empty() || utf16.size() > INT_MAX / 3) return {};
  const int in = static_cast<int>(utf16.size());
  const int n = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), in, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string text(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, utf16.data(), in, text.data(), n, nullptr, nullptr);
  return text;
}

std::size_t whole_utf8(std::string_view bytes) {
  // The last byte that is not a continuation byte, among the last four.
  for (std::size_t back = 1; back <= 4 && back <= bytes.size(); ++back) {
    const auto lead = static_cast<unsigned char>(bytes[bytes.size() - back]);
    if ((lead & 0xC0) == 0x80) continue;
    // The lead byte tells the sequence's length, and back how much of it is here. For "a" E2 82,
    // back is 2 at E2 and length 3, so 1 byte is whole; with AC added, back is 3 and all 4 are.
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return length > back ? bytes.size() - back : bytes.size();
  }
  // Empty input, or four continuation bytes in a row, which no following byte could complete.
  return bytes.size();
}

bool held_by_another(unsigned long error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

std::string error_text(unsigned long error) {
  // Windows' own words for these ("The process cannot access the file
  // because it is being used by another process") read as a fault of this
  // run; a host needs to know that another program has the file open.
  if (held_by_another(error)) return "the file is used by another program";
  // FormatMessageW allocates the buffer and stores its address here, hence the cast; on failure it
  // stays null, which LocalFree accepts.
  wchar_t* words = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&words), 0, nullptr);
  std::string text = n > 0 ? utf8_of(std::wstring_view(words, n)) : "";
  LocalFree(words);
  while (!text.empty() &&
         (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.')) {
    text.pop_back();
  }
  return text.empty() ? "error " + std::to_string(error) : text;
}

int errno_of(unsigned long error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return EACCES;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_INVALID_PARAMETER: return EINVAL;
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION: return ENOSYS;
    default: return EIO;
  }
}

}  // namespace plexrank
