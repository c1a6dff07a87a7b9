// The score history: every recorded turn's standings, one CSV row per player
// per turn, so that a game can be followed after its result files are gone.
//
//   game_day,event_date,rank,player,name,total_score,ship_score,planet_score,
//   starbase_score,minefield_score,no_starbases,no_planets,no_capital_ships,
//   no_freighters,read
//   46,08-23-2027,1,9,Kethri Clans,4338,...,true
//
// The fields and their values are those of plexrank.json: names and dates
// decoded from code page 437 into UTF-8, `read` as true or false. The text is
// CSV as RFC 4180 writes it: a header row, CRLF line ends, and a field
// holding a comma, a quote, a CR or an LF quoted with its quotes doubled.
// Reading accepts LF line ends too, a missing last line end and a leading
// byte order mark, since spreadsheets and editors save the file that way.
//
// A spreadsheet takes a cell that begins with =, +, -, @, a tab or a CR for
// a formula, so a text field (a name, a date) that begins with one of them,
// after any number of apostrophes, is written quoted with an apostrophe put
// before it: the spreadsheet shows it as text. Reading takes one apostrophe
// off a quoted text field of that form, and only off that, so the history
// gives back every name as the game wrote it: an apostrophe of the name's
// own (as in "'=x", written "''=x") survives, a plain field and a field
// with no apostrophe before its =, +, -, @, tab or CR read as they always
// did. Numbers are written as they are: a number is never a formula.
//
// A turn is known by its game_day: merging a turn replaces that day's rows,
// so running a turn again never duplicates it, and archived turns can be
// merged in any order. Rows stay sorted by day, then rank. A history holds
// at most one row of a day and player.
//
// The history is a record nothing can regenerate, so a text that is not in
// this format is refused whole (with the line and the fault) rather than
// read in part: the caller then leaves the file as it is.
#ifndef PLEXRANK_REPORT_HISTORY_H_
#define PLEXRANK_REPORT_HISTORY_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "gamedata/result_file.h"
#include "valuation/score.h"

namespace plexrank {

struct history_row {
  std::int16_t game_day = 0;
  std::string event_date;  // UTF-8
  int rank = 0;            // 1 to 11
  int player = 0;          // 1 to 11
  std::string name;        // UTF-8
  std::int64_t total_score = 0;
  std::int64_t ship_score = 0;
  std::int64_t planet_score = 0;
  std::int64_t starbase_score = 0;
  std::int64_t minefield_score = 0;
  std::int32_t no_starbases = 0;
  std::int32_t no_planets = 0;
  std::int32_t no_capital_ships = 0;
  std::int32_t no_freighters = 0;
  bool read = false;

