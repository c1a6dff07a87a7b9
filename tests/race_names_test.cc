/*
 * Checks how the bytes of race.nm become three blocks of names, and how a player name is taken
 * from a full name. race_file builds an image whose names carry their block and index, so one read
 * from the wrong place shows. That image is decoded at several lengths, then once through
 * read_race.
 */
#include "gamedata/race_names.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "test_util.h"

namespace plexrank {
namespace {

using testing::bytes;

// race.nm with every name filled: full name i is "Full<i>", and so on.
bytes race_file() {
  bytes b(kRaceFileSize, 0);
  for (std::size_t i = 0; i < kRaces; ++i) {
    // Copied without a terminator: the zeros that fill the buffer end each name.
    const std::string full = "Full" + std::to_string(i), msg = "Msg" + std::to_string(i),
                      adj = "Adj" + std::to_string(i);
    std::memcpy(&b[i * kRaceNameSize], full.data(), full.size());
    std::memcpy(&b[kRaceMsgOffset + i * kRaceMsgSize], msg.data(), msg.size());
    std::memcpy(&b[kRaceScoreOffset + i * kRaceScoreSize], adj.data(), adj.size());
  }
  return b;
}

// The length is bounded by the field, so a name that fills it without a zero is not read past its
// end.
std::string text(const auto& field) {
  return std::string(field.data(), strnlen(field.data(), field.size()));
}

TEST(RaceNamesTest, BlocksStandAtFixedOffsetsAndShortFilesLoseOnlyMissingNames) {
  // A name counts only when its last byte is present: 29 bytes load nothing, 30 load one full
  // name, and 681 lose just the last adj name. At 900 the image is padded with 'Z', which must not
  // reach a name.
  struct {
    std::size_t length;
    std::size_t full, msg, adj;  // names loaded from each block
  } cases[] = {
      {0, 0, 0, 0},     {29, 0, 0, 0},     {30, 1, 0, 0},     {329, 10, 0, 0},   {330, 11, 0, 0},
      {550, 11, 11, 0}, {681, 11, 11, 10}, {682, 11, 11, 11}, {900, 11, 11, 11},
  };
  for (const auto& c : cases) {
    bytes b = race_file();
    b.resize(c.length, 'Z');
    const race_names n = decode_race_names(b);
    for (std::size_t i = 0; i < kRaces; ++i) {
      EXPECT_EQ(text(n.my_race[i].name), i < c.full ? "Full" + std::to_string(i) : "") << c.length;
      EXPECT_EQ(text(n.my_race_msg[i].name), i < c.msg ? "Msg" + std::to_string(i) : "")
          << c.length;
      EXPECT_EQ(text(n.my_race_score[i].name), i < c.adj ? "Adj" + std::to_string(i) : "")
          << c.length;
    }
  }
}

TEST(RaceNamesTest, PlayerNameKeepsAtMost29BytesAndAlwaysEndsInZeros) {
  struct {
    std::string full;  // up to 30 bytes, no terminator when 30
    std::string want;
  } cases[] = {
      {"", ""},
      {"Kethri", "Kethri"},
      {std::string(29, 'a'), std::string(29, 'a')},
      {std::string(30, 'b'), std::string(29, 'b')},
      {std::string("Ab\0cd", 5), "Ab"},
  };
  for (const auto& c : cases) {
    race r{};
    std::memcpy(r.name.data(), c.full.data(), c.full.size());
    const auto name = player_name(r);
    EXPECT_EQ(text(name), c.want);
    // text() stops at the first zero, so the rest is checked byte by byte: for "Ab\0cd" the "cd"
    // must be gone too.
    for (std::size_t i = c.want.size(); i < name.size(); ++i) EXPECT_EQ(name[i], '\0') << i;
  }
}

TEST(RaceNamesTest, ReadRaceLoadsFromAFile) {
  const memory_file f(race_file());
  race_names n;
  // Index 10 is the last name of a block, so these checks reach the end of the first and last
  // blocks.
  EXPECT_EQ(read_race(f, &n).status, read_status::ok);
  EXPECT_EQ(text(n.my_race[10].name), "Full10");
  EXPECT_EQ(text(n.my_race_score[10].name), "Adj10");
}

}  // namespace
}  // namespace plexrank
