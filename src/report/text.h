// Texts from the game's files, as the report layer writes them.
//
// A name or a date in a game file is a fixed array of bytes, ended by its
// first zero byte or by the array's end: text_of gives the text up to
// there. Its bytes are code page 437. The bulletin writes them as they are;
// the JSON standings and the score history hold them decoded into UTF-8,
// the control bytes kept as they are, so that a name reads back as the game
// wrote it; what a reader sees (the standings page, the bulletin's UTF-8
// text) shows every byte as the symbol code page 437 draws for it, as the
// game's own screens do (0x1E is a triangle up, 0x7F a house).
#ifndef PLEXRANK_REPORT_TEXT_H_
#define PLEXRANK_REPORT_TEXT_H_

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace plexrank {

// The bytes of `field` up to its first zero byte, or all of them.
template <std::size_t N>
std::string_view text_of(const std::array<char, N>& field) {
  return std::string_view(
      field.data(),
      static_cast<std::size_t>(std::find(field.begin(), field.end(), '\0') - field.begin()));
}

// How a text decodes the bytes 0x00 to 0x1F and 0x7F: as the control
// characters they are in ASCII, or as the symbols code page 437 draws for
// them (0x00 as a space). One table serves both, and every other byte.
enum class control_bytes { kept, as_symbols };

std::string cp437_to_utf8(std::string_view bytes, control_bytes controls = control_bytes::kept);

// The text of `field` in UTF-8: a race name, or the date of a result
// file's score section.
template <std::size_t N>
std::string utf8_of(const std::array<char, N>& field) {
  return cp437_to_utf8(text_of(field));
}

// The offset of the first byte of `text` that does not begin a well-formed
// UTF-8 sequence (overlong forms, surrogates and code points past U+10FFFF
// are not), or npos when the whole text is UTF-8.
std::size_t first_invalid_utf8(std::string_view text);

// `text` with every byte that does not begin a well-formed UTF-8 sequence
// (first_invalid_utf8) as U+FFFD: a text from outside (the command line)
// made fit for a UTF-8 file.
std::string valid_utf8(std::string_view text);

}  // namespace plexrank

#endif  // PLEXRANK_REPORT_TEXT_H_
