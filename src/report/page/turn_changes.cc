/*
 * Indexes a history's rows by day and player once, in the constructor, then answers every query
 * from that index. Each turn also holds, for each player, the index of the last earlier turn that
 * player was read on; rank_change and total_change compare against that turn, not simply the one
 * before. The index keeps pointers to the history's points and a reference to the history, so the
 * history must outlive this object and stay unchanged.
 */
#include "report/page/turn_changes.h"

#include "report/page/page_text.h"

namespace plexrank::page {

namespace {

std::size_t day_slot(std::int16_t day) {
  // The day is widened to int before the addition, so -32768 gives slot 0 and 32767 gives slot
  // 65535.
  return static_cast<std::size_t>(day + 32768);
}

}  // namespace

turn_changes::turn_changes(const page_history& history) : history_(history), at_(65536, -1) {
  // Marks the days present; the 0 is a placeholder that the next loop overwrites with the turn's
  // index.
  for (const point& p : history.points()) at_[day_slot(p.day)] = 0;
  // Walking the slots in order makes turns_ rise by day without a sort, with one turn however many
  // points share the day.
  for (std::size_t d = 0; d < at_.size(); ++d) {
    if (at_[d] < 0) continue;
    at_[d] = static_cast<std::int32_t>(turns_.size());
    turns_.push_back({static_cast<std::int16_t>(static_cast<int>(d) - 32768), {}, {}});
  }
  for (const point& p : history.points()) {
    // A point with a player number out of range still gives its day a turn, but no row. Of two
    // points for one day and player, the later wins.
    if (p.player >= 1 && p.player <= kPlayers)
      turns_[static_cast<std::size_t>(at_[day_slot(p.day)])].rows[p.player] = &p;
  }
  std::array<std::int32_t, kPlayers + 1> last_read;
  last_read.fill(-1);
  for (std::size_t k = 0; k < turns_.size(); ++k) {
    // Copied before this turn's own reads are noted, so before points strictly backwards. A player
    // read on turns 0 and 2 of four has -1, 0, 0, 2.
    turns_[k].before = last_read;
    for (std::size_t n = 1; n <= kPlayers; ++n) {
      if (turns_[k].rows[n] != nullptr && turns_[k].rows[n]->read) {
        last_read[n] = static_cast<std::int32_t>(k);
      }
    }
  }
}

std::vector<std::int16_t> turn_changes::days() const {
  std::vector<std::int16_t> out;
  out.reserve(turns_.size());
  for (const turn& t : turns_) out.push_back(t.day);
  return out;
}

const turn_changes::turn* turn_changes::turn_of(std::int16_t day) const {
  const std::int32_t k = at_[day_slot(day)];
  return k < 0 ? nullptr : &turns_[static_cast<std::size_t>(k)];
}

const turn_changes::point* turn_changes::row(std::int16_t day, int player) const {
  const turn* t = turn_of(day);
  if (t == nullptr || player < 1 || player > static_cast<int>(kPlayers)) return nullptr;
  return t->rows[static_cast<std::size_t>(player)];
}

namespace {

using point = page_history::point;
using rows_of_turn = std::array<const point*, kPlayers + 1>;

bool was_read(const point* p) {
  return p != nullptr && p->read;
}

// The player's place on the turn of `here` among the empires read on both
// turns: 1 and one more for each of them ranked above it.
std::int64_t place_among(const rows_of_turn& here, const rows_of_turn& there, std::size_t player) {
  // here[player] is dereferenced unchecked, so the player must have a row on this turn; equal
  // ranks do not push the place down.
  std::int64_t place = 1;
  for (std::size_t q = 1; q <= kPlayers; ++q) {
    if (q != player && was_read(here[q]) && was_read(there[q]) &&
        here[q]->rank < here[player]->rank) {
      ++place;
    }
  }
  return place;
}

}  // namespace

change turn_changes::rank_change(std::int16_t day, int player) const {
  const point* now = row(day, player);
  if (!was_read(now)) return {"none", "-"};
  const turn& t = *turn_of(day);
  const auto n = static_cast<std::size_t>(player);
  if (t.before[n] < 0) return {"new", "new"};
  const turn& then = turns_[static_cast<std::size_t>(t.before[n])];
  // A smaller place is better, so then minus now is positive for a rise: third then and first now
  // gives 2, shown as up.
  const std::int64_t up = place_among(then.rows, t.rows, n) - place_among(t.rows, then.rows, n);
  if (up > 0) return {"up", std::string("\u25B2").append(std::to_string(up))};
  if (up < 0) return {"down", std::string("\u25BC").append(std::to_string(-up))};
  return {"same", "="};
}

change turn_changes::total_change(std::int16_t day, int player) const {
  const point* now = row(day, player);
  if (!was_read(now)) return {"none", "-"};
  const auto n = static_cast<std::size_t>(player);
  const std::int32_t before = turn_of(day)->before[n];
  std::int64_t d = 0;
  // The test for -1 must come first, since it keeps the index into turns_ valid. A difference that
  // overflows 64 bits is answered like a first reading, with empty text.
  if (before < 0 ||
      __builtin_sub_overflow(history_.values_of(*now).of<&history_row::total_score>(),
                             history_.values_of(*turns_[static_cast<std::size_t>(before)].rows[n])
                                 .of<&history_row::total_score>(),
                             &d)) {
    return {"new", ""};
  }
  // Built by append: g++ 12 at -O3 warns falsely on "literal" + string.
  if (d > 0) return {"up", std::string("+").append(grouped(d))};
  if (d < 0) return {"down", grouped(d)};
  return {"same", "="};
}

}  // namespace plexrank::page
