// Every file the program writes: replaced whole, the way a plain
// open-for-writing would have left it, and never half-written.
//
// replace_file(dir, name, contents) writes `name`, relative to the directory
// descriptor `dir` (AT_FDCWD for the current directory); `name` may hold
// slashes. Nothing is composed into one long path, so a deep directory works.
//
// The file written. Symbolic links are followed, as opening the path would
// follow them, to the file they name: that file is replaced, through a
// temporary in its own directory. A dangling link creates the file it names
// when that file's directory exists. A link loop, a missing directory, or
// something other than a regular file at the end give cannot_create.
//
// Write protection. An existing file is first opened for writing, without
// truncating it; when that is refused (a read-only file, a read-only file
// system) the result is cannot_create and the file is untouched. Whoever a
// plain open lets write the file may replace it.
//
// Replacing by rename. The contents go to a new file in the target's
// directory: unnamed (O_TMPFILE) where the system offers it, named
// NAME.XXXXXX only once complete, or else named from the start. That file
// gets the old one's owner, group and permission bits (0777; the set-user-ID,
// set-group-ID and sticky bits are never carried over), or 0666 less the
// umask for a new file, before any byte is written. Only after every write
// and the close succeeded is it renamed over the target; any failure
// removes it and leaves the old file byte-identical. A file system that
// cannot change owners or modes is no error where no change is needed.
//
// In place. Where a rename would change what others see, the file is
// written through its own descriptor as a plain write would: every byte
// from the start, then truncated to the new length. This happens when the
// file has more than one hard link, when its directory refuses the
// temporary but the file itself is writable, and when the old owner, group
// or permissions cannot be given to a new file. It is not atomic: a failure
// there can leave the file part new, part old.
//
// Nothing left behind. SIGXFSZ is ignored while writing, so a file-size
// limit is a failed write (cannot_write) rather than a killed process.
// From the temporary's creation to the rename, SIGINT, SIGTERM, SIGHUP and
// SIGQUIT are held back and act once the temporary is renamed or removed;
// with an unnamed temporary even SIGKILL can leave a name only in the few
// microseconds between naming it and the rename.
#ifndef PLEXRANK_REPORT_OUTPUT_FILE_H_
#define PLEXRANK_REPORT_OUTPUT_FILE_H_

#include <string_view>

namespace plexrank {

enum class write_status {
  ok,
  cannot_create,  // no directory, no regular file at the path, or write-protected
  cannot_write,   // a write, the close, the truncation or the rename failed
};

write_status replace_file(int dir, std::string_view name, std::string_view contents);

}  // namespace plexrank

#endif  // PLEXRANK_REPORT_OUTPUT_FILE_H_
