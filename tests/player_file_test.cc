/*
 * Damaged player files, built in memory, are read into a score entry and a report, and the
 * report's two text streams are compared to the byte. One helper builds a well-formed file with a
 * chosen number of ships; each test then shortens it, patches it or makes a read fail, and a
 * second helper reads and reports it. The expected texts hold byte positions that follow from the
 * record sizes, so a change of layout moves the numbers in them.
 */
#include "driver/player_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "gamedata/random_access_file.h"
#include "test_util.h"

namespace plexrank {
namespace {

using testing::bytes;
using testing::example_ship;
using testing::example_tables;
using testing::failing_file;

// What one reading leaves behind: the text of both streams and the score entry that was filled, so
// a test can check the wording and the values together.
struct messages {
  std::string out, err;
  score entry;
};

messages read_messages(const random_access_file& in) {
  messages m;
  // The reading is an argument of the report call, so it has finished and filled the entry before
  // anything is printed.
  const testing::output_text text = testing::capture_output([&](std::FILE* out, std::FILE* err) {
    score_fields fields;
    print_report("g/player3.rst", read_result_file(in, example_tables(), &m.entry, &fields), out,
                 err);
  });
  m.out = text.out;
  m.err = text.err;
  return m;
}

// Ships at byte 32, then the empty sightings, planets and starbases
// sections, 2 bytes each, then the messages, the block and the score.
bytes game_file(std::size_t ships) {
  return testing::result_file_of(std::vector<ship>(ships, example_ship()), {}, {});
}

TEST(PlayerFileTest, WarningsSayWhereTheSectionIsAndHowMuchOfItTheFileHolds) {
  bytes cut = game_file(57);
  // The cut falls 60 bytes into the 42nd ship. With 107 bytes a ship the file ends at 32 + 2 + 41
  // * 107 + 60 = 4481, while the planets would start at 32 + 2 + 57 * 107 + 2 = 6135, so the later
  // sections lie past the end too.
  cut.resize(32 + 2 + 41 * kShipSize + 60);
  bytes bad_hull = game_file(2);
  testing::put16(&bad_hull, 32 + 2 + kShipSize + 28, 201);  // the second ship's hull
  bytes count_cut = game_file(1);
  // The planets count starts at 32 + 2 + 107 + 2 = 143 and takes two bytes; a file of 144 bytes
  // holds just the first.
  count_cut.resize(32 + 2 + kShipSize + 2 + 1);  // inside the planets count
  bytes score_cut = game_file(1);
  // The score still starts inside the file, at 4150, so it is reported as cut and not as past the
  // end.
  score_cut.resize(score_cut.size() - 4);
  // The ships at byte 0, their count the table's first bytes; no other section.
  bytes table_cut(28, 0);
  // Positions are stored counting from 1: the 1 here means byte 0, and the zeros left in the other
  // entries give byte -1, each of which also prints an "error" line.
  testing::put32(&table_cut, 0, 1);
  struct {
    const char* what;
    bytes file;
    const char* out;
    const char* err;
  } cases[] = {
      {"ships cut", cut, "",
       "plexrank: warning: g/player3.rst: ships section: the file ends inside it "
       "(41 of 57 records, section at byte 32, file 4481 bytes)\n"
       "plexrank: warning: g/player3.rst: planets section: it starts at or past the end of the "
       "file (section at byte 6135, file 4481 bytes)\n"
       "plexrank: warning: g/player3.rst: starbases section: it starts at or past the end of the "
       "file (section at byte 6137, file 4481 bytes)\n"
       "plexrank: warning: g/player3.rst: score section: it starts at or past the end of the "
       "file (section at byte 10142, file 4481 bytes)\n"},
      {"table cut", table_cut, "error\nerror\nerror\n",
       "plexrank: warning: g/player3.rst: section table: the file ends inside it (file 28 bytes)\n"
       "plexrank: warning: g/player3.rst: ships section: the file ends inside it "
       "(0 of 1 records, section at byte 0, file 28 bytes)\n"
       "plexrank: warning: g/player3.rst: planets section: its position lies before the start of "
       "the file (section at byte -1, file 28 bytes)\n"
       "plexrank: warning: g/player3.rst: starbases section: its position lies before the start "
       "of the file (section at byte -1, file 28 bytes)\n"
       "plexrank: warning: g/player3.rst: score section: its position lies before the start of "
       "the file (section at byte -1, file 28 bytes)\n"},
      // Nothing in it can be read: one warning, and the "error" of each position.
      {"nothing readable", bytes(20, 0), "error\nerror\nerror\nerror\n",
       "plexrank: warning: g/player3.rst: no section of it can be read (file 20 bytes), so it "
       "counts as not read\n"},
      {"empty", bytes{}, "error\nerror\nerror\nerror\n",
       "plexrank: warning: g/player3.rst: no section of it can be read (file 0 bytes), so it "
       "counts as not read\n"},
      {"bad hull", bad_hull, "",
       "plexrank: warning: g/player3.rst: ships section: a ship names a component outside the "
       "tables (section at byte 32, file 4401 bytes)\n"},
      {"count cut", count_cut, "",
       "plexrank: warning: g/player3.rst: planets section: the file ends inside its record count "
       "(section at byte 143, file 144 bytes)\n"
       "plexrank: warning: g/player3.rst: starbases section: it starts at or past the end of the "
       "file (section at byte 145, file 144 bytes)\n"
       "plexrank: warning: g/player3.rst: score section: it starts at or past the end of the "
       "file (section at byte 4150, file 144 bytes)\n"},
      {"score cut", score_cut, "",
       "plexrank: warning: g/player3.rst: score section: the file ends inside it "
       "(section at byte 4150, file 4290 bytes)\n"},
  };
  for (const auto& c : cases) {
    const memory_file in(c.file);
    const messages m = read_messages(in);
    EXPECT_EQ(m.out, c.out) << c.what;
    EXPECT_EQ(m.err, c.err) << c.what;
  }
}

TEST(PlayerFileTest, ASectionThatCannotBeReadValuesNothing) {
  const bytes file = game_file(700);  // more than one batch of ships
  // 650 whole ships lie before the byte that fails, yet none of them may count: a failed read
  // voids the section, whereas a cut one keeps its whole records.
  const failing_file in(file, 32 + 2 + 650 * kShipSize);
  const messages m = read_messages(in);
  EXPECT_EQ(m.err,
            "plexrank: warning: g/player3.rst: ships section: the file could not be read "
            "(section at byte 32, file 79087 bytes)\n");
  EXPECT_EQ(m.entry.ship_score, 0);
  EXPECT_EQ(m.entry.no_capital_ships, 0);
}

}  // namespace
}  // namespace plexrank
