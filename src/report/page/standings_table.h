// The standings table: the turn shown in rank order, one row a player:
// rank and its change since the player's last turn that was read before
// this one ("▲2", "▼1", "=", or "new"), the empire with its marker, the
// total and its change ("+123", "−45", "="), the four scores and the four
// counts. A player whose file was not read is marked "not read", both its
// changes "-". Rows carry data-player, the player's number.
#ifndef PLEXRANK_REPORT_PAGE_STANDINGS_TABLE_H_
#define PLEXRANK_REPORT_PAGE_STANDINGS_TABLE_H_

#include <string>

#include "report/page/page_view.h"

namespace plexrank::page {

std::string standings_table(const page_view& view);

}  // namespace plexrank::page

#endif  // PLEXRANK_REPORT_PAGE_STANDINGS_TABLE_H_
