/*
 * Checks how score entries are totalled, compared and ranked, using small tables built in memory
 * rather than a result file.
 */
#include "valuation/score.h"

#include <gtest/gtest.h>

#include <cstring>

namespace plexrank {
namespace {

// Entries past the end of the list keep their initial total; the list must not outrun the table,
// as the index is unchecked.
score_table with_totals(std::initializer_list<std::int64_t> ship_scores) {
  score_table t{};
  std::size_t i = 0;
  for (std::int64_t v : ship_scores) t[i++].total_score = v;
  return t;
}

TEST(ScoreTableTest, RanksByFallingTotalAndKeepsPlayerOrderOnTies) {
  const score_table t = with_totals({5, 9, 5, -1, 0, 9, 5, 0, 70000, -40000, 5});
  const ranking r = rank_players(t);
  // Player indices, best first: 70000 is player 8, the two 9s follow as 1 then 5, and -40000 puts
  // player 9 last.
  const ranking want = {8, 1, 5, 0, 2, 6, 10, 4, 7, 3, 9};
  EXPECT_EQ(r, want);
}

TEST(ScoreTableTest, TheComparisonIsThreeWayByFallingTotal) {
  const struct {
    std::int64_t a, b;
    // Negative when a ranks ahead of b, so the higher total gives -1.
    int want;
  } cases[] = {{9, 5, -1}, {5, 9, 1}, {5, 5, 0}, {-1, -40000, -1}, {0, 70000, 1}};
  for (const auto& c : cases) {
    score a, b;
    a.total_score = c.a;
    b.total_score = c.b;
    EXPECT_EQ(sort_function(a, b), c.want) << c.a << " against " << c.b;
  }
}

TEST(ScoreTableTest, TotalsAreExactSumsThatNeverWrap) {
  score_table t{};
  t[0].ship_score = 20000;
  t[0].planet_score = 15000;  // 35000 would wrap to -30536 in 16 bits
  t[1].starbase_score = -3;
  race_names names;
  std::memcpy(names.my_race[0].name.data(), "First", 5);
  name_and_total(names, &t);
  EXPECT_EQ(t[0].total_score, 35000);
  EXPECT_EQ(t[1].total_score, -3);
  EXPECT_STREQ(t[0].name.data(), "First");
  EXPECT_EQ(rank_players(t)[0], 0u);
  // Player 1's -3 falls below the nine untouched entries, which total 0.
  EXPECT_EQ(rank_players(t)[10], 1u);
}

}  // namespace
}  // namespace plexrank
