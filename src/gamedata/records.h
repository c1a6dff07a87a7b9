// Byte-exact layouts of every record the game's files hold.
//
// All files are little-endian and byte-packed: each field follows the
// previous one with no gap, so a record's size is the sum of its fields.
// `int` fields are 16-bit signed, `long` fields 32-bit signed; text fields
// are fixed-width and need not end with a zero byte.
//
// The decoders take spans of exactly one record, so a caller must have the
// bytes before it can ask for a record; nothing is cast over a buffer.
#ifndef PLEXRANK_GAMEDATA_RECORDS_H_
#define PLEXRANK_GAMEDATA_RECORDS_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace plexrank {

template <std::size_t N>
using record_bytes = std::span<const std::uint8_t, N>;

// ---- Result file -----------------------------------------------------------
// playerN.rst: a table of eight 32-bit section positions, counted from 1,
// then the sections it points at.

constexpr std::size_t kSectionCount = 8;
constexpr std::size_t kHeaderSize = kSectionCount * 4;  // eight int32
constexpr std::size_t kCountSize = 2;                   // int16 record count

// The table's entries; entry 7 is unused.
enum section_index : std::size_t {
  kShipsSection = 0,          // int16 count, count x ship (107 bytes)
  kSightingsSection = 1,      // int16 count, count x sighting (34 bytes)
  kPlanetsSection = 2,        // int16 count, count x planet (85 bytes)
  kStarbasesSection = 3,      // int16 count, count x starbase (156 bytes)
  kMessagesSection = 4,       // int16 count, count x message (6 bytes), 1 byte, the texts
  kUninterpretedSection = 5,  // 4000 bytes, not interpreted
  kScoreSection = 6,          // the score section (144 bytes)
};

// A section table entry not delivered by the file is 0.
using section_table = std::array<std::int32_t, kSectionCount>;

struct ship {
  std::int16_t number, empire;
  std::array<char, 3> code;
  std::int16_t warp_factor, x_waypoint, y_waypoint, x_location, y_location;
  std::int16_t engine_type, ship_type, beam_type, no_beams, fighter_bays;
  std::int16_t torp_type, fighters_torps, torp_launchers;
  std::int16_t mission, enemy, towing_ship, damage, crew, colonists;
  std::array<char, 20> name;
  std::int16_t neutronium, tritium, duranium, molyibnium, supplies;
  std::array<std::uint8_t, 28> UNKNOWN;  // the format's name for bytes nothing interprets
  std::int16_t intercept, credits;
};
// 2+2 number, empire | 3 code | 5x2 warp and positions | 5x2 engine..bays |
// 3x2 torpedoes | 6x2 mission..colonists | 20 name | 5x2 cargo |
// 28 unknown | 2+2 intercept, credits
constexpr std::size_t kShipSize =
    2 + 2 + 3 + 5 * 2 + 5 * 2 + 3 * 2 + 6 * 2 + 20 + 5 * 2 + 28 + 2 + 2;
static_assert(kShipSize == 107);

struct sighting {
  std::array<std::uint8_t, 14> UNKNOWN;  // the format's name for bytes nothing interprets
  std::array<char, 20> name;
};
constexpr std::size_t kSightingSize = 14 + 20;

struct planet {
  std::int16_t empire, number;
  std::array<char, 3> code;
  std::int16_t mines, factories, defense;
  std::int32_t neutronium_mined, tritium_mined, duranium_mined, molyibnium_mined;
  std::int32_t colonists, supplies, credits;
  std::int32_t neutronium_ground, tritium_ground, duranium_ground, molyibnium_ground;
  std::int16_t neutronium_density, tritium_density, duranium_density, molyibnium_density;
  std::int16_t native_tax_rate, colonist_tax_rate, colonist_index, native_index, planet_type;
  std::int32_t natives;
  std::int16_t native_government, temperature, UNKNOWN;  // UNKNOWN: the format's name, never used
};
// 2+2 empire, number | 3 code | 3x2 mines..defense | 4x4 mined |
// 3x4 colonists, supplies, credits | 4x4 ground | 4x2 densities |
// 5x2 taxes..type | 4 natives | 3x2 government, temperature, unknown
constexpr std::size_t kPlanetSize =
    2 + 2 + 3 + 3 * 2 + 4 * 4 + 3 * 4 + 4 * 4 + 4 * 2 + 5 * 2 + 4 + 3 * 2;
static_assert(kPlanetSize == 85);

