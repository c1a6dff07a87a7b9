#include "gamedata/component_tables.h"

#include <gtest/gtest.h>

#include "test_util.h"

namespace plexrank {
namespace {

using testing::bytes;
using testing::put16;

// n hull records whose cost field holds their 1-based position.
bytes hull_file(std::size_t n, std::size_t extra_bytes = 0) {
  bytes b(n * kHullspecSize + extra_bytes, 0x11);
  for (std::size_t i = 0; i < n; ++i)
    put16(&b, i * kHullspecSize + 58, static_cast<std::int16_t>(i + 1));
  return b;
}

TEST(ComponentTablesTest, HullFileFillsUpToTheTableAndDropsTheRest) {
  struct {
    std::size_t records, extra;
    std::size_t loaded;
  } cases[] = {
      {0, 0, 0},      // empty file
      {0, 59, 0},     // a piece of one record is no record
      {3, 0, 3},      // short
      {3, 20, 3},     // short with a trailing piece
      {200, 0, 200},  // exact
      {201, 0, 200},  // over-long: the 201st is not read
      {250, 7, 200},
  };
  for (const auto& c : cases) {
    memory_file f(hull_file(c.records, c.extra));
    component_tables t;
    EXPECT_EQ(read_hull(f, &t).records, c.loaded) << c.records << "+" << c.extra;
    for (std::size_t i = 0; i < kHulls; ++i) {
      EXPECT_EQ(t.my_hull[i].cost, i < c.loaded ? static_cast<int>(i + 1) : 0) << i;
    }
    // The trailing piece's bytes never reach the entry it would have filled.
    if (c.loaded < kHulls) {
      EXPECT_EQ(t.my_hull[c.loaded].name[0], 0);
    }
  }
}

TEST(ComponentTablesTest, EachLoaderStopsAtItsOwnTableSize) {
  const bytes beams(13 * kBeamspecSize, 1), engines(11 * kEngspecSize, 1),
      torps(13 * kTorpspecSize, 1);
  component_tables t;
  memory_file b(beams), e(engines), p(torps);
  EXPECT_EQ(read_beam(b, &t).records, kBeams);
  EXPECT_EQ(read_engine(e, &t).records, kEngines);
  EXPECT_EQ(read_torp(p, &t).records, kTorps);
  EXPECT_EQ(t.my_torp[11].cost, 0x0101);
}

TEST(ComponentTablesTest, ComponentNumbersOutsideTheTableSelectNothing) {
  component_tables t;
  EXPECT_EQ(component(t.my_beam, 0), nullptr);
  EXPECT_EQ(component(t.my_beam, -1), nullptr);
  EXPECT_EQ(component(t.my_beam, 11), nullptr);
  EXPECT_EQ(component(t.my_beam, 1), &t.my_beam[0]);
  EXPECT_EQ(component(t.my_beam, 10), &t.my_beam[9]);
  EXPECT_EQ(component(t.my_hull, 200), &t.my_hull[199]);
  EXPECT_EQ(component(t.my_hull, 201), nullptr);
}

}  // namespace
}  // namespace plexrank
