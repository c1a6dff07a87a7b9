// The floor a run is measured against: opens the same sixteen files that
// plexrank reads, where it reads them (the reference files in the current
// directory, the result files in GAME_DIR), reads every byte through a
// 64 KiB buffer, and does nothing else.
//
//   read_floor [GAME_DIR]
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  const std::string dir = argc > 1 ? std::string(argv[1]) + "/" : "";
  std::string names[16] = {"hullspec.dat", "beamspec.dat", "engspec.dat", "torpspec.dat",
                           "race.nm"};
  for (int n = 1; n <= 11; ++n) names[4 + n] = dir + "player" + std::to_string(n) + ".rst";
  static char buffer[65536];
  unsigned long long total = 0;
  for (const std::string& name : names) {
    const int fd = open(name.c_str(), O_RDONLY);
    if (fd < 0) {
      std::perror(name.c_str());
      return 1;
    }
    for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;)
      total += static_cast<unsigned long long>(got);
    close(fd);
  }
  return total == 0;  // nothing to read is a mistake in the setup
}
