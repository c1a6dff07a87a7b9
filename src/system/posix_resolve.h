// Following a path's symbolic links as opening it would, to the file at its
// end: the directory that file stands in (as a descriptor) and its name
// there. Both the output-file module and the history's lock work on that
// file rather than on the name as typed, so that every name reaching one
// file (a link, a relative or an absolute path) reaches the same one.
//
// Shared directories. In a directory that is sticky and that everyone may
// write to (as /tmp, or an upload folder), anyone may add an entry, though
// only its owner, the directory's owner and root may rename or remove it.
// An entry there is the program's own only when it belongs to the user
// running (the effective user) or to the directory's owner: a symbolic
// link of anyone else's is not followed, in any component of the path, and
// a file of anyone else's is neither written nor read as the program's own
// (shared_entry_trusted). These are the rules the kernel applies with
// fs.protected_symlinks and fs.protected_regular, applied here whatever
// those settings say, since the program follows links itself.
#ifndef PLEXRANK_SYSTEM_POSIX_RESOLVE_H_
#define PLEXRANK_SYSTEM_POSIX_RESOLVE_H_

#include <fcntl.h>
#include <sys/stat.h>

#include <string>
#include <string_view>

#include "system/posix_features.h"
#include "system/unique_fd.h"

namespace plexrank {

// The flags that open a directory only to look names up in it and to
// create, rename or remove them there: O_PATH (Linux) or O_SEARCH
// (POSIX.1-2008), which need only the permission to search it, so that a
// directory its user may not list (mode 0333, 0711) is walked through. A
// system with neither opens it for reading, which that permission must then
// allow too.
#if PLEXRANK_HAS_O_PATH
inline constexpr int kLookupDirectory = O_PATH | O_DIRECTORY | O_CLOEXEC;
#elif PLEXRANK_HAS_O_SEARCH
inline constexpr int kLookupDirectory = O_SEARCH | O_DIRECTORY | O_CLOEXEC;
#else
inline constexpr int kLookupDirectory = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

// What the rule for shared directories refused, if anything.
enum class shared_refusal { none, link, file };

struct resolved_path {
  unique_fd own_dir;  // open when the directory is not the caller's
  int dir = AT_FDCWD;
  std::string name;
  bool exists = false;
  struct stat st {};  // the file's status, when it exists (links not followed)
  shared_refusal refused = shared_refusal::none;  // link: resolve refused one
};

// Follows `path` from the directory descriptor `dir` (AT_FDCWD for the
// current directory). False for a missing directory, a loop, a path ending
// in "/", or any other failure to look a component up, with errno set; and
// for a link the rule for shared directories refuses, with errno EACCES
// (as the kernel's own rule fails) and `refused` set.
bool resolve(int dir, std::string_view path, resolved_path* out);

// Whether an entry owned by `owner` in the directory `dir` may be used as
// the program's own: always, unless the directory is sticky and
// world-writable and `owner` is neither the effective user nor the
// directory's owner. False too when the directory cannot be examined.
bool shared_entry_trusted(int dir, uid_t owner);

}  // namespace plexrank

#endif  // PLEXRANK_SYSTEM_POSIX_RESOLVE_H_
