// The bar chart of the turn shown: each player's ship, planet and starbase
// scores stacked (a negative one takes no room), one bar per player in rank
// order, the name above its bar and the sum after it.
#ifndef PLEXRANK_REPORT_PAGE_BAR_CHART_H_
#define PLEXRANK_REPORT_PAGE_BAR_CHART_H_

#include <string>

#include "report/page/page_view.h"

namespace plexrank::page {

// The chart as a <figure> with its heading and legend.
std::string bar_chart(const page_view& view);

}  // namespace plexrank::page

#endif  // PLEXRANK_REPORT_PAGE_BAR_CHART_H_
