// Each empire's own turns, as a score site gives each its page: a table a
// player of the turn shown, newest turn first, of the day, the rank and its
// change, the total and its change (turn_changes.h), or "not read" for a
// turn its file was not read; a history longer than kRecentTurns lists the
// last kRecentTurns, and says so. Each table is hidden until its empire is
// picked out (pick.h), so that the page shows one at a time, without
// script; a browser that cannot pick shows none, the page otherwise whole.
#ifndef PLEXRANK_REPORT_PAGE_EMPIRE_TURNS_H_
#define PLEXRANK_REPORT_PAGE_EMPIRE_TURNS_H_

#include <string>

#include "report/page/page_view.h"
#include "report/page/turn_changes.h"

namespace plexrank::page {

// The tables, as sections of class "empire-turns" with the empire's
// data-player; `view` is recorded.
std::string empire_turns(const page_view& view, const turn_changes& changes);

}  // namespace plexrank::page

#endif  // PLEXRANK_REPORT_PAGE_EMPIRE_TURNS_H_
