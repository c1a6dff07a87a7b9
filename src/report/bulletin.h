// The standings bulletin, plexrank.blt: a fixed-width text table of twenty
// lines, each ended by CR LF on every platform.
//
//   1      empty
//   2      31 spaces, "DAY <day>  (<date, 10 wide>)"
//   3, 4   empty
//   5, 6   column heads of the layout
//   7      empty
//   8-18   one row per rank, 1 to 11
//   19     empty
//   20     column sums of the four counts
//
// The standings layout shows each player's total and counts; the
// score-breakdown layout shows the four scores instead. Numbers widen their
// columns when they are longer than the field; texts are cut to their
// field, stop at a zero byte and are otherwise written byte for byte, but
// for the bytes that break a line (LF, VT, FF and CR), written as spaces:
// a race name is the player's to choose, and must not forge a line.
#ifndef PLEXRANK_REPORT_BULLETIN_H_
#define PLEXRANK_REPORT_BULLETIN_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "gamedata/result_file.h"
#include "valuation/score.h"

namespace plexrank {

enum class layout { standings, breakdown };

// The layout a bulletin has without --breakdown, chosen when the program is
// built: 1 selects the score breakdown, any other value the standings. It
// is 0; --breakdown makes the other choice at run time.
constexpr int debug_data = 0;
constexpr layout kDefaultLayout = debug_data == 1 ? layout::breakdown : layout::standings;

std::string format_bulletin(const score_table& player, const ranking& order, std::int16_t game_day,
                            const date_text& event_date, layout form);

// The bulletin's text in UTF-8 with LF line ends, for web pages and forum
// posts (--text): every CR LF an LF, every other byte the character code
// page 437 shows for it, its low bytes and 0x7F as symbols (text.h), as
// the game's own screens show a name.
std::string bulletin_as_utf8(std::string_view bulletin);

}  // namespace plexrank

#endif  // PLEXRANK_REPORT_BULLETIN_H_