  bool operator==(const history_row&) const = default;
};

// What a field of a row is, beyond its type.
enum class field_kind {
  turn,      // the turn's day or date: written once atop plexrank.json
  player,    // a value of the player's
  position,  // a rank or a player number: a value from 1 to kPlayers
};

// One field of a row: its member and its name in plexrank.json and in the
// history's header.
template <auto Member, field_kind Kind = field_kind::player>
struct row_field {
  static constexpr auto member = Member;
  static constexpr field_kind kind = Kind;
  std::string_view name;
};

// The fields of a row in their order: the one list that the history's
// columns (reading and writing both) and plexrank.json's players are
// formed from.
inline constexpr std::tuple kRowFields{
    row_field<&history_row::game_day, field_kind::turn>{"game_day"},
    row_field<&history_row::event_date, field_kind::turn>{"event_date"},
    row_field<&history_row::rank, field_kind::position>{"rank"},
    row_field<&history_row::player, field_kind::position>{"player"},
    row_field<&history_row::name>{"name"},
    row_field<&history_row::total_score>{"total_score"},
    row_field<&history_row::ship_score>{"ship_score"},
    row_field<&history_row::planet_score>{"planet_score"},
    row_field<&history_row::starbase_score>{"starbase_score"},
    row_field<&history_row::minefield_score>{"minefield_score"},
    row_field<&history_row::no_starbases>{"no_starbases"},
    row_field<&history_row::no_planets>{"no_planets"},
    row_field<&history_row::no_capital_ships>{"no_capital_ships"},
    row_field<&history_row::no_freighters>{"no_freighters"},
    row_field<&history_row::read>{"read"},
};

// The field names, in their order.
extern const std::array<std::string_view, std::tuple_size_v<decltype(kRowFields)>> kHistoryFields;

// No history is longer: a byte order mark, the header, and for each day the
// day field can hold, eleven rows of the longest values their fields can
// hold, each field quoted. A longer file is refused unread.
extern const std::size_t kHistoryMaxBytes;

// One turn's rows in rank order, with the values plexrank.json holds.
std::vector<history_row> turn_rows(const score_table& player, const ranking& order,
                                   const std::array<bool, kPlayers>& read, std::int16_t game_day,
                                   const date_text& event_date);

enum class history_fault {
  none,
  not_utf8,        // the text is not valid UTF-8
  bad_header,      // the first line is not the header row
  field_count,     // a row has more or fewer fields than kHistoryFields
  stray_quote,     // a quote or a lone CR inside an unquoted field, or text after
                   // a closing quote
  unclosed_quote,  // a quoted field runs to the end of the text
  bad_number,      // `field` is not a whole number in its range
  bad_read,        // the read field is neither true nor false
  repeated_row,    // a row of a day and player that an earlier row holds
};

// The day and player of a repeated_row fault.
struct history_repeat {
  std::int16_t day = 0;
  int player = 0;
};

struct history_parse {
  std::vector<history_row> rows;  // in file order; empty on a fault
  history_fault fault = history_fault::none;
  std::size_t line = 0;   // 1-based line of the fault
  std::size_t field = 0;  // index into kHistoryFields, for bad_number and bad_read
  history_repeat repeat;  // for repeated_row
};

// An empty text is an empty history.
history_parse parse_history(std::string_view text);

// A history read a row at a time, so that a long one costs no more memory
// than its text: what scan_history found, besides the rows it passed on.
struct history_scan {
  history_fault fault = history_fault::none;
  std::size_t line = 0;   // as in history_parse
  std::size_t field = 0;  // as in history_parse
  history_repeat repeat;  // as in history_parse
  // Whether the text is exactly what format_history writes of its rows
  // (no byte order mark, CRLF line ends, quotes only where needed, rows by
  // day then rank), as every history this program wrote is.
  bool canonical = false;
  // Whether the text is canonical once every line end that is an LF alone
  // is written CRLF (as a Unix tool or a checkout leaves the file).
  bool canonical_but_lf = false;
  // Whether the rows stand by day then rank, as format_history writes them.
  bool ordered = false;
  // The day asked for, and where in such a text its rows stand: [begin,
  // end), empty where they would go when the day is not there.
  std::int16_t day = 0;
  std::size_t day_begin = 0, day_end = 0;
};

// Reads `text` as parse_history does, passing each row to `each` in file
// order, and notes where the rows of `day` stand. On a fault some rows
// may have been passed on already.
history_scan scan_history(std::string_view text, std::int16_t day,
                          const std::function<void(const history_row&)>& each);

// The history with `turn`'s day replaced by its rows, sorted by day then rank.
std::vector<history_row> merge_history(std::vector<history_row> history,
                                       const std::vector<history_row>& turn);

// The turn a run records over `recorded`, the rows the history holds of
// `turn`'s day: `turn`, except that a player whose file this run did not
// read keeps the recorded row when that one was read, so a row that was
// read is never replaced by one that was not; the rows ranked again as a
// run ranks them (by falling total, equal totals in player order).
std::vector<history_row> keep_read_rows(std::vector<history_row> turn,
                                        const std::vector<history_row>& recorded);

// Merges `turn` (one day's rows in rank order, as turn_rows gives them)
// into `text`, a history that `scan` read without a fault for that day:
// the text becomes format_history(merge_history(parse_history(text).rows,
// turn)). A canonical text is changed only where the day's rows stand (once
// its LF line ends are CRLF, where it has them), and one in order
// otherwise is rewritten over itself, so a long history is never held
// twice; one out of order is written anew.
void merge_into_text(std::string* text, const history_scan& scan,
                     const std::vector<history_row>& turn);

std::string format_history(const std::vector<history_row>& rows);

}  // namespace plexrank

#endif  // PLEXRANK_REPORT_HISTORY_H_
