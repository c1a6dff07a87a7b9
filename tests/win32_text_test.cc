#include "system/win32_text.h"

#include <gtest/gtest.h>

namespace plexrank {
namespace {

// Text read in pieces is converted up to the last whole character: a
// sequence cut short at the end waits for the next piece.
TEST(Win32TextTest, WholeUtf8EndsBeforeASequenceCutShort) {
  const struct {
    std::string bytes;
    std::size_t whole;
  } cases[] = {
      {"", 0},
      {"abc", 3},
      {"\xD0\x98", 2},          // И, whole
      {"a\xD0", 1},             // its first byte only
      {"a\xE2\x95", 1},         // two of ╨'s three bytes
      {"a\xE2\x95\xA8", 4},     // all three
      {"a\xF0\x9F\x8E", 1},     // three of four
      {"\x98\x98\x98\x98", 4},  // no sequence starts here: not UTF-8, converted as it is
  };
  for (const auto& c : cases) EXPECT_EQ(whole_utf8(c.bytes), c.whole) << c.bytes;
}

}  // namespace
}  // namespace plexrank
