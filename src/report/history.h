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
// Columns are known by their names in the header row, in any order: a
// column a history lacks reads as its default (history_columns.h), and one
// this build does not know is refused, so that a history written by a
// newer build loses nothing when an older one opens it. `read` reads in
// any case of its letters (a spreadsheet saves TRUE) and is written as
// above.
//
// The history is a record nothing can regenerate, so a text that is not in
// this format is refused whole (with the line and the fault) rather than
// read in part: the caller then leaves the file as it is.
#ifndef PLEXRANK_REPORT_HISTORY_H_
#define PLEXRANK_REPORT_HISTORY_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "report/history_fields.h"
#include "report/history_scan.h"

namespace plexrank {

// No history is longer: a byte order mark, the header, and for each day the
// day field can hold, kPlayers rows of the longest values their fields can
// hold, each field quoted. A longer file is refused unread.
extern const std::size_t kHistoryMaxBytes;

struct history_parse {
  std::vector<history_row> rows;  // in file order; empty on a fault
  history_fault fault = history_fault::none;
  std::size_t line = 0;   // as in history_scan
  std::size_t field = 0;  // as in history_scan
  history_repeat repeat;  // as in history_scan
  std::string column;     // as in history_scan
};

// An empty text is an empty history.
history_parse parse_history(std::string_view text);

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
// run ranks them (ranks_above).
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
