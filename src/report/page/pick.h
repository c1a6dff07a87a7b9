// One empire picked out, without script: a radio button a player (visually
// hidden, fixed so that choosing one never scrolls the page) and one for
// every empire alike, chosen through labels in the table and the legends;
// the style sheet's rules for them (a browser without :has() shows every
// line alike, the page whole) then dim every other empire's lines and bars,
// show the copy of the picked one's lines in front (line_chart.h) and its
// table of turns (empire_turns.h), and mark its row and its legend entries.
#ifndef PLEXRANK_REPORT_PAGE_PICK_H_
#define PLEXRANK_REPORT_PAGE_PICK_H_

#include <string>
#include <string_view>
#include <vector>

#include "report/history.h"

namespace plexrank::page {

// The radio buttons, "every empire alike" chosen, then one a row.
std::string pick_inputs(const std::vector<history_row>& rows);

// `inner` as a label that picks out `player` (0: every empire alike).
std::string pick_label(int player, std::string_view inner);

// The style sheet's rules for player numbers 1 to kPlayers.
std::string pick_style();

}  // namespace plexrank::page

#endif  // PLEXRANK_REPORT_PAGE_PICK_H_
