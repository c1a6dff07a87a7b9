// The standings table: the turn shown in rank order, one row a player:
// rank and its change (turn_changes.h), the empire with its marker, the
// total and its change, the four scores and the four counts. A player
// whose file was not read is marked "not read". Rows carry data-player,
// the player's number.
#ifndef PLEXRANK_REPORT_PAGE_STANDINGS_TABLE_H_
#define PLEXRANK_REPORT_PAGE_STANDINGS_TABLE_H_

#include <string>

#include "report/page/page_view.h"
#include "report/page/turn_changes.h"

namespace plexrank::page {

std::string standings_table(const page_view& view, const turn_changes& changes);

}  // namespace plexrank::page

#endif  // PLEXRANK_REPORT_PAGE_STANDINGS_TABLE_H_
