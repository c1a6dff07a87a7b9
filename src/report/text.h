// Texts from the game's files, as the report layer writes them.
//
// A name or a date in a game file is a fixed array of bytes, ended by its
// first zero byte or by the array's end: text_of gives the text up to
// there. Its bytes are code page 437: below 0x80 they stand for
// themselves, the others for their code page 437 characters. The bulletin
// writes them as they are; the JSON standings, the score history and,
// through the history's rows, the standings page hold them decoded into
// UTF-8, so that those files are always valid UTF-8.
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

std::string cp437_to_utf8(std::string_view bytes);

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

}  // namespace plexrank

#endif  // PLEXRANK_REPORT_TEXT_H_
