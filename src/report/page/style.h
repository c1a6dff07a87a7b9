// The standings page's style sheet: one inline <style>, so that the page
// fetches nothing. The reader's own fonts; the table becomes one card a
// player on a screen under 700 px wide, where the charts' text grows to
// stay readable; on paper the charts stand one under the other.
#ifndef PLEXRANK_REPORT_PAGE_STYLE_H_
#define PLEXRANK_REPORT_PAGE_STYLE_H_

#include <string_view>

namespace plexrank::page {

// The text of the <style> element, a line end first and last.
extern const std::string_view kStyle;

}  // namespace plexrank::page

#endif  // PLEXRANK_REPORT_PAGE_STYLE_H_
