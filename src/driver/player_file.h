// One player's result file: read, valued a piece at a time, and its
// messages.
//
// A file is read in two steps. Opening it reads its section table, the
// counts of its valued sections and its score section; then the pieces of
// the valued sections (section_pieces.h) are valued, in any order and on
// any thread, and each section's pieces are added to its total in file
// order (in_order.h), so that the totals are the one-thread sums to the
// bit whichever thread valued which piece.
//
// Its messages ("ERROR: Cannot open", "error", a warning per damaged
// section, naming how much of it was there): docs/design.md, "A result
// file's messages".
#ifndef PLEXRANK_DRIVER_PLAYER_FILE_H_
#define PLEXRANK_DRIVER_PLAYER_FILE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "driver/in_order.h"
#include "gamedata/component_tables.h"
#include "gamedata/random_access_file.h"
#include "gamedata/result_file.h"
#include "valuation/planet.h"
#include "valuation/score.h"
#include "valuation/section_pieces.h"
#include "valuation/ship.h"
#include "valuation/starbase.h"

namespace plexrank {

// The sections that are valued, in file order: a kind (section_pieces.h)
// added here is read, valued, stored and reported with the others.
using valued_sections = std::tuple<ship_section, planet_section, starbase_section>;

constexpr std::size_t kValuedSections = std::tuple_size_v<valued_sections>;

// What reading one result file found, for its messages.
struct file_report {
  bool header_cut = false;  // the file ends inside its section table
  std::int64_t file_size = 0;
  std::array<section, kValuedSections> valued;  // in the order of valued_sections
  section score;
  // Some section gave something: a count, or the score section a day or a
  // date.
  bool readable = false;
};

// Prints the messages of one file that was read: "error" on `out` for a
// section whose position cannot be set, a warning on `err` for every
// damaged section, in section order (or the one warning of a file from
// which nothing can be read).
void print_report(const std::string& name, const file_report& report, std::FILE* out,
                  std::FILE* err);

// One result file, valued a piece at a time: its pieces are numbered 0 to
// pieces() - 1 across the valued sections in file order, and value() may
// be called from several threads at once, once for each piece.
class player_file {
 public:
  // Reads what comes before the pieces: the section table, the valued
  // sections' counts and the score section. `in` must outlive the last
  // piece's valuing.
  void open(const random_access_file& in);

  std::int64_t size() const { return file_.size; }
  std::int32_t pieces() const { return pieces_; }
  const score_fields& fields() const { return fields_; }  // the day and the date

  // Values piece i and adds whatever it makes due to its section's total;
  // true when it was the file's last piece, after which the file is not
  // read again.
  bool value(std::int32_t i, const component_tables& tables, piece_buffer* buffer);

  // Once every piece is valued: writes the valued sections' scores and
  // counts into `entry`, and returns what reading the file found.
  file_report finish(score* entry) const;

 private:
  template <typename Kind>
  struct section_work {
    section sec;
    std::optional<section_total<Kind>> total;
    std::int32_t pieces = 0;
    // Guarded by the file's lock: pieces valued, and those due for the
    // total in file order.
    in_order<std::unique_ptr<piece<Kind>>> valued;
    std::vector<std::unique_ptr<piece<Kind>>> due;
    bool adding = false;  // a thread is adding the due pieces to the total
  };
  template <typename Kinds>
  struct works;
  template <typename... Kinds>
  struct works<std::tuple<Kinds...>> {
    using type = std::tuple<section_work<Kinds>...>;
  };

  template <typename Kind>
  void open_counted(section_work<Kind>& w);
  template <std::size_t K>
  bool value_in(std::int32_t i, const component_tables& tables, piece_buffer* buffer);
  template <typename Kind>
  bool value_piece_of(section_work<Kind>& w, std::int32_t i, const component_tables& tables,
                      piece_buffer* buffer);
  template <typename Kind>
  void add_due(section_work<Kind>& w);

  result_file file_;
  bool header_cut_ = false;
  section score_;
  score_fields fields_;
  std::int32_t pieces_ = 0;
  std::mutex m_;  // guards the sections' `valued`, `due` and `adding`, and `pieces_left_`
  typename works<valued_sections>::type work_;
  std::int32_t pieces_left_ = 0;
};

// The name of the result file of player index x (player number x + 1).
std::string result_file_name(std::size_t x);

// The message for a result file that did not open, naming it by `path`.
void print_not_opened(const std::string& path, std::FILE* out);

// The messages for a result file that opened but could not be read, with
// the system's words for why (empty when it gave none).
void print_not_read(const std::string& path, const std::string& reason, std::FILE* out,
                    std::FILE* err);

// A failed read's reason as a message gives it: the system's words, or
// where it gave none, that the file could not be read.
const char* reason_or_unread(const std::string& reason);

}  // namespace plexrank

#endif  // PLEXRANK_DRIVER_PLAYER_FILE_H_
