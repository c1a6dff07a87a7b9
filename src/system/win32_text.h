// The edge where the program's UTF-8 meets the wide characters of Windows:
// every name, argument and directory crosses it here, and nowhere else.
// Also the system's own words for an error, for messages that give a reason.
#ifndef PLEXRANK_SYSTEM_WIN32_TEXT_H_
#define PLEXRANK_SYSTEM_WIN32_TEXT_H_

#include <optional>
#include <string>
#include <string_view>

namespace plexrank {

// The UTF-16 form of UTF-8 text; nothing when the text is not valid UTF-8.
std::optional<std::wstring> utf16_of(std::string_view utf8);

// The UTF-8 form of UTF-16 text. A name that Windows holds may contain an
// unpaired surrogate, which UTF-8 cannot: it becomes U+FFFD, so such a name
// never equals a name the program looks for.
std::string utf8_of(std::wstring_view utf16);

// How much of `bytes` ends where a UTF-8 sequence does: all of it, less a
// sequence at its end that the next bytes would complete (at most three
// bytes), so that text read in pieces is converted whole.
std::size_t whole_utf8(std::string_view bytes);

// Whether Windows' error code means that another program holds the file:
// it opened it without sharing what is asked (a sync client, an editor, a
// virus scanner), or locked the bytes asked for.
bool held_by_another(unsigned long error);

// What Windows says of an error code (GetLastError), in UTF-8, without the
// closing period and line break, so that a message gives it as the POSIX
// build gives the C library's text; the code in decimal when it says nothing.
// A file that another program holds (held_by_another) is said to be used
// by another program.
std::string error_text(unsigned long error);

// The C library's error number nearest to a Windows error code, for a lock
// not had, which is told in the C library's words as the POSIX build tells
// it (errno_text): EIO when none is near.
int errno_of(unsigned long error);

}  // namespace plexrank

#endif  // PLEXRANK_SYSTEM_WIN32_TEXT_H_
