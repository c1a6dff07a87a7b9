/*
 * Builds small score tables in memory, passes them to format_standings_json and checks the text it
 * returns. The first two tests parse that text back with nlohmann::json and compare values. The
 * last searches the raw text, because a parsed nlohmann::json object sorts its keys and so loses
 * the order they were written in.
 */
#include "report/standings_json.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>

namespace plexrank {
namespace {

TEST(StandingsJsonTest, ParsesBackInRankOrderWithEveryField) {
  score_table t{};
  // The 15 bytes are 14 characters and the literal's closing zero, which ends the name. Byte 0x84
  // has to come out as the UTF-8 pair C3 A4, and the quotes and backslash have to survive JSON
  // escaping.
  std::memcpy(t[4].name.data(), "K\x84hri \"Clans\"\\", 15);
  t[4].total_score = std::numeric_limits<std::int64_t>::max();  // exact, not a double
  t[4].ship_score = 1;
  t[4].planet_score = 2;
  t[4].starbase_score = 3;
  t[4].no_starbases = 4;
  t[4].no_planets = 5;
  t[4].no_capital_ships = 6;
  t[4].no_freighters = 7;
  t[0].name.fill('N');  // no zero byte: all 30 bytes
  // Holds zero-based table indexes, best first: index 4 leads, so it is expected as rank 1, player
  // 5.
  ranking order{4, 0, 1, 2, 3, 5, 6, 7, 8, 9, 10};
  std::array<bool, kPlayers> read{};
  read[4] = true;
  // The zero ends the date after five characters, so none of the x bytes may show up in
  // event_date.
  const date_text date{'0', '8', '-', '2', '3', 0, 'x', 'x', 'x', 'x'};

  const auto doc = nlohmann::json::parse(format_standings_json(t, order, read, -3, date));
  EXPECT_EQ(doc["game_day"], -3);
  EXPECT_EQ(doc["event_date"], "08-23");
  // Must stop the test on a wrong size, since indexing a const JSON array past its end is
  // undefined.
  ASSERT_EQ(doc["players"].size(), kPlayers);
  const auto& first = doc["players"][0];
  EXPECT_EQ(first["rank"], 1);
  EXPECT_EQ(first["player"], 5);
  EXPECT_EQ(first["name"], "K\xC3\xA4hri \"Clans\"\\");
  EXPECT_EQ(first["total_score"].get<std::int64_t>(), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(first["ship_score"], 1);
  EXPECT_EQ(first["planet_score"], 2);
  EXPECT_EQ(first["starbase_score"], 3);
  EXPECT_EQ(first["minefield_score"], 0);
  EXPECT_EQ(first["no_starbases"], 4);
  EXPECT_EQ(first["no_planets"], 5);
  EXPECT_EQ(first["no_capital_ships"], 6);
  EXPECT_EQ(first["no_freighters"], 7);
  EXPECT_EQ(first["read"], true);
  EXPECT_EQ(doc["players"][1]["player"], 1);
  EXPECT_EQ(doc["players"][1]["name"], std::string(30, 'N'));
  // The read flags go by table index, not by rank: second place is index 0, whose flag is unset.
  EXPECT_EQ(doc["players"][1]["read"], false);
  EXPECT_EQ(doc["players"][10]["rank"], 11);
  EXPECT_EQ(doc["players"][10]["player"], 11);
}

TEST(StandingsJsonTest, ARunThatReadNoFileHasNoDate) {
  const date_text null_date{'(', 'n', 'u', 'l', 'l', ')', '\0', '\0', '\0', '\0'};
  const ranking order{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  std::array<bool, kPlayers> read{};
  const auto none =
      nlohmann::json::parse(format_standings_json(score_table{}, order, read, 0, null_date));
  EXPECT_TRUE(none["event_date"].is_null());
  EXPECT_EQ(none["game_day"], 0);
  read[10] = true;  // one file read: its date, whatever its text
  const auto one =
      nlohmann::json::parse(format_standings_json(score_table{}, order, read, 0, null_date));
  EXPECT_EQ(one["event_date"], "(null)");
}

TEST(StandingsJsonTest, KeysKeepTheirDocumentedOrder) {
  const std::string text =
      format_standings_json(score_table{}, ranking{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
                            std::array<bool, kPlayers>{}, 0, date_text{});
  // The quotes are part of each search text, so "player" can't match inside "players".
  const char* keys[] = {"\"game_day\"",        "\"event_date\"",
                        "\"players\"",         "\"rank\"",
                        "\"player\"",          "\"name\"",
                        "\"total_score\"",     "\"ship_score\"",
                        "\"planet_score\"",    "\"starbase_score\"",
                        "\"minefield_score\"", "\"no_starbases\"",
                        "\"no_planets\"",      "\"no_capital_ships\"",
                        "\"no_freighters\"",   "\"read\""};
  std::size_t at = 0;
  for (const char* key : keys) {
    const std::size_t next = text.find(key, at);
    ASSERT_NE(next, std::string::npos) << key;
    // The next search starts here, so a key written earlier than its predecessor in the list isn't
    // found.
    at = next;
  }
  // Parsing skips trailing whitespace, so the final newline needs its own check.
  EXPECT_EQ(text.back(), '\n');
}

}  // namespace
}  // namespace plexrank
