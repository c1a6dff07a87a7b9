// Extended attributes through the Linux calls (flistxattr and the rest).
#include "system/posix_extended_attributes.h"

#include <sys/types.h>
#include <sys/xattr.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

namespace plexrank {

namespace {

// Reads what `call(buffer, size)` fills, growing the buffer while the
// value grows between the call that sizes it and the one that reads it.
template <typename Call>
std::optional<std::string> read_sized(Call call) {
  for (;;) {
    const ssize_t size = call(nullptr, 0);
    if (size < 0) return std::nullopt;
    if (size == 0) return std::string();  // most files: no second call
    std::string buffer(static_cast<std::size_t>(size), '\0');
    const ssize_t got = call(buffer.data(), buffer.size());
    if (got >= 0) {
      buffer.resize(static_cast<std::size_t>(got));
      return buffer;
    }
    if (errno != ERANGE) return std::nullopt;
  }
}

// The names of a file's attributes; none where its file system has none.
std::optional<std::vector<std::string>> names_of(int fd) {
  const std::optional<std::string> list =
      read_sized([fd](char* buffer, std::size_t size) { return flistxattr(fd, buffer, size); });
  if (!list) {
    if (errno == ENOTSUP || errno == ENOSYS) return std::vector<std::string>{};
    return std::nullopt;
  }
  std::vector<std::string> names;
  for (std::size_t at = 0; at < list->size();) {
    const std::size_t end = list->find('\0', at);
    names.push_back(list->substr(at, end - at));
    at = end == std::string::npos ? list->size() : end + 1;
  }
  return names;
}

std::optional<std::string> value_of(int fd, const std::string& name) {
  return read_sized(
      [&](char* buffer, std::size_t size) { return fgetxattr(fd, name.c_str(), buffer, size); });
}

}  // namespace

bool copy_extended_attributes(int from, int to) {
  const std::optional<std::vector<std::string>> wanted = names_of(from);
  const std::optional<std::vector<std::string>> present = names_of(to);
  if (!wanted || !present) return false;
  for (const std::string& name : *present) {
    if (std::find(wanted->begin(), wanted->end(), name) == wanted->end() &&
        fremovexattr(to, name.c_str()) != 0) {
      return false;
    }
  }
  for (const std::string& name : *wanted) {
    const std::optional<std::string> value = value_of(from, name);
    if (!value) return false;
    const bool has = std::find(present->begin(), present->end(), name) != present->end();
    if (has && value_of(to, name) == value) continue;
    if (fsetxattr(to, name.c_str(), value->data(), value->size(), 0) != 0) return false;
  }
  return true;
}

}  // namespace plexrank
