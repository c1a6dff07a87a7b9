/* The crash-safe floor: what a run must do at the least to read the
 * sixteen files and replace a bulletin without ever leaving a torn one.
 * It reads every byte of the files as read_floor does, then writes a
 * 20-line file to a new name in GAME_DIR and renames it over
 * GAME_DIR/plexrank.blt, the journal operation that a crash-safe
 * replacement cannot avoid. Raw system calls, plain C at -O2.
 *
 *   safe_floor [GAME_DIR]
 */
#define _POSIX_C_SOURCE 200809L

#include <fcntl.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "floor_files.h"

enum { no_lines = 20 };

static int read_all(const char* name, char* buffer, size_t size, unsigned long long* total) {
  const int fd = open(name, O_RDONLY);
  if (fd < 0) {
    perror(name);
    return 0;
  }
  for (ssize_t got; (got = read(fd, buffer, size)) > 0;) *total += (unsigned long long)got;
  close(fd);
  return 1;
}

static int replace(const char* dir, const char* contents, size_t size) {
  char temporary[4096], target[4096];
  const int a = snprintf(temporary, sizeof temporary, "%s/plexrank.blt.floor", dir);
  const int b = snprintf(target, sizeof target, "%s/plexrank.blt", dir);
  if (a < 0 || (size_t)a >= sizeof temporary || b < 0 || (size_t)b >= sizeof target) return 0;
  const int fd = open(temporary, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) {
    perror(temporary);
    return 0;
  }
  const int written = write(fd, contents, size) == (ssize_t)size;
  return close(fd) == 0 && written && rename(temporary, target) == 0;
}

int main(int argc, char** argv) {
  static char buffer[65536];
  const char* const dir = argc > 1 ? argv[1] : ".";
  unsigned long long total = 0;
  for (int n = 0; n < no_files; ++n) {
    char name[4096];
    const int length =
        n < no_reference_files
            ? snprintf(name, sizeof name, "%s", reference_files[n])
            : snprintf(name, sizeof name, "%s/player%d.rst", dir, n - no_reference_files + 1);
    if (length < 0 || (size_t)length >= sizeof name ||
        !read_all(name, buffer, sizeof buffer, &total))
      return 1;
  }
  /* A bulletin's size: twenty lines of some eighty characters. */
  static char bulletin[no_lines * 82];
  for (size_t i = 0; i < sizeof bulletin; ++i)
    bulletin[i] = i % 82 == 80 ? '\r' : i % 82 == 81 ? '\n' : ' ';
  if (!replace(dir, bulletin, sizeof bulletin)) {
    perror("safe_floor: replacing the bulletin");
    return 1;
  }
  return total == 0; /* nothing to read is a mistake in the setup */
}
