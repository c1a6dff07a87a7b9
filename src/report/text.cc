/*
 * Decodes code page 437 into UTF-8, and checks or repairs text that should already be UTF-8.
 * Decoding looks each byte up as a code point and encodes that; repair calls the checker
 * repeatedly, replacing one offending byte each time. The functions share no changing state, only
 * constant tables.
 */
#include "report/text.h"

#include <cstdint>
#include <cstring>

namespace plexrank {

namespace {

// The symbols code page 437 draws for the bytes 0x00 to 0x1F.
constexpr char32_t kCp437Low[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18
};
constexpr char32_t kCp437House = 0x2302;  // 0x7F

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

// Writes at most three bytes, so c must be below 0x10000, as every table entry is. U+00E9 becomes
// C3 A9, and U+2302 becomes E2 8C 82.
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

}  // namespace

std::string cp437_to_utf8(std::string_view bytes, control_bytes controls) {
  const bool symbols = controls == control_bytes::as_symbols;
  std::string out;
  // Only a lower bound: every input byte gives at least one output byte, and many give two or
  // three.
  out.reserve(bytes.size());
  for (const char b : bytes) {
    // char may be signed, and a negative value would spoil the comparisons and the table index.
    const auto u = static_cast<unsigned char>(b);
    // Bytes that no branch below changes keep their value: printable ASCII, and control bytes when
    // they are kept.
    char32_t c = u;
    if (u >= 0x80) {
      c = kCp437High[u - 0x80];
    } else if (symbols && u < 0x20) {
      c = kCp437Low[u];
    } else if (symbols && u == 0x7F) {
      c = kCp437House;
    }
    append_utf8(&out, c);
  }
  return out;
}

namespace {

bool eight_ascii(const char* bytes) {
  std::uint64_t eight = 0;
  // memcpy allows any alignment, and byte order does not matter because the mask tests the top bit
  // of all eight bytes alike. The caller must have eight bytes left.
  std::memcpy(&eight, bytes, sizeof eight);
  return (eight & 0x8080808080808080u) == 0;
}

}  // namespace

std::size_t first_invalid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    // Eight ASCII bytes at a time, as most of a long text is.
    while (text.size() - i >= 8 && eight_ascii(text.data() + i)) i += 8;
    // The skip can end exactly at the end of the text, where text[i] must not be read.
    if (i == text.size()) break;
    const auto b = static_cast<unsigned char>(text[i]);
    std::size_t more = 0;
    char32_t c = 0;
    if (b < 0x80) {
      ++i;
      continue;
    } else if (b >= 0xC2 && b <= 0xDF) {
      more = 1;
      c = b & 0x1Fu;
    } else if (b >= 0xE0 && b <= 0xEF) {
      more = 2;
      c = b & 0x0Fu;
    } else if (b >= 0xF0 && b <= 0xF4) {
      more = 3;
      c = b & 0x07u;
    } else {
      // A continuation byte (80 to BF) cannot begin a sequence; C0 and C1 could only begin
      // overlong forms, and F5 upwards lies past U+10FFFF.
      return i;
    }
    // The lead byte counts among those left, so a sequence with two more bytes needs three; one
    // cut off by the end is reported at its lead.
    if (text.size() - i <= more) return i;
    for (std::size_t k = 1; k <= more; ++k) {
      const auto t = static_cast<unsigned char>(text[i + k]);
      if ((t & 0xC0) != 0x80) return i;
      // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
      c = (c << 6) | (t & 0x3Fu);
    }
    // Overlong forms, surrogates and code points past U+10FFFF.
    if ((more == 2 && c < 0x800) || (more == 3 && (c < 0x10000 || c > 0x10FFFF)) ||
        (c >= 0xD800 && c <= 0xDFFF)) {
      // E0 80 AF, for one, decodes to 0x2F, which is below 0x800 and so overlong.
      return i;
    }
    i += more + 1;
  }
  return std::string_view::npos;
}

std::string valid_utf8(std::string_view text) {
  std::string out;
  for (std::size_t bad; (bad = first_invalid_utf8(text)) != std::string_view::npos;) {
    out.append(text.substr(0, bad)).append("\uFFFD");
    // Drops only the offending byte and checks again from the next, so a cut-off E2 82 at the end
    // becomes two U+FFFD.
    text.remove_prefix(bad + 1);
  }
  return out.append(text);
}

}  // namespace plexrank
