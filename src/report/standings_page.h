// The standings page, plexrank.html: one self-contained HTML5 document, no
// script and no reference outside itself, byte-identical for the same
// inputs. Its parts and where each is drawn: docs/design.md, "The
// standings page".
#ifndef PLEXRANK_REPORT_STANDINGS_PAGE_H_
#define PLEXRANK_REPORT_STANDINGS_PAGE_H_

#include <string>
#include <string_view>
#include <vector>

#include "report/history.h"
#include "report/page/page_history.h"

namespace plexrank {

// `turn` is this run's rows in rank order; `history` the recorded turns
// (this one among them or not: the page shows it either way, unless no
// player's file was read this turn); `title` names the league or the game
// (UTF-8, any byte that is not made U+FFFD), or is empty.
std::string format_standings_page(const std::vector<history_row>& turn, page_history history,
                                  std::string_view title = "");

// How every version of the page has begun, up to its title ("Standings",
// then the day shown and the title given): what marks a page as this
// program's own.
constexpr std::string_view kPageStart =
    "<!doctype html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
    "<title>Standings";

// Whether `text` is a page this program wrote, so that the page may replace
// it: it begins with kPageStart. Someone else's HTML file does not. Only
// the first kPageStart.size() bytes count, so only they need to be read.
bool is_standings_page(std::string_view text);

}  // namespace plexrank

#endif  // PLEXRANK_REPORT_STANDINGS_PAGE_H_
