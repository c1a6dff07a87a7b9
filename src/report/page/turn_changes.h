// Each player's changes from one recorded turn to the next, as the
// standings table and each empire's table of turns show them: rank and
// total since the player's last turn that was read before ("▲2", "▼1",
// "=", "new"; "+123", "−45", "="), "-" both for a turn it was not read.
//
// A rank's change counts only the empires read on both turns: the player's
// place among them then and now. An empire whose file is missing is ranked
// last by the bulletin, and the empires below it each rise a place there;
// they have overtaken no one, so here they stay "=" (and fall no place when
// it is read again and ranked above them). An empire read for the first
// time moves no other either.
#ifndef PLEXRANK_REPORT_PAGE_TURN_CHANGES_H_
#define PLEXRANK_REPORT_PAGE_TURN_CHANGES_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "report/page/page_history.h"
#include "valuation/score.h"

namespace plexrank::page {

// A change column's text and the class that colours it.
struct change {
  std::string_view what;  // up, down, same, new or none
  std::string text;
};

// The recorded rows by day, of the players 1 to kPlayers (the only ones a
// history holds).
class turn_changes {
 public:
  using point = page_history::point;

  explicit turn_changes(const page_history& history);

  // Every recorded day, rising.
  std::vector<std::int16_t> days() const;
  // The row of `player` on `day`, or nullptr.
  const point* row(std::int16_t day, int player) const;

  change rank_change(std::int16_t day, int player) const;
  change total_change(std::int16_t day, int player) const;

 private:
  struct turn {
    std::int16_t day = 0;
    std::array<const point*, kPlayers + 1> rows{};  // by player number
    // Each player's last turn read before this one: its index in turns_, or -1.
    std::array<std::int32_t, kPlayers + 1> before{};
  };
  const turn* turn_of(std::int16_t day) const;

  const page_history& history_;
  std::vector<turn> turns_;       // by rising day
  std::vector<std::int32_t> at_;  // each day's index in turns_ (by day + 32768), or -1
};

}  // namespace plexrank::page

#endif  // PLEXRANK_REPORT_PAGE_TURN_CHANGES_H_
