// The C library's words for an error number, as strerror gives them
// ("Permission denied"), safe on any thread: the reads that fail are on
// the pass's threads.
#ifndef PLEXRANK_SYSTEM_ERRNO_TEXT_H_
#define PLEXRANK_SYSTEM_ERRNO_TEXT_H_

#include <string>
#include <system_error>

namespace plexrank {

inline std::string errno_text(int error) {
  return std::generic_category().message(error);
}

}  // namespace plexrank

#endif  // PLEXRANK_SYSTEM_ERRNO_TEXT_H_
