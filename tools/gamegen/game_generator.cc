/*
 * Builds the reference tables and the players' games in memory from a seed. A private
 * pseudo-random stream feeds the record makers, and each draw moves it on, so adding, dropping or
 * reordering a draw changes the values drawn after it. The reference tables come first, since
 * ships pick hulls and components from them by number. A player's game has its own stream, and a
 * later turn is that game with a pool of further records added and then cut to a share. Nothing is
 * kept between calls, so players and turns can be generated in any order.
 */
#include "gamegen/game_generator.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string_view>

namespace gamegen {

using namespace plexrank;

namespace {

// splitmix64: small, fast, and the same sequence everywhere.
class random {
 public:
  explicit random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    // The state just steps by an odd constant, modulo 2^64, and the lines below scramble a copy of
    // it. The unsigned wrap-around is part of the sequence.
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // A whole number in [lo, hi].
  int in(int lo, int hi) {
    // Needs lo <= hi, and hi - lo + 1 must fit an int. For in(-80, 80) the remainder is 0 to 160,
    // which gives -80 to 80. One call takes one draw, even when lo equals hi.
    return lo + static_cast<int>(next() % static_cast<std::uint64_t>(hi - lo + 1));
  }
  // True for the draws 1 to percent out of 1 to 100: chance(15) holds for 1 to 15.
  bool chance(int percent) { return in(1, 100) <= percent; }

