// A name in the program's UTF-8 as a std::filesystem::path, and back, for
// the tools and tests that reach files through the standard library. On
// Windows a narrow string would be read in the ANSI code page, so the text
// goes through char8_t; elsewhere the bytes are the name as they are.
#ifndef PLEXRANK_SYSTEM_UTF8_PATH_H_
#define PLEXRANK_SYSTEM_UTF8_PATH_H_

#include <filesystem>
#include <string>
#include <string_view>

namespace plexrank {

inline std::filesystem::path utf8_path(std::string_view name) {
#ifdef _WIN32
  return std::filesystem::path(std::u8string(name.begin(), name.end()));
#else
  return std::filesystem::path(name);
#endif
}

inline std::string utf8_string(const std::filesystem::path& path) {
#ifdef _WIN32
  const std::u8string name = path.u8string();
  return std::string(name.begin(), name.end());
#else
  return path.string();
#endif
}

}  // namespace plexrank

#endif  // PLEXRANK_SYSTEM_UTF8_PATH_H_
