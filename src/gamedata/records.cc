/*
 * Turns raw record bytes into the structs of records.h, one decoder per record type. Each record
 * decoder walks a byte_reader over a span of exactly one record and takes the fields in file
 * order, so the sequence of statements is itself the layout. It then hands the reader to one
 * shared size check before returning the struct by value. The header decoder has no reader and
 * indexes its eight entries directly. The decoders share no state and check no values: counts,
 * ranges and component numbers pass through as the file gives them.
 */
#include "gamedata/records.h"

#include "gamedata/coding.h"

namespace plexrank {

namespace {

// Every decoder ends here, so a field list that drifts from its record size
// is caught the first time any test decodes a record.
template <std::size_t N>
void expect_consumed(const byte_reader& r, record_bytes<N>) {
  // Dropping one int16 from the ship list would leave the offset at 105 instead of 107 and stop
  // here. Only the total is compared, so two swapped fields of equal width pass unnoticed.
  if (r.offset() != N) __builtin_trap();
}

}  // namespace

// Entry k sits at byte 4 * k, the last one at bytes 28 to 31. The values stay counted from 1;
// section_position does the subtraction.
section_table decode_header(record_bytes<kHeaderSize> b) {
  section_table h{};
  for (std::size_t k = 0; k < kSectionCount; ++k) h[k] = decode_int32(&b[4 * k]);
  return h;
}

// The struct starts uninitialized, so each field has to be assigned here. The name begins at byte
// 45 and the cargo fields at byte 65.
ship decode_ship(record_bytes<kShipSize> b) {
  byte_reader r(b);
  ship s;
  s.number = r.int16();
  s.empire = r.int16();
  r.bytes(s.code);
  s.warp_factor = r.int16();
  s.x_waypoint = r.int16();
  s.y_waypoint = r.int16();
  s.x_location = r.int16();
  s.y_location = r.int16();
  s.engine_type = r.int16();
  s.ship_type = r.int16();
  s.beam_type = r.int16();
  s.no_beams = r.int16();
  s.fighter_bays = r.int16();
  s.torp_type = r.int16();
  s.fighters_torps = r.int16();
  s.torp_launchers = r.int16();
  s.mission = r.int16();
  s.enemy = r.int16();
  s.towing_ship = r.int16();
  s.damage = r.int16();
  s.crew = r.int16();
  s.colonists = r.int16();
  r.bytes(s.name);
  s.neutronium = r.int16();
  s.tritium = r.int16();
  s.duranium = r.int16();
  s.molyibnium = r.int16();
  s.supplies = r.int16();
  // These 28 bytes, 75 to 102, have to be consumed even though their meaning is not known, or
  // intercept and credits would be read from the wrong place.
  r.bytes(s.UNKNOWN);
  s.intercept = r.int16();
  s.credits = r.int16();
  expect_consumed(r, b);
  return s;
}

// Empire comes before number here, the reverse of a ship or a starbase.
planet decode_planet(record_bytes<kPlanetSize> b) {
  byte_reader r(b);
  planet p;
  p.empire = r.int16();
  p.number = r.int16();
  r.bytes(p.code);
  p.mines = r.int16();
  p.factories = r.int16();
  p.defense = r.int16();
  // The first 32-bit field starts at byte 13, an unaligned offset, one reason the fields are read
  // singly and not through a cast.
  p.neutronium_mined = r.int32();
  p.tritium_mined = r.int32();
  p.duranium_mined = r.int32();
  p.molyibnium_mined = r.int32();
  p.colonists = r.int32();
  p.supplies = r.int32();
  p.credits = r.int32();
  p.neutronium_ground = r.int32();
  p.tritium_ground = r.int32();
  p.duranium_ground = r.int32();
  p.molyibnium_ground = r.int32();
  p.neutronium_density = r.int16();
  p.tritium_density = r.int16();
  p.duranium_density = r.int16();
  p.molyibnium_density = r.int16();
  p.native_tax_rate = r.int16();
  p.colonist_tax_rate = r.int16();
  p.colonist_index = r.int16();
  p.native_index = r.int16();
  p.planet_type = r.int16();
  // A 32-bit value between 16-bit ones, at bytes 75 to 78.
  p.natives = r.int32();
  p.native_government = r.int16();
  p.temperature = r.int16();
  p.UNKNOWN = r.int16();
  expect_consumed(r, b);
  return p;
}

starbase decode_starbase(record_bytes<kStarbaseSize> b) {
  byte_reader r(b);
  starbase s;
  s.number = r.int16();
  s.empire = r.int16();
  s.defense = r.int16();
  s.damage = r.int16();
  s.engine_tech = r.int16();
  s.hull_tech = r.int16();
  s.weapon_tech = r.int16();
  s.torpedo_tech = r.int16();
  // Each array's length decides how many values are read: engines fill bytes 16 to 33, hulls 34 to
  // 73, and so on to byte 133. Changing a length in records.h moves every field after it.
  r.int16s(s.engine);
  r.int16s(s.hull);
  r.int16s(s.beam);
  r.int16s(s.torp_launcher);
  r.int16s(s.torps);
  s.fighters = r.int16();
  s.unknown1 = r.int16();
  s.unknown2 = r.int16();
  s.orders = r.int16();
  s.build_hull = r.int16();
  s.build_engine = r.int16();
  s.build_beam = r.int16();
  s.build_no_beam = r.int16();
  s.build_torp = r.int16();
  s.build_no_torp = r.int16();
  s.unknown3 = r.int16();
  expect_consumed(r, b);
  return s;
}

// The name is 30 bytes here, against 20 in the other component records.
hullspec decode_hullspec(record_bytes<kHullspecSize> b) {
  byte_reader r(b);
  hullspec h;
  r.bytes(h.name);
  h.unknown1 = r.int16();
  h.unknown2 = r.int16();
  h.tritium = r.int16();
  h.duranium = r.int16();
  h.molyibnium = r.int16();
  h.fuel = r.int16();
  h.crew = r.int16();
  h.engines = r.int16();
  h.mass = r.int16();
  h.tech_level = r.int16();
  h.cargo = r.int16();
  h.fighter_bays = r.int16();
  h.torpedo_launchers = r.int16();
  h.beams = r.int16();
  h.cost = r.int16();
  expect_consumed(r, b);
  return h;
}

beamspec decode_beamspec(record_bytes<kBeamspecSize> b) {
  byte_reader r(b);
  beamspec s;
  r.bytes(s.name);
  s.cost = r.int16();
  s.tritium = r.int16();
  s.duranium = r.int16();
  s.molyibnium = r.int16();
  s.mass = r.int16();
  s.tech_level = r.int16();
  s.damage_life = r.int16();
  s.damage_hull = r.int16();
  expect_consumed(r, b);
  return s;
}

// Unlike the beam and torpedo records, this one has no mass field.
engspec decode_engspec(record_bytes<kEngspecSize> b) {
  byte_reader r(b);
  engspec e;
  r.bytes(e.name);
  e.cost = r.int16();
  e.tritium = r.int16();
  e.duranium = r.int16();
  e.molyibnium = r.int16();
  e.tech_level = r.int16();
  // Nine 32-bit values from byte 30 on, which end the record at 66.
  for (auto& v : e.unknown) v = r.int32();
  expect_consumed(r, b);
  return e;
}

// Two costs follow the name, torp_cost first.
torpspec decode_torpspec(record_bytes<kTorpspecSize> b) {
  byte_reader r(b);
  torpspec t;
  r.bytes(t.name);
  t.torp_cost = r.int16();
  t.cost = r.int16();
  t.tritium = r.int16();
  t.duranium = r.int16();
  t.molyibnium = r.int16();
  t.mass = r.int16();
  t.tech_level = r.int16();
  t.damage_life = r.int16();
  t.damage_ship = r.int16();
  expect_consumed(r, b);
  return t;
}

}  // namespace plexrank