struct starbase {
  std::int16_t number, empire, defense, damage;
  std::int16_t engine_tech, hull_tech, weapon_tech, torpedo_tech;
  std::array<std::int16_t, 9> engine;
  std::array<std::int16_t, 20> hull;
  std::array<std::int16_t, 10> beam;
  std::array<std::int16_t, 10> torp_launcher;
  std::array<std::int16_t, 10> torps;
  std::int16_t fighters, unknown1, unknown2, orders;
  std::int16_t build_hull, build_engine, build_beam, build_no_beam;
  std::int16_t build_torp, build_no_torp, unknown3;
};
// 4x2 number..damage | 4x2 tech levels | 9x2 engines | 20x2 hulls |
// 10x2 beams | 10x2 launchers | 10x2 torpedoes | 4x2 fighters..orders |
// 7x2 build orders, unknown
constexpr std::size_t kStarbaseSize =
    4 * 2 + 4 * 2 + 9 * 2 + 20 * 2 + 10 * 2 + 10 * 2 + 10 * 2 + 4 * 2 + 7 * 2;
static_assert(kStarbaseSize == 156);

struct message {
  std::int32_t offset;
  std::int16_t bytes;
};
constexpr std::size_t kMessageSize = 4 + 2;

struct standings {
  std::int16_t planets, capital_ships, freighters, starbases;
};
constexpr std::size_t kStandingsSize = 4 * 2;

// Only the date and the day are kept; the rest of the section is skipped.
// 10 date | 8 time | 11x8 standings | 2 player | 16x2 values | 2 day | 2 value
constexpr std::size_t kScoreDateOffset = 0;
constexpr std::size_t kEventDateSize = 10;
constexpr std::size_t kScoreDayOffset = 10 + 8 + 11 * kStandingsSize + 2 + 16 * 2;
constexpr std::size_t kScoreSectionSize = kScoreDayOffset + 2 + 2;
static_assert(kScoreDayOffset == 140 && kScoreSectionSize == 144);

// Section 5: 4000 bytes that nothing reads or values.
constexpr std::size_t kUninterpretedSize = 4000;

// ---- Component files -------------------------------------------------------
// hullspec.dat, beamspec.dat, engspec.dat, torpspec.dat: records back to
// back, record n describing component number n.

struct hullspec {
  std::array<char, 30> name;
  std::int16_t unknown1, unknown2, tritium, duranium, molyibnium, fuel, crew;
  std::int16_t engines, mass, tech_level, cargo, fighter_bays;
  std::int16_t torpedo_launchers, beams, cost;
};
constexpr std::size_t kHullspecSize = 30 + 15 * 2;
static_assert(kHullspecSize == 60);

struct beamspec {
  std::array<char, 20> name;
  std::int16_t cost, tritium, duranium, molyibnium, mass, tech_level;
  std::int16_t damage_life, damage_hull;
};
constexpr std::size_t kBeamspecSize = 20 + 8 * 2;
static_assert(kBeamspecSize == 36);

struct engspec {
  std::array<char, 20> name;
  std::int16_t cost, tritium, duranium, molyibnium, tech_level;
  std::array<std::int32_t, 9> unknown;  // unknown1 .. unknown9
};
constexpr std::size_t kEngspecSize = 20 + 5 * 2 + 9 * 4;
static_assert(kEngspecSize == 66);

struct torpspec {
  std::array<char, 20> name;
  std::int16_t torp_cost, cost, tritium, duranium, molyibnium, mass;
  std::int16_t tech_level, damage_life, damage_ship;
};
constexpr std::size_t kTorpspecSize = 20 + 9 * 2;
static_assert(kTorpspecSize == 38);

// ---- race.nm ---------------------------------------------------------------
// 11 full names of 30 bytes, 11 short names of 20, 11 adjectives of 12,
// back to back (682 bytes).

constexpr std::size_t kRaces = 11;
constexpr std::size_t kRaceNameSize = 30;
constexpr std::size_t kRaceMsgSize = 20;
constexpr std::size_t kRaceScoreSize = 12;
constexpr std::size_t kRaceMsgOffset = kRaces * kRaceNameSize;
constexpr std::size_t kRaceScoreOffset = kRaceMsgOffset + kRaces * kRaceMsgSize;
constexpr std::size_t kRaceFileSize = kRaceScoreOffset + kRaces * kRaceScoreSize;
static_assert(kRaceMsgOffset == 330 && kRaceScoreOffset == 550 && kRaceFileSize == 682);

struct race {
  std::array<char, kRaceNameSize> name;
};
struct race_msg {
  std::array<char, kRaceMsgSize> name;
};
struct race_score {
  std::array<char, kRaceScoreSize> name;
};

// ---- Decoders --------------------------------------------------------------
// Sightings, messages and standings are never read; their layouts are here
// for the tools that write whole result files.

section_table decode_header(record_bytes<kHeaderSize> b);
ship decode_ship(record_bytes<kShipSize> b);
planet decode_planet(record_bytes<kPlanetSize> b);
starbase decode_starbase(record_bytes<kStarbaseSize> b);
hullspec decode_hullspec(record_bytes<kHullspecSize> b);
beamspec decode_beamspec(record_bytes<kBeamspecSize> b);
engspec decode_engspec(record_bytes<kEngspecSize> b);
torpspec decode_torpspec(record_bytes<kTorpspecSize> b);

}  // namespace plexrank

#endif  // PLEXRANK_GAMEDATA_RECORDS_H_
