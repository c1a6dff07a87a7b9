#include "report/standings_json.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace plexrank {

namespace {

// Code points of bytes 0x80 to 0xFF in code page 437.
constexpr char32_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

void append_utf8(std::string* out, char32_t c) {
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (c >> 6)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xE0 | (c >> 12)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

template <std::size_t N>
std::string_view text_of(const std::array<char, N>& field) {
  return std::string_view(
      field.data(),
      static_cast<std::size_t>(std::find(field.begin(), field.end(), '\0') - field.begin()));
}

}  // namespace

std::string cp437_to_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (const char b : bytes) {
    const auto u = static_cast<unsigned char>(b);
    append_utf8(&out, u < 0x80 ? char32_t{u} : kCp437High[u - 0x80]);
  }
  return out;
}

std::string format_standings_json(const score_table& player, const ranking& order,
                                  const std::array<bool, kPlayers>& read, std::int16_t game_day,
                                  const date_text& event_date) {
  nlohmann::ordered_json players = nlohmann::ordered_json::array();
  for (std::size_t rank = 1; rank <= kPlayers; ++rank) {
    const std::size_t i = order[rank - 1];
    const score& s = player[i];
    players.push_back({{"rank", rank},
                       {"player", i + 1},
                       {"name", cp437_to_utf8(text_of(s.name))},
                       {"total_score", s.total_score},
                       {"ship_score", s.ship_score},
                       {"planet_score", s.planet_score},
                       {"starbase_score", s.starbase_score},
                       {"minefield_score", s.minefield_score},
                       {"no_starbases", s.no_starbases},
                       {"no_planets", s.no_planets},
                       {"no_capital_ships", s.no_capital_ships},
                       {"no_freighters", s.no_freighters},
                       {"read", read[i]}});
  }
  const nlohmann::ordered_json doc = {{"game_day", game_day},
                                      {"event_date", cp437_to_utf8(text_of(event_date))},
                                      {"players", std::move(players)}};
  return doc.dump(2) + "\n";
}

}  // namespace plexrank
