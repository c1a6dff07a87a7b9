/*
 * Checks that the decoders of the fixed-size game records take the tested fields from the right
 * byte offsets. A test builds a buffer whose 16-bit numbers equal the offsets they are written at,
 * decodes it through record_bytes and compares the fields with those offsets. Byte arrays get
 * marker characters instead. The tests share no state, so a failure points at a single test's
 * record layouts.
 */
#include "gamedata/records.h"

#include <gtest/gtest.h>

#include "test_util.h"

namespace plexrank {
namespace {

using testing::bytes;
using testing::put16;
using testing::put32;

// A record whose every 16-bit field holds its own offset: a field decoded
// from the wrong place shows up as the wrong number.
template <std::size_t N>
bytes offsets16(std::initializer_list<std::size_t> int16_at,
                std::initializer_list<std::size_t> int32_at) {
  // The fill stands wherever no offset is listed, so a field read from there shows 0xEE bytes and
  // not a plausible zero.
  bytes b(N, 0xEE);
  for (std::size_t o : int16_at) put16(&b, o, static_cast<std::int16_t>(o));
  // The offset goes into both halves: 13 becomes 0x000D000D, or 851981. A field decoded as 16 bits
  // would give just 13, so the width is tested along with the place.
  for (std::size_t o : int32_at) put32(&b, o, static_cast<std::int32_t>(0x10000 * o + o));
  return b;
}

TEST(RecordsTest, ShipFieldsStandAtTheirOffsets) {
  // The offsets turn odd at 7 because the three bytes of code take 4 to 6. The gaps from 45 and 75
  // belong to byte arrays as well.
  bytes b = offsets16<kShipSize>({0,  2,  7,  9,  11, 13, 15, 17, 19, 21, 23, 25, 27,  29,
                                  31, 33, 35, 37, 39, 41, 43, 65, 67, 69, 71, 73, 103, 105},
                                 {});
  // These markers replace the fill at the first byte of code, name and UNKNOWN, so index 0 of each
  // shows where its array starts.
  b[4] = 'X';
  b[45] = 'N';
  b[75] = 0x42;
  const ship s = decode_ship(record_bytes<kShipSize>(b.data(), kShipSize));
  EXPECT_EQ(s.number, 0);
  EXPECT_EQ(s.empire, 2);
  EXPECT_EQ(s.code[0], 'X');
  EXPECT_EQ(s.engine_type, 17);
  EXPECT_EQ(s.ship_type, 19);
  EXPECT_EQ(s.beam_type, 21);
  EXPECT_EQ(s.no_beams, 23);
  EXPECT_EQ(s.fighter_bays, 25);
  EXPECT_EQ(s.torp_type, 27);
  EXPECT_EQ(s.fighters_torps, 29);
  EXPECT_EQ(s.torp_launchers, 31);
  EXPECT_EQ(s.damage, 39);
  EXPECT_EQ(s.name[0], 'N');
  EXPECT_EQ(s.neutronium, 65);
  EXPECT_EQ(s.tritium, 67);
  EXPECT_EQ(s.duranium, 69);
  EXPECT_EQ(s.molyibnium, 71);
  EXPECT_EQ(s.supplies, 73);
  EXPECT_EQ(s.UNKNOWN[0], 0x42);
  EXPECT_EQ(s.intercept, 103);
  EXPECT_EQ(s.credits, 105);
}

TEST(RecordsTest, PlanetFieldsStandAtTheirOffsets) {
  bytes b = offsets16<kPlanetSize>({0, 2, 7, 9, 11, 57, 59, 61, 63, 65, 67, 69, 71, 73, 79, 81, 83},
                                   {13, 17, 21, 25, 29, 33, 37, 41, 45, 49, 53, 75});
  const planet p = decode_planet(record_bytes<kPlanetSize>(b.data(), kPlanetSize));
  // Repeats the pattern offsets16 writes for 32-bit fields; the two formulas must change together.
  auto l = [](std::int32_t o) { return 0x10000 * o + o; };
  EXPECT_EQ(p.empire, 0);
  EXPECT_EQ(p.mines, 7);
  EXPECT_EQ(p.factories, 9);
  EXPECT_EQ(p.defense, 11);
  EXPECT_EQ(p.neutronium_mined, l(13));
  EXPECT_EQ(p.tritium_mined, l(17));
  EXPECT_EQ(p.duranium_mined, l(21));
  EXPECT_EQ(p.molyibnium_mined, l(25));
  EXPECT_EQ(p.supplies, l(33));
  EXPECT_EQ(p.credits, l(37));
  EXPECT_EQ(p.neutronium_ground, l(41));
  EXPECT_EQ(p.tritium_ground, l(45));
  EXPECT_EQ(p.duranium_ground, l(49));
  EXPECT_EQ(p.molyibnium_ground, l(53));
  EXPECT_EQ(p.neutronium_density, 57);
  EXPECT_EQ(p.tritium_density, 59);
  EXPECT_EQ(p.duranium_density, 61);
  EXPECT_EQ(p.molyibnium_density, 63);
  EXPECT_EQ(p.natives, l(75));
  EXPECT_EQ(p.UNKNOWN, 83);
}

TEST(RecordsTest, StarbaseFieldsStandAtTheirOffsets) {
  bytes b(kStarbaseSize);
  // The whole buffer can be filled because the numbers checked are 16 bits wide at even offsets.
  // Array elements follow from that: engine[8] stands at 16 + 2 * 8 = 32.
  for (std::size_t o = 0; o < kStarbaseSize; o += 2) put16(&b, o, static_cast<std::int16_t>(o));
  const starbase s = decode_starbase(record_bytes<kStarbaseSize>(b.data(), kStarbaseSize));
  EXPECT_EQ(s.defense, 4);
  EXPECT_EQ(s.engine_tech, 8);
  EXPECT_EQ(s.torpedo_tech, 14);
  EXPECT_EQ(s.engine[0], 16);
  EXPECT_EQ(s.engine[8], 32);
  EXPECT_EQ(s.hull[0], 34);
  EXPECT_EQ(s.beam[0], 74);
  EXPECT_EQ(s.beam[9], 92);
  EXPECT_EQ(s.torp_launcher[0], 94);
  EXPECT_EQ(s.torps[0], 114);
  EXPECT_EQ(s.torps[9], 132);
  EXPECT_EQ(s.fighters, 134);
  EXPECT_EQ(s.unknown3, 154);
}

TEST(RecordsTest, ComponentFieldsStandAtTheirOffsets) {
  bytes h(kHullspecSize);
  for (std::size_t o = 30; o < kHullspecSize; o += 2) put16(&h, o, static_cast<std::int16_t>(o));
  const hullspec hull = decode_hullspec(record_bytes<kHullspecSize>(h.data(), kHullspecSize));
  EXPECT_EQ(hull.tritium, 34);
  EXPECT_EQ(hull.duranium, 36);
  EXPECT_EQ(hull.molyibnium, 38);
  EXPECT_EQ(hull.engines, 44);
  EXPECT_EQ(hull.cost, 58);

  bytes e(kEngspecSize);
  for (std::size_t o = 20; o < 30; o += 2) put16(&e, o, static_cast<std::int16_t>(o));
  // Element 8 of a run of 32-bit numbers from byte 30 stands at 30 + 4 * 8 = 62. The negative
  // value shows that the sign survives decoding.
  put32(&e, 62, -7);
  const engspec engine = decode_engspec(record_bytes<kEngspecSize>(e.data(), kEngspecSize));
  EXPECT_EQ(engine.cost, 20);
  EXPECT_EQ(engine.tritium, 22);
  EXPECT_EQ(engine.duranium, 24);
  EXPECT_EQ(engine.molyibnium, 26);
  EXPECT_EQ(engine.unknown[8], -7);

  bytes bm(kBeamspecSize);
  for (std::size_t o = 20; o < kBeamspecSize; o += 2) put16(&bm, o, static_cast<std::int16_t>(o));
  const beamspec beam = decode_beamspec(record_bytes<kBeamspecSize>(bm.data(), kBeamspecSize));
  EXPECT_EQ(beam.cost, 20);
  EXPECT_EQ(beam.molyibnium, 26);
  EXPECT_EQ(beam.damage_hull, 34);

  // The torpedo record prices a torpedo before a launcher.
  bytes t(kTorpspecSize);
  for (std::size_t o = 20; o < kTorpspecSize; o += 2) put16(&t, o, static_cast<std::int16_t>(o));
  const torpspec torp = decode_torpspec(record_bytes<kTorpspecSize>(t.data(), kTorpspecSize));
  // The extra price moves what follows by two bytes: molyibnium stands at 28 here and at 26 in the
  // beam record.
  EXPECT_EQ(torp.torp_cost, 20);
  EXPECT_EQ(torp.cost, 22);
  EXPECT_EQ(torp.tritium, 24);
  EXPECT_EQ(torp.molyibnium, 28);
  EXPECT_EQ(torp.damage_ship, 36);
}

}  // namespace
}  // namespace plexrank
