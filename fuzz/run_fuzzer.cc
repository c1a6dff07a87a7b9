// A whole run over a game made of the fuzzer's bytes.
//
// Input: sixteen little-endian 16-bit lengths, then the files one after
// another in the order hullspec.dat, beamspec.dat, engspec.dat,
// torpspec.dat, race.nm, player1.rst ... player11.rst. A length of 0xFFFF
// means the file is missing; a length beyond what is left takes the rest.
// So table sizes, names, dates, sections and missing files are attacked
// together, through the program's own run.
//
// Checks: the exit status is 0 or 1; 0 exactly when every reference file is
// there, and then a bulletin was written with its twenty CR LF lines (when
// no name or date byte is itself a line end); stdout holds only the
// program's own message lines.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "driver/run.h"
#include "gamegen/memory_game.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

const char* const kNames[16] = {"hullspec.dat", "beamspec.dat", "engspec.dat",  "torpspec.dat",
                                "race.nm",      "player1.rst",  "player2.rst",  "player3.rst",
                                "player4.rst",  "player5.rst",  "player6.rst",  "player7.rst",
                                "player8.rst",  "player9.rst",  "player10.rst", "player11.rst"};

bool has_line_end(const std::vector<std::uint8_t>& b) {
  return std::find(b.begin(), b.end(), '\r') != b.end() ||
         std::find(b.begin(), b.end(), '\n') != b.end();
}

bool allowed_line(const std::string& line) {
  return line.empty() || line == "Plexrank v1.2" || line == "error" ||
         line.rfind("ERROR: Cannot open the result file /game/g/player", 0) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 32) return 0;
  gamegen::memory_game game("/game");
  std::size_t at = 32;
  bool references = true, line_ends = false;
  for (int i = 0; i < 16; ++i) {
    const std::size_t length = data[2 * i] | (static_cast<std::size_t>(data[2 * i + 1]) << 8);
    if (length == 0xFFFF) {
      references = references && i >= 5;
      continue;
    }
    const std::size_t n = std::min(length, size - at);
    std::vector<std::uint8_t> file(data + at, data + at + n);
    at += n;
    line_ends = line_ends || (i >= 4 && has_line_end(file));
    game.add(i < 5 ? kNames[i] : std::string("/game/g/") + kNames[i], std::move(file));
  }

  char out_buffer[4096] = {};
  std::FILE* out = fmemopen(out_buffer, sizeof out_buffer - 1, "w");
  std::FILE* err = std::fopen("/dev/null", "w");
  const char* argv[] = {"plexrank", "g"};
  const int status = plexrank::run(2, argv, out, err, game.file_system());
  std::fclose(out);
  std::fclose(err);

  check(status == (references ? 0 : 1));
  const std::string* bulletin = game.written("/game/g/plexrank.blt");
  check((bulletin != nullptr) == references);
  if (bulletin != nullptr && !line_ends) {
    std::size_t lines = 0;
    for (std::size_t p = 0; (p = bulletin->find("\r\n", p)) != std::string::npos; p += 2) ++lines;
    check(lines == 20 && bulletin->size() >= 2 &&
          bulletin->compare(bulletin->size() - 2, 2, "\r\n") == 0);
    check(bulletin->find('\n') == bulletin->find("\r\n") + 1);
  }
  if (references) {
    const std::string text(out_buffer);
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
      check(allowed_line(text.substr(start, end - start)));
    }
  }
  return 0;
}
