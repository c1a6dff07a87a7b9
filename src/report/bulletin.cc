#include "report/bulletin.h"

#include <charconv>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string_view>

#include "report/text.h"

namespace plexrank {

namespace {

// `text` into the bulletin; every newline in it becomes CR LF. Texts from
// the game never pass through here (see put_text).
void put(std::string* out, std::string_view text) {
  for (std::size_t end; (end = text.find('\n')) != std::string_view::npos;
       text.remove_prefix(end + 1)) {
    out->append(text.substr(0, end)).append("\r\n");
  }
  out->append(text);
}

// `gap` spaces, then `value` in decimal right-aligned in `width` columns,
// as printf's "%*lld" writes it: a longer number widens its column.
void put_number(std::string* out, std::size_t gap, std::int64_t value, std::size_t width) {
  char digits[24];
  const std::size_t n =
      static_cast<std::size_t>(std::to_chars(digits, std::end(digits), value).ptr - digits);
  out->append(gap + (n < width ? width - n : 0), ' ').append(digits, n);
}

// Whether `c` moves a terminal, a printer or a text viewer to another line:
// LF, VT, FF and CR. Every other byte is a character of code page 437 (its
// low bytes are symbols there: 0x0B and 0x0C are the only ones of them that
// terminals also take for line feeds, and 0x85 is a letter).
bool breaks_a_line(char c) {
  return c >= '\n' && c <= '\r';
}

// A text left-aligned in exactly `width` characters, as "%-W.Ws" writes it:
// up to the first zero byte, never more than `width` bytes, space-filled;
// a byte that breaks a line is written as a space, so that a name cannot
// end its row or forge one of its own.
template <std::size_t N>
void put_text(std::string* out, const std::array<char, N>& field, std::size_t width) {
  const std::string_view text = text_of(field).substr(0, width);
  for (const char c : text) out->push_back(breaks_a_line(c) ? ' ' : c);
  out->append(width - text.size(), ' ');
}

// Lines 1 to 7: the day and the date, and the column heads of the layout.
void put_heading(std::string* out, std::int16_t game_day, const date_text& event_date,
                 layout form) {
  put(out, "\n                               ");
  put(out, "DAY");
  put_number(out, 1, game_day, 0);
  put(out, "  (");
  put_text(out, event_date, 10);
  put(out, ")\n\n");
  if (form == layout::breakdown) {
    put(out, "\n                                    ");
    put(out, "               STAR   MINE\n");
    put(out, "    EMPIRE                         ");
    put(out, "SHIPS PLANETS  BASES  FIELDS\n\n");
  } else {
    put(out, "\n                                    ");
    put(out, "         STAR           CAPITAL  CARGO\n");
    put(out, "    EMPIRE                         SCORE");
    put(out, "    BASES  PLANETS   SHIPS   SHIPS\n\n");
  }
}

// The row of one rank.
void put_row(std::string* out, std::size_t rank, const score& s, layout form) {
  put_number(out, 0, static_cast<std::int64_t>(rank), 2);
  put(out, "  ");
  put_text(out, s.name, 29);
  if (form == layout::breakdown) {
    for (const std::int64_t part :
         {s.ship_score, s.planet_score, s.starbase_score, s.minefield_score}) {
      put_number(out, 2, part, 5);
    }
  } else {
    put_number(out, 1, s.total_score, 6);
    for (const std::int32_t count :
         {s.no_starbases, s.no_planets, s.no_capital_ships, s.no_freighters}) {
      put_number(out, 2, count, 6);
    }
  }
  put(out, "\n");
}

}  // namespace

std::string format_bulletin(const score_table& player, const ranking& order, std::int16_t game_day,
                            const date_text& event_date, layout form) {
  std::string out;
  out.reserve(1600);
  put_heading(&out, game_day, event_date, form);
  std::int64_t total_starbases = 0, total_planets = 0;
  std::int64_t total_capital_ships = 0, total_freighters = 0;
  for (std::size_t rank = 1; rank <= kPlayers; ++rank) {
    const score& s = player[order[rank - 1]];
    put_row(&out, rank, s, form);
    total_starbases += s.no_starbases;
    total_planets += s.no_planets;
    total_capital_ships += s.no_capital_ships;
    total_freighters += s.no_freighters;
  }
  put(&out, "\n                                        ");
  for (const std::int64_t total :
       {total_starbases, total_planets, total_capital_ships, total_freighters}) {
    put_number(&out, 2, total, 6);
  }
  put(&out, "\n");
  return out;
}

std::string bulletin_as_utf8(std::string_view bulletin) {
  std::string out;
  out.reserve(bulletin.size() + bulletin.size() / 4);
  for (std::size_t end; (end = bulletin.find("\r\n")) != std::string_view::npos;
       bulletin.remove_prefix(end + 2)) {
    out.append(cp437_to_utf8(bulletin.substr(0, end), control_bytes::as_symbols)).push_back('\n');
  }
  return out.append(cp437_to_utf8(bulletin, control_bytes::as_symbols));
}

}  // namespace plexrank
