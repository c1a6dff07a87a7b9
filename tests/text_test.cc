#include "report/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "gamegen/game_generator.h"
#include "gamegen/memory_game.h"
#include "report/bulletin.h"
#include "test_util.h"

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

TEST(TextTest, ControlBytesAreKeptOrShownAsTheirCodePage437Symbols) {
  struct {
    const char* bytes;
    const char* symbols;
  } cases[] = {
      {"\x01", "\u263A"},  // a smiling face
      {"\x1E\x1F", "\u25B2\u25BC"}, {"\x09\x0A\x0D", "\u25CB\u25D9\u266A"},
      {"\x7F", "\u2302"},                                    // a house
      {"\x14\x15", "\u00B6\u00A7"}, {"A~\x84", "A~\u00E4"},  // the rest as ever
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cp437_to_utf8(c.bytes, control_bytes::as_symbols), c.symbols) << c.bytes;
  }
  EXPECT_EQ(cp437_to_utf8(std::string_view("\0", 1), control_bytes::as_symbols), " ");
}

TEST(TextTest, InvalidUtf8BytesBecomeReplacementCharacters) {
  EXPECT_EQ(valid_utf8("Orion \xE2\x80\x93 League"), "Orion \xE2\x80\x93 League");
  EXPECT_EQ(valid_utf8("Ligue d'\xC9t\xE9"), "Ligue d'\uFFFDt\uFFFD");  // Latin-1
  EXPECT_EQ(valid_utf8("cut \xE2\x80"), "cut \uFFFD\uFFFD");
  EXPECT_EQ(valid_utf8(""), "");
}

TEST(TextTest, TheBulletinInUtf8HasLfLineEndsAndTheGamesSymbols) {
  EXPECT_EQ(bulletin_as_utf8("\r\n   DAY 46\r\n  1  K\x84hri\x1E\x01  42\r\n\r\n"),
            "\n   DAY 46\n  1  K\u00E4hri\u25B2\u263A  42\n\n");
  // Only CR LF ends a line; a CR or an LF alone is a byte like the others.
  EXPECT_EQ(bulletin_as_utf8("a\rb\nc\r"), "a\u266Ab\u25D9c\u266A");
}

// A turn of a generated game, run in memory, whose first race is named with a letter of
// code page 437's upper half and two of its low symbols.
class BulletinTextRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gamegen::reference_files refs = gamegen::generate_reference_files(1);
    refs.races[0].name.fill('\0');
    std::memcpy(refs.races[0].name.data(), "K\x84hri \x1E\x01", 8);
    game_.add_references(refs);
    for (int n = 1; n <= 11; ++n) {
      game_.add(game_.cwd() + "/turn01/player" + std::to_string(n) + ".rst",
                gamegen::encode_result_file(gamegen::generate_turn(1, n, 1, refs)));
    }
  }

  gamegen::memory_game game_;
};

TEST_F(BulletinTextRunTest, TextIsWrittenBesideTheBulletinWhichStaysAsItWas) {
  ASSERT_EQ(testing::run_in_memory(&game_, {"turn01"}).status, 0);
  const std::string bulletin = *game_.written("/game/turn01/plexrank.blt");
  const testing::memory_run r = testing::run_in_memory(&game_, {"--text", "turn01"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(*game_.written("/game/turn01/plexrank.blt"), bulletin);
  const std::string* text = game_.written("/game/turn01/plexrank.txt");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->find('\r'), std::string::npos);
  EXPECT_EQ(std::count(text->begin(), text->end(), '\n'), 20);
  EXPECT_NE(text->find("K\u00E4hri \u25B2\u263A "), std::string::npos) << *text;
  EXPECT_EQ(first_invalid_utf8(*text), std::string::npos);

  // A FILE is named from the current directory.
  ASSERT_EQ(testing::run_in_memory(&game_, {"--text=posts/turn.txt", "turn01"}).status, 0);
  ASSERT_NE(game_.written("posts/turn.txt"), nullptr);
  EXPECT_EQ(*game_.written("posts/turn.txt"), *text);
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
