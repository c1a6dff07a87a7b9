// The generated game's records and files as the bytes the game writes them
// in: little-endian, each record's fields in their order.
#include <algorithm>
#include <cstring>

#include "gamegen/game_generator.h"

namespace gamegen {

using namespace plexrank;

namespace {

// Each call appends at the end of one growing vector, so the order of calls is the layout of the
// record. Nothing is padded or aligned, whatever the compiler does with the structs the values
// come from.
class byte_writer {
 public:
  void int16(std::int16_t v) {
    // Made unsigned first, so that the shift brings in zeros and no sign bits: -2 becomes 0xFFFE
    // and goes out as FE FF.
    const auto u = static_cast<std::uint16_t>(v);
    out_.push_back(static_cast<std::uint8_t>(u & 0xFF));
    out_.push_back(static_cast<std::uint8_t>(u >> 8));
  }
  void int32(std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    // Lowest byte first, whatever the byte order of the machine: 0x01020304 goes out as 04 03 02
    // 01.
    for (int shift = 0; shift < 32; shift += 8) {
      out_.push_back(static_cast<std::uint8_t>((u >> shift) & 0xFF));
    }
  }
  template <typename T, std::size_t N>
  void bytes(const std::array<T, N>& a) {
    // A wider element would lose its high bytes in the cast below; arrays of 16-bit numbers go
    // through int16s instead.
    static_assert(sizeof(T) == 1);
    for (T c : a) out_.push_back(static_cast<std::uint8_t>(c));
  }
  template <std::size_t N>
  void int16s(const std::array<std::int16_t, N>& a) {
    for (std::int16_t v : a) int16(v);
  }
  void append(const std::vector<std::uint8_t>& more) {
    out_.insert(out_.end(), more.begin(), more.end());
  }
  // The buffer itself, not a copy: an encoder moves it out as its last step, and
  // encode_result_file reserves and adds raw bytes through it.
  std::vector<std::uint8_t>& bytes() { return out_; }

