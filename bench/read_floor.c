/* The floor a run is measured against: opens the same sixteen files that
 * plexrank reads, where it reads them (the reference files in the current
 * directory, the result files in GAME_DIR), reads every byte through a
 * 64 KiB buffer, and does nothing else.
 *
 * It is plain C, built at -O2 and linked the way a C program usually is
 * (dynamically, against the system's C library), so that it costs what
 * reading the files costs at the least; read_floor_static is the same
 * source linked statically, to set a static plexrank beside a floor that
 * starts the same way.
 *
 *   read_floor [GAME_DIR]
 */
#define _POSIX_C_SOURCE 200809L

#include <fcntl.h>
#include <stddef.h>
#include <stdio.h>
#include <unistd.h>

#include "floor_files.h"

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
    if (length < 0 || (size_t)length >= sizeof name) {
      fprintf(stderr, "read_floor: %s: path too long\n", dir);
      return 1;
    }
    const int fd = open(name, O_RDONLY);
    if (fd < 0) {
      perror(name);
      return 1;
    }
    for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;)
      total += (unsigned long long)got;
    close(fd);
  }
  return total == 0; /* nothing to read is a mistake in the setup */
}
