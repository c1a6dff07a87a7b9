#include "report/text.h"

#include <gtest/gtest.h>

#include <string>

namespace plexrank {
namespace {

TEST(TextTest, HighBytesAreCodePage437Characters) {
  struct {
    const char* bytes;
    const char* utf8;
  } cases[] = {
      {"Plain ASCII ~", "Plain ASCII ~"},
      {"\x80", "\xC3\x87"},  // C with cedilla
      {"\x82t\x82", "\xC3\xA9t\xC3\xA9"},
      {"\x9E", "\xE2\x82\xA7"},  // peseta sign, three bytes
      {"\xB0\xDB", "\xE2\x96\x91\xE2\x96\x88"},
      {"\xE1", "\xC3\x9F"},      // sharp s
      {"\xFF", "\xC2\xA0"},      // no-break space
      {"\x7F\x01", "\x7F\x01"},  // control bytes stay; the writer escapes them
  };
  for (const auto& c : cases) EXPECT_EQ(cp437_to_utf8(c.bytes), c.utf8) << c.bytes;
}

TEST(TextTest, TextOfStopsAtTheFirstZeroByteOrTheEnd) {
  EXPECT_EQ(text_of(std::array<char, 4>{'a', 'b', 0, 'c'}), "ab");
  EXPECT_EQ(text_of(std::array<char, 3>{'a', 'b', 'c'}), "abc");
  EXPECT_EQ(utf8_of(std::array<char, 3>{'\x84', 0, '\x84'}), "\xC3\xA4");
}

TEST(TextTest, FindsTheFirstByteThatIsNotUtf8) {
  struct {
    std::string text;
    std::size_t bad;
  } cases[] = {
      {"", std::string::npos},
      {"K\xC3\xA4hri \xE2\x96\x91 \xF0\x9F\x9A\x80", std::string::npos},
      {"ab\x80", 2},             // a continuation byte alone
      {"a\xC0\x80", 1},          // an overlong NUL
      {"a\xE0\x80\x80", 1},      // an overlong three-byte form
      {"a\xED\xA0\x80", 1},      // a surrogate
      {"a\xF4\x90\x80\x80", 1},  // past U+10FFFF
      {"ok\xE2\x96", 2},         // cut off at the end
      {"ok\xE2\x41\x80", 2},     // a sequence broken by ASCII
      {"\xC3\xA4\xFF", 2},
  };
  for (const auto& c : cases) EXPECT_EQ(first_invalid_utf8(c.text), c.bad) << c.text;
}

}  // namespace
}  // namespace plexrank