 private:
  std::vector<std::uint8_t> out_;
};

std::vector<std::uint8_t> encode_hullspec(const hullspec& h) {
  byte_writer w;
  w.bytes(h.name);
  // The list's order is the order in the file; swapping two fields still compiles but changes the
  // record. A braced list has one element type, so a field of another width cannot be mixed in and
  // needs a call of its own.
  for (std::int16_t v :
       {h.unknown1, h.unknown2, h.tritium, h.duranium, h.molyibnium, h.fuel, h.crew, h.engines,
        h.mass, h.tech_level, h.cargo, h.fighter_bays, h.torpedo_launchers, h.beams, h.cost}) {
    w.int16(v);
  }
  // The move is needed because bytes() returns a reference to a member, which would otherwise be
  // copied.
  return std::move(w.bytes());
}

std::vector<std::uint8_t> encode_beamspec(const beamspec& b) {
  byte_writer w;
  w.bytes(b.name);
  for (std::int16_t v : {b.cost, b.tritium, b.duranium, b.molyibnium, b.mass, b.tech_level,
                         b.damage_life, b.damage_hull}) {
    w.int16(v);
  }
  return std::move(w.bytes());
}

std::vector<std::uint8_t> encode_engspec(const engspec& e) {
  byte_writer w;
  w.bytes(e.name);
  for (std::int16_t v : {e.cost, e.tritium, e.duranium, e.molyibnium, e.tech_level}) w.int16(v);
  for (std::int32_t v : e.unknown) w.int32(v);
  return std::move(w.bytes());
}

std::vector<std::uint8_t> encode_torpspec(const torpspec& t) {
  byte_writer w;
  w.bytes(t.name);
  for (std::int16_t v : {t.torp_cost, t.cost, t.tritium, t.duranium, t.molyibnium, t.mass,
                         t.tech_level, t.damage_life, t.damage_ship}) {
    w.int16(v);
  }
  return std::move(w.bytes());
}

// Records follow one another with no count and no separator, so a record's place is its index
// times the record size.
template <typename T, typename Encode>
std::vector<std::uint8_t> encode_all(const std::vector<T>& records, Encode encode) {
  byte_writer w;
  for (const T& r : records) w.append(encode(r));
  return std::move(w.bytes());
}

}  // namespace

component_tables as_tables(const reference_files& refs) {
  component_tables t;
  // The smaller of the two sizes bounds the copy: records beyond the table are dropped, and with
  // fewer records the table's remaining entries are not touched.
  std::copy_n(refs.hulls.begin(), std::min(refs.hulls.size(), t.my_hull.size()), t.my_hull.begin());
  std::copy_n(refs.beams.begin(), std::min(refs.beams.size(), t.my_beam.size()), t.my_beam.begin());
  std::copy_n(refs.engines.begin(), std::min(refs.engines.size(), t.my_engine.size()),
              t.my_engine.begin());
  std::copy_n(refs.torps.begin(), std::min(refs.torps.size(), t.my_torp.size()), t.my_torp.begin());
  return t;
}

std::vector<std::uint8_t> encode_hullspec_file(const reference_files& refs) {
  return encode_all(refs.hulls, encode_hullspec);
}
std::vector<std::uint8_t> encode_beamspec_file(const reference_files& refs) {
  return encode_all(refs.beams, encode_beamspec);
}
std::vector<std::uint8_t> encode_engspec_file(const reference_files& refs) {
  return encode_all(refs.engines, encode_engspec);
}
std::vector<std::uint8_t> encode_torpspec_file(const reference_files& refs) {
  return encode_all(refs.torps, encode_torpspec);
}

std::vector<std::uint8_t> encode_race_file(const reference_files& refs) {
  byte_writer w;
  // Three blocks, one for each kind of name, rather than the three names of one race together.
  for (const auto& r : refs.races) w.bytes(r.name);
  for (const auto& r : refs.races_msg) w.bytes(r.name);
  for (const auto& r : refs.races_score) w.bytes(r.name);
  return std::move(w.bytes());
}

// A reference file more or fewer than its encoders does not compile.
std::array<std::vector<std::uint8_t>, kReferenceFiles.size()> encode_reference_files(
    const reference_files& refs) {
  // The return type checks only how many encoders there are; two of them swapped would still
  // compile, each filling the other's slot.
  return std::to_array({encode_hullspec_file(refs), encode_beamspec_file(refs),
                        encode_engspec_file(refs), encode_torpspec_file(refs),
                        encode_race_file(refs)});
}

std::vector<std::uint8_t> encode_ship(const ship& s) {
  byte_writer w;
  w.int16(s.number);
  w.int16(s.empire);
  w.bytes(s.code);
  for (std::int16_t v :
       {s.warp_factor, s.x_waypoint, s.y_waypoint, s.x_location, s.y_location, s.engine_type,
        s.ship_type, s.beam_type, s.no_beams, s.fighter_bays, s.torp_type, s.fighters_torps,
        s.torp_launchers, s.mission, s.enemy, s.towing_ship, s.damage, s.crew, s.colonists}) {
    w.int16(v);
  }
  w.bytes(s.name);
  for (std::int16_t v : {s.neutronium, s.tritium, s.duranium, s.molyibnium, s.supplies}) w.int16(v);
  w.bytes(s.UNKNOWN);
  w.int16(s.intercept);
  w.int16(s.credits);
  return std::move(w.bytes());
}

std::vector<std::uint8_t> encode_planet(const planet& p) {
  byte_writer w;
  w.int16(p.empire);
  w.int16(p.number);
  w.bytes(p.code);
  for (std::int16_t v : {p.mines, p.factories, p.defense}) w.int16(v);
  for (std::int32_t v : {p.neutronium_mined, p.tritium_mined, p.duranium_mined, p.molyibnium_mined,
                         p.colonists, p.supplies, p.credits, p.neutronium_ground, p.tritium_ground,
                         p.duranium_ground, p.molyibnium_ground}) {
    w.int32(v);
  }
  for (std::int16_t v :
       {p.neutronium_density, p.tritium_density, p.duranium_density, p.molyibnium_density,
        p.native_tax_rate, p.colonist_tax_rate, p.colonist_index, p.native_index, p.planet_type}) {
    w.int16(v);
  }
  // A 32-bit number between two runs of 16-bit ones, hence written apart from both lists.
  w.int32(p.natives);
  for (std::int16_t v : {p.native_government, p.temperature, p.UNKNOWN}) w.int16(v);
  return std::move(w.bytes());
}

std::vector<std::uint8_t> encode_starbase(const starbase& s) {
  byte_writer w;
  for (std::int16_t v : {s.number, s.empire, s.defense, s.damage, s.engine_tech, s.hull_tech,
                         s.weapon_tech, s.torpedo_tech}) {
    w.int16(v);
  }
  w.int16s(s.engine);
  w.int16s(s.hull);
  w.int16s(s.beam);
  w.int16s(s.torp_launcher);
  w.int16s(s.torps);
  for (std::int16_t v :
       {s.fighters, s.unknown1, s.unknown2, s.orders, s.build_hull, s.build_engine, s.build_beam,
        s.build_no_beam, s.build_torp, s.build_no_torp, s.unknown3}) {
    w.int16(v);
  }
  return std::move(w.bytes());
}

// Works out where each section starts from record counts and sizes alone, before anything is
// encoded. It must agree with what encode_result_file writes: a field added to a record without a
// change to its size constant would leave the offsets of all later sections wrong.
result_layout layout_of(const player_game& g) {
  result_layout l;
  std::size_t at = kHeaderSize;
  // Notes the running position as the section's start, then moves past it. The calls must
  // therefore come in file order; `k` only picks the slot.
  auto place = [&](std::size_t k, std::size_t bytes) {
    l.offset[k] = at;
    at += bytes;
  };
  place(kShipsSection, kCountSize + g.ships.size() * kShipSize);
  place(kSightingsSection, kCountSize + g.sightings.size() * kSightingSize);
  place(kPlanetsSection, kCountSize + g.planets.size() * kPlanetSize);
  place(kStarbasesSection, kCountSize + g.starbases.size() * kStarbaseSize);
  std::size_t texts = 0;
  for (const auto& m : g.messages) texts += m.size();
  // The 1 is the zero byte written between the message table and the texts. Two messages of 10 and
  // 20 characters take 31 bytes after the table.
  place(kMessagesSection, kCountSize + g.messages.size() * kMessageSize + 1 + texts);
  place(kUninterpretedSection, kUninterpretedSize);
  place(kScoreSection, kScoreSectionSize);
  // No section is placed here: the slot holds the end of the last one, which is also the file's
  // size.
  l.offset[7] = at;
  l.size = at;
  return l;
}

std::vector<std::uint8_t> encode_result_file(const player_game& g) {
  const result_layout l = layout_of(g);
  byte_writer w;
  w.bytes().reserve(l.size);
  // Offsets in the header count from 1, those in the layout from 0: a section at byte 100 is
  // written as 101.
  for (std::size_t off : l.offset) w.int32(static_cast<std::int32_t>(off + 1));
  // Each section's count is a signed 16-bit number, so a section can hold at most 32767 records.
  w.int16(static_cast<std::int16_t>(g.ships.size()));
  for (const auto& s : g.ships) w.append(encode_ship(s));
  w.int16(static_cast<std::int16_t>(g.sightings.size()));
  for (const auto& s : g.sightings) {
    w.bytes(s.UNKNOWN);
    w.bytes(s.name);
  }
  w.int16(static_cast<std::int16_t>(g.planets.size()));
  for (const auto& p : g.planets) w.append(encode_planet(p));
  w.int16(static_cast<std::int16_t>(g.starbases.size()));
  for (const auto& s : g.starbases) w.append(encode_starbase(s));
  w.int16(static_cast<std::int16_t>(g.messages.size()));
  // Counts from 0 at the first text, not from the start of the file: messages of 10, 20 and 5
  // characters get 0, 10 and 30.
  std::int32_t text_offset = 0;
  for (const auto& m : g.messages) {
    w.int32(text_offset);
    w.int16(static_cast<std::int16_t>(m.size()));
    text_offset += static_cast<std::int32_t>(m.size());
  }
  w.bytes().push_back(0);
  // The texts run together without terminators; only the offset and length in the table tell them
  // apart.
  for (const auto& m : g.messages) w.bytes().insert(w.bytes().end(), m.begin(), m.end());
  w.bytes(g.uninterpreted);
  // From here to the end is the score section, whose fields together must fill kScoreSectionSize.
  w.bytes(g.date);
  w.bytes(g.time);
  for (const auto& s : g.host_standings) {
    for (std::int16_t v : {s.planets, s.capital_ships, s.freighters, s.starbases}) w.int16(v);
  }
  w.int16(g.player_number);
  // Sixteen numbers, 0, 3, 6 and so on to 45, the same for every game.
  for (int i = 0; i < 16; ++i) w.int16(static_cast<std::int16_t>(i * 3));
  w.int16(g.game_day);
  w.int16(0);
  return std::move(w.bytes());
}

}  // namespace gamegen