 private:
  std::uint64_t state_;
};

// Narrows without a check, so callers keep their values within -32768 to 32767.
std::int16_t i16(int v) {
  return static_cast<std::int16_t>(v);
}

template <std::size_t N>
void set_text(std::array<char, N>* field, std::string_view text) {
  // Clearing first pads a short text with zero bytes. A text of N characters or more fills the
  // field, is cut there and leaves no terminator, so readers must go by the field's width.
  field->fill('\0');
  std::memcpy(field->data(), text.data(), std::min(N, text.size()));
}

// Entry i of this table, of kRaceShort and of kRaceAdjective belongs to the same race; reorder
// them together.
constexpr std::string_view kRaceNames[kRaces] = {"The Veltrane Concord",
                                                 "Orsic Mining Combine",
                                                 "Free Worlds of Halcyon",
                                                 "The Quorl Hegemony",
                                                 "Sable Drift Syndicate",
                                                 "Children of the Ninth Star",
                                                 "Imperial Tessaran Navy",
                                                 "The Amber Collective",
                                                 "Kethri Clans",
                                                 "United Republics of Morrow Deep",
                                                 "Zhaal Swarm"};
constexpr std::string_view kRaceShort[kRaces] = {"Veltrane", "Orsic",      "Halcyon",  "Quorl",
                                                 "Sable",    "Ninth Star", "Tessaran", "Amber",
                                                 "Kethri",   "Morrow",     "Zhaal"};
constexpr std::string_view kRaceAdjective[kRaces] = {
    "Veltranian", "Orsic",    "Halcyonese", "Quorlish", "Sable", "Ninthling",
    "Tessaran",   "Amberite", "Kethri",     "Morrowan", "Zhaali"};

// Positions count here: generate_reference_files gives fighter bays to entry 5 and treats 6 and 7
// as cargo hulls. The draws in(0, 9) rely on there being ten entries.
constexpr std::string_view kHullKinds[] = {"Scout",      "Frigate",    "Destroyer", "Cruiser",
                                           "Battleship", "Carrier",    "Freighter", "Tanker",
                                           "Lancer",     "Dreadnought"};
constexpr std::string_view kEngineNames[] = {
    "Ion Pulse Drive",  "Plasma Drive",   "Fusion Drive", "Hyper Fusion Drive", "Quantum Drive",
    "Null Field Drive", "Graviton Drive", "Fold Drive",   "Singularity Drive"};
constexpr std::string_view kBeamNames[] = {
    "Arc Emitter", "Pulse Laser",  "Ion Lance",     "Phased Beam", "Particle Cannon",
    "Meson Beam",  "Plasma Lance", "Graviton Beam", "Disruptor",   "Tachyon Lance"};
constexpr std::string_view kTorpNames[] = {
    "Kinetic Dart",    "Fission Torpedo", "Photon Torpedo", "Fusion Torpedo", "Antimatter Torpedo",
    "Quantum Torpedo", "Void Torpedo",    "Nova Torpedo",   "Graviton Mine",  "Omega Torpedo"};

// Ships draw their type from 1 to this number and index refs.hulls with it, so the hull table must
// hold at least as many entries.
constexpr int kGeneratedHulls = 105;

// Fills one ship, drawing its fields in a fixed order. With `full` the ship is armed and damaged
// whatever its hull offers, so that the weapon and damage fields are not zero.
ship make_ship(random& rng, int number, int player_number, const reference_files& refs, bool full) {
  ship s{};
  s.number = i16(number);
  s.empire = i16(player_number);
  set_text(&s.code,
           std::string(1, static_cast<char>('A' + rng.in(0, 25))) + std::to_string(rng.in(10, 99)));
  s.warp_factor = i16(rng.in(0, 9));
  s.x_location = i16(rng.in(1000, 3000));
  s.y_location = i16(rng.in(1000, 3000));
  // The waypoint lies at most 80 from the ship on each axis, so it can fall outside the 1000 to
  // 3000 of the positions, down to 920 or up to 3080.
  s.x_waypoint = i16(s.x_location + rng.in(-80, 80));
  s.y_waypoint = i16(s.y_location + rng.in(-80, 80));
  s.ship_type = i16(rng.in(1, kGeneratedHulls));
  // Ship types count from 1 and the table from 0: type 1 is hulls[0].
  const hullspec& hull = refs.hulls[static_cast<std::size_t>(s.ship_type - 1)];
  s.engine_type = i16(rng.in(1, static_cast<int>(refs.engines.size())));
  // A hull without beams, bays and launchers makes a freighter, whatever its name says. The weapon
  // fields then stay zero from the initialisation, and the cargo draws below use wider ranges.
  const bool freighter =
      !full && hull.beams == 0 && hull.fighter_bays == 0 && hull.torpedo_launchers == 0;
  if (!freighter) {
    // A full ship takes the hull's beam count but at least 1, so a hull with 0 beams still yields
    // one; other ships mount from none up to the hull's number.
    s.no_beams = i16(full ? std::max<int>(1, hull.beams) : rng.in(0, hull.beams));
    s.beam_type = i16(rng.in(1, static_cast<int>(refs.beams.size())));
    s.fighter_bays = full ? hull.fighter_bays : i16(rng.in(0, hull.fighter_bays));
    s.torp_launchers =
        i16(full ? std::max<int>(1, hull.torpedo_launchers) : rng.in(0, hull.torpedo_launchers));
    // Without launchers the type stays 0 and no draw is taken.
    if (s.torp_launchers > 0) s.torp_type = i16(rng.in(1, static_cast<int>(refs.torps.size())));
    s.fighters_torps = i16(rng.in(0, 80));
  }
  s.mission = i16(rng.in(0, 10));
  // For a full ship the || skips the chance draw, and damage is 1 to 90. Others are damaged 15
  // times in 100.
  s.damage = i16(full || rng.chance(15) ? rng.in(1, 90) : 0);
  s.crew = i16(rng.in(5, 900));
  s.colonists = i16(freighter ? rng.in(0, 600) : 0);
  set_text(&s.name, std::string(kHullKinds[rng.in(0, 9)]) + " " + std::to_string(number));
  s.neutronium = i16(rng.in(0, 400));
  s.tritium = i16(rng.in(0, freighter ? 600 : 60));
  s.duranium = i16(rng.in(0, freighter ? 600 : 60));
  s.molyibnium = i16(rng.in(0, freighter ? 600 : 60));
  s.supplies = i16(rng.in(0, freighter ? 500 : 40));
  for (auto& b : s.UNKNOWN) b = static_cast<std::uint8_t>(rng.in(0, 255));
  s.intercept = 0;
  s.credits = i16(rng.in(0, freighter ? 3000 : 200));
  return s;
}

planet make_planet(random& rng, int number, int player_number, bool owned) {
  planet p{};
  // An unowned planet has empire 0 but keeps the colonists, mines and stores drawn below.
  p.empire = i16(owned ? player_number : 0);
  p.number = i16(number);
  set_text(&p.code, std::to_string(rng.in(100, 999)));
  p.mines = i16(rng.in(0, 350));
  p.factories = i16(rng.in(0, 300));
  p.defense = i16(rng.in(0, 200));
  // From here to the ground amounts the values go in without i16, as many of them exceed 32767.
  p.neutronium_mined = rng.in(0, 3000);
  p.tritium_mined = rng.in(0, 2000);
  p.duranium_mined = rng.in(0, 2000);
  p.molyibnium_mined = rng.in(0, 1500);
  p.colonists = rng.in(10, 90000);
  p.supplies = rng.in(0, 4000);
  p.credits = rng.in(0, 25000);
  p.neutronium_ground = rng.in(0, 8000);
  p.tritium_ground = rng.in(0, 5000);
  p.duranium_ground = rng.in(0, 5000);
  p.molyibnium_ground = rng.in(0, 4000);
  p.neutronium_density = i16(rng.in(5, 95));
  p.tritium_density = i16(rng.in(5, 95));
  p.duranium_density = i16(rng.in(5, 95));
  p.molyibnium_density = i16(rng.in(5, 95));
  p.native_tax_rate = i16(rng.in(0, 20));
  p.colonist_tax_rate = i16(rng.in(0, 15));
  p.colonist_index = i16(rng.in(-100, 100));
  p.native_index = i16(rng.in(-100, 100));
  p.planet_type = i16(rng.in(1, 9));
  p.natives = rng.chance(40) ? rng.in(1000, 900000) : 0;
  // The government depends on the natives drawn just above: 0 without natives, otherwise 1 to 9.
  p.native_government = i16(p.natives > 0 ? rng.in(1, 9) : 0);
  p.temperature = i16(rng.in(0, 100));
  p.UNKNOWN = i16(rng.in(0, 3));
  return p;
}

starbase make_starbase(random& rng, int number, int player_number, bool full) {
  starbase s{};
  s.number = i16(number);
  s.empire = i16(player_number);
  s.defense = i16(rng.in(0, 200));
  s.damage = i16(rng.chance(10) ? rng.in(1, 40) : 0);
  s.engine_tech = i16(rng.in(1, 10));
  s.hull_tech = i16(rng.in(1, 10));
  s.weapon_tech = i16(rng.in(1, 10));
  s.torpedo_tech = i16(rng.in(1, 10));
  const int stock = full ? 100 : 30;
  // Stocks a row of storage slots. A full base gets 1 to 100 in every slot; otherwise a slot has a
  // 25 in 100 chance of holding 1 to 30 and is 0 if it misses.
  auto fill = [&](auto& slots) {
    for (auto& v : slots) v = i16(full || rng.chance(25) ? rng.in(1, stock) : 0);
  };
  fill(s.engine);
  fill(s.hull);
  fill(s.beam);
  fill(s.torp_launcher);
  fill(s.torps);
  s.fighters = i16(rng.in(0, 60));
  s.orders = i16(rng.in(0, 6));
  s.build_hull = i16(rng.chance(30) ? rng.in(1, 20) : 0);
  return s;
}

// Precision records: every valued field zero but one to three amounts,
// each k times a unit that the term's weights turn into a whole number in
// decimal (400 credits x 0.005 x 0.5 = 1). The weights are not exact in
// binary, so each product lies a few units in the last place of its 64-bit
// significand above or below that number, and so do the record's value and
// the section's total: the rule's roundings (to 64 bits, then to double
// after every term) decide on which side of a whole number it lands, and
// the truncated score shows the side. An amount is negative now and then.
// A precision ship names no component (number 0, which a run warns of), so
// that only what it carries is valued.
template <typename Record, typename Amount>
struct edge_amount {
  // A pointer to member, so one table of amounts can name different fields of the record.
  Amount Record::*field;
  std::int32_t unit;
};

template <typename Record, typename Amount, std::size_t N>
void set_edge_amounts(random& rng, Record* r, const edge_amount<Record, Amount> (&amounts)[N]) {
  constexpr std::int64_t kMost = std::numeric_limits<Amount>::max();
  // The same field may be picked twice; the later amount then replaces the earlier one, so three
  // rounds can leave fewer than three fields set.
  for (int n = rng.in(1, 3); n > 0; --n) {
    const auto& a = amounts[rng.in(0, static_cast<int>(N) - 1)];
    // The limit keeps k times the unit within the field's type, negated or not. For a unit of 200
    // in 16 bits, 32767 / 200 is 163, and 163 x 200 = 32600 still fits.
    const std::int64_t k = rng.in(1, static_cast<int>(kMost / a.unit));
    r->*a.field = static_cast<Amount>((rng.chance(25) ? -k : k) * a.unit);
  }
}

void make_edge_ship(random& rng, ship* s) {
  static constexpr edge_amount<ship, std::int16_t> kAmounts[] = {
      {&ship::molyibnium, 200},  // x 0.01 x 0.5 = 1
      {&ship::duranium, 400},
      {&ship::neutronium, 800},
      {&ship::credits, 2000}};  // x 0.005 x 0.3 = 3
  // The clearing must come before set_edge_amounts, which writes just the fields it picks. Tritium
  // and supplies are cleared too but have no entry in kAmounts, so they stay 0. Crew, colonists
  // and position keep what make_ship drew.
  s->ship_type = s->engine_type = s->beam_type = s->torp_type = 0;
  s->no_beams = s->torp_launchers = s->fighter_bays = s->fighters_torps = s->damage = 0;
  s->neutronium = s->tritium = s->duranium = s->molyibnium = s->supplies = s->credits = 0;
  set_edge_amounts(rng, s, kAmounts);
}

void make_edge_planet(random& rng, planet* p) {
  static constexpr edge_amount<planet, std::int32_t> kAmounts[] = {
      {&planet::credits, 400},
      {&planet::neutronium_mined, 4000},  // x 0.0025 x 0.7 = 7
      {&planet::tritium_mined, 200000000},
      {&planet::duranium_mined, 2000},
      {&planet::molyibnium_mined, 1000},
      {&planet::neutronium_ground, 1000},
      {&planet::tritium_ground, 50000000},
      {&planet::duranium_ground, 500},
      {&planet::molyibnium_ground, 250},
      {&planet::supplies, 600000000}};
  // Clears what make_planet drew for these fields before the edge amounts go in. Colonists,
  // natives, densities and tax rates are left as they were.
  p->mines = p->factories = p->defense = 0;
  p->neutronium_mined = p->tritium_mined = p->duranium_mined = p->molyibnium_mined = 0;
  p->neutronium_ground = p->tritium_ground = p->duranium_ground = p->molyibnium_ground = 0;
  p->supplies = p->credits = 0;
  set_edge_amounts(rng, p, kAmounts);
}

}  // namespace

reference_files generate_reference_files(std::uint64_t seed) {
  random rng(seed * 7919 + 1);
  reference_files refs;
  for (int n = 1; n <= kGeneratedHulls; ++n) {
    hullspec h{};
    const int kind = rng.in(0, 9);
    set_text(&h.name, std::string(kHullKinds[kind]) + " Class " + std::to_string(n));
    const int tech = rng.in(1, 10);
    // These two kinds get no beams, launchers or bays, which is what make_ship's freighter test
    // looks for. Another kind can pass that test too when its weapon draws come out 0.
    const bool cargo_hull = kind == 6 || kind == 7;
    h.unknown1 = i16(rng.in(0, 200));
    h.unknown2 = i16(rng.in(0, 200));
    // Minerals and cost scale with the tech level: at tech 1 this is 5 to 40, at tech 10 it is 50
    // to 400.
    h.tritium = i16(rng.in(5, 40) * tech);
    h.duranium = i16(rng.in(5, 40) * tech);
    h.molyibnium = i16(rng.in(2, 30) * tech);
    h.fuel = i16(rng.in(40, 800));
    h.crew = i16(rng.in(2, 1200));
    h.engines = i16(rng.in(1, 6));
    h.mass = i16(rng.in(20, 900));
    h.tech_level = i16(tech);
    h.cargo = i16(cargo_hull ? rng.in(200, 2600) : rng.in(0, 300));
    h.fighter_bays = i16(kind == 5 ? rng.in(2, 12) : 0);
    h.torpedo_launchers = i16(cargo_hull ? 0 : rng.in(0, 8));
    h.beams = i16(cargo_hull ? 0 : rng.in(0, 10));
    h.cost = i16(rng.in(10, 90) * tech);
    refs.hulls.push_back(h);
  }
  for (int n = 1; n <= 9; ++n) {
    engspec e{};
    set_text(&e.name, kEngineNames[n - 1]);
    // The square outgrows the random part, so prices rise strictly: engine 1 costs 7 to 16, engine
    // 2 costs 28 to 37, engine 9 costs 567 to 576.
    e.cost = i16(n * n * 7 + rng.in(0, 9));
    e.tritium = i16(n * 2 + rng.in(0, 5));
    e.duranium = i16(n * 3 + rng.in(0, 5));
    e.molyibnium = i16(n * 4 + rng.in(0, 5));
    e.tech_level = i16(n + 1 > 10 ? 10 : n + 1);
    for (std::size_t w = 0; w < e.unknown.size(); ++w) {
      // Grows with the square of the position and falls with the engine number: the first two
      // entries are 1100 and 4400 for engine 1, 300 and 1200 for engine 9.
      e.unknown[w] =
          static_cast<std::int32_t>((w + 1) * (w + 1) * 100 * static_cast<std::size_t>(12 - n));
    }
    refs.engines.push_back(e);
  }
  for (int n = 1; n <= 10; ++n) {
    beamspec b{};
    set_text(&b.name, kBeamNames[n - 1]);
    b.cost = i16(n * 8 + rng.in(0, 9));
    b.tritium = i16(n + rng.in(0, 3));
    b.duranium = i16(n * 2 + rng.in(0, 3));
    b.molyibnium = i16(n + rng.in(0, 6));
    // Whole-number division: beam 1 has mass 1, beams 2 and 3 have 2, beam 10 has 6.
    b.mass = i16(1 + n / 2);
    b.tech_level = i16(n);
    b.damage_life = i16(n * 4);
    b.damage_hull = i16(n * 5);
    refs.beams.push_back(b);
  }
  for (int n = 1; n <= 10; ++n) {
    torpspec t{};
    set_text(&t.name, kTorpNames[n - 1]);
    t.torp_cost = i16(n * 4 + rng.in(0, 5));
    t.cost = i16(n * 12 + rng.in(0, 9));
    t.tritium = i16(n + rng.in(0, 3));
    t.duranium = i16(n * 2 + rng.in(0, 3));
    t.molyibnium = i16(n * 2 + rng.in(0, 6));
    t.mass = i16(2 + n / 3);
    t.tech_level = i16(n);
    t.damage_life = i16(n * 6);
    t.damage_ship = i16(n * 8);
    refs.torps.push_back(t);
  }
  for (std::size_t i = 0; i < kRaces; ++i) {
    set_text(&refs.races[i].name, kRaceNames[i]);
    set_text(&refs.races_msg[i].name, kRaceShort[i]);
    set_text(&refs.races_score[i].name, kRaceAdjective[i]);
  }
  return refs;
}

player_game generate_player(std::uint64_t seed, int player_number, game_size size,
                            const reference_files& refs) {
  // The player number is part of the seed, so a player's game does not depend on which others were
  // generated before it.
  random rng(seed * 1000003 + static_cast<std::uint64_t>(player_number));
  const bool large = size == game_size::large;
  player_game g;
  g.player_number = i16(player_number);
  // 32767 is the highest number the records' 16-bit number field can hold. A large game takes no
  // draw for these counts.
  const int ships = large ? 32767 : rng.in(12, 70);
  const int planets = large ? 32767 : rng.in(8, 45);
  const int starbases = large ? 32767 : rng.in(1, 9);
  for (int n = 1; n <= ships; ++n) g.ships.push_back(make_ship(rng, n, player_number, refs, large));
  const int sightings = large ? 500 : rng.in(0, 30);
  for (int n = 0; n < sightings; ++n) {
    sighting s{};
    for (auto& b : s.UNKNOWN) b = static_cast<std::uint8_t>(rng.in(0, 255));
    set_text(&s.name, std::string(kHullKinds[rng.in(0, 9)]) + " " + std::to_string(rng.in(1, 500)));
    g.sightings.push_back(s);
  }
  for (int n = 1; n <= planets; ++n) {
    // In the smaller games about one planet in ten is unowned; in a large game the || skips that
    // draw and the player owns them all.
    g.planets.push_back(make_planet(rng, n, player_number, large || !rng.chance(10)));
  }
  for (int n = 1; n <= starbases; ++n)
    g.starbases.push_back(make_starbase(rng, n, player_number, large));
  const int messages = rng.in(0, 6);
  for (int n = 0; n < messages; ++n) {
    g.messages.push_back("Turn report " + std::to_string(n + 1) + ": sector " +
                         std::to_string(rng.in(1, 99)) + " quiet.");
  }
  for (auto& b : g.uninterpreted) b = static_cast<std::uint8_t>(rng.in(0, 255));
  // Every player of one game shares the day and the date.
  random game_rng(seed);
  const int day = game_rng.in(20, 80);
  const int month = game_rng.in(1, 12);
  const int dom = game_rng.in(1, 28);
  char date[32];
  // The format gives exactly the ten characters copied below, without the terminator. A day of 20
  // to 80 puts the year at 2026 to 2028, and a day of the month up to 28 exists in any month.
  std::snprintf(date, sizeof date, "%02d-%02d-%04d", month % 100, dom % 100, 2026 + day / 40);
  std::memcpy(g.date.data(), date, 10);
  char time[32];
  std::snprintf(time, sizeof time, "%02d:%02d:%02d", game_rng.in(0, 23) % 100,
                game_rng.in(0, 59) % 100, game_rng.in(0, 59) % 100);
  std::memcpy(g.time.data(), time, 8);
  g.game_day = i16(day);
  for (auto& s : g.host_standings) {
    // A braced list is evaluated from left to right, so these four draws keep their order on every
    // compiler.
    s = {i16(rng.in(0, 60)), i16(rng.in(0, 80)), i16(rng.in(0, 40)), i16(rng.in(0, 9))};
  }
  // This pass comes last so that its draws disturb nothing before it: a precision game equals the
  // demo game of the same seed except for the fields rewritten here.
  if (size == game_size::precision) {
    for (ship& s : g.ships) make_edge_ship(rng, &s);
    for (planet& p : g.planets) make_edge_planet(rng, &p);
  }
  return g;
}

player_game generate_turn(std::uint64_t seed, int player_number, int turn,
                          const reference_files& refs) {
  // Sightings, messages, time and host standings stay as generated here, so they are the same in
  // each turn.
  player_game g = generate_player(seed, player_number, game_size::demo, refs);
  // The pool: the demo game's records and as many again, and more.
  random pool_rng(seed * 2654435761ULL + static_cast<std::uint64_t>(player_number) * 97 + 13);
  const std::size_t ships = g.ships.size(), planets = g.planets.size();
  const std::size_t starbases = g.starbases.size();
  // Numbering goes on from the demo game's last record. Three times the demo count covers the
  // largest share, 290 hundredths.
  for (std::size_t n = ships + 1; n <= 3 * ships; ++n) {
    g.ships.push_back(make_ship(pool_rng, static_cast<int>(n), player_number, refs, false));
  }
  for (std::size_t n = planets + 1; n <= 3 * planets; ++n) {
    g.planets.push_back(make_planet(pool_rng, static_cast<int>(n), player_number, true));
  }
  for (std::size_t n = starbases + 1; n <= 3 * starbases + 2; ++n) {
    g.starbases.push_back(make_starbase(pool_rng, static_cast<int>(n), player_number, false));
  }
  // The player's trend and each turn's luck, in hundredths of the demo size.
  random trend_rng(seed * 40503 + static_cast<std::uint64_t>(player_number));
  const int trend = trend_rng.in(-5, 8);
  int share = trend_rng.in(50, 110);
  // Replays the earlier turns' luck from the start, so turn 5 passes through the very shares that
  // turns 1 to 4 had. With share 80, trend 4 and luck -10 the next share is 80 x 94 / 100 = 75.
  // The clamp holds it between 15 and 290.
  for (int t = 2; t <= turn; ++t) {
    share = std::clamp(share * (100 + trend + trend_rng.in(-15, 15)) / 100, 15, 290);
  }
  auto keep = [share](auto* records, std::size_t demo_count) {
    // At least one record remains: one starbase at share 50 gives 0, raised to 1. Twelve ships at
    // share 50 give 6.
    const std::size_t n = std::clamp<std::size_t>(
        demo_count * static_cast<std::size_t>(share) / 100, 1, records->size());
    // Cuts from the end, so the lowest numbers survive, and a fleet that grows again gets the same
    // ships back.
    records->resize(n);
  };
  keep(&g.ships, ships);
  keep(&g.planets, planets);
  keep(&g.starbases, starbases);

  // The same start as generate_player's, moved on by a day per turn.
  random game_rng(seed);
  // Day, month and day of the month must be drawn in generate_player's order to get the same
  // start. A start on day 50 makes turn 3 day 52.
  const int day = game_rng.in(20, 80) + turn - 1;
  int month = game_rng.in(1, 12);
  int dom = game_rng.in(1, 28) + turn - 1;
  // Taking the turns off again gives the starting day, so the year begins as in generate_player
  // and moves on just in the loop below.
  int year = 2026 + (day - turn + 1) / 40;
  static constexpr int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Carries surplus days into the following months, as often as needed: 28 December at turn 10 is
  // day 37, which becomes 6 January of the next year.
  while (dom > kMonthDays[month - 1]) {
    dom -= kMonthDays[month - 1];
    if (++month > 12) {
      month = 1;
      ++year;
    }
  }
  char date[32];
  std::snprintf(date, sizeof date, "%02d-%02d-%04d", month % 100, dom % 100, year % 10000);
  std::memcpy(g.date.data(), date, 10);
  g.game_day = i16(day);
  return g;
}

}  // namespace gamegen
