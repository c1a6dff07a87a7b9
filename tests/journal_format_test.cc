// The journal's bytes, the same on every system: its name, its header (read
// back only whole), and which files a write and a power cut in it can leave.
#include "system/journal_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

namespace plexrank::journal_format {
namespace {

// This value is passed as the limit to both naming functions. 255 bytes is the usual longest file
// name on POSIX file systems.
constexpr std::size_t kNameMax = 255;

TEST(JournalFormatTest, EveryNameUpToTheLimitHasAJournalOfItsOwnWithinTheLimit) {
  std::set<std::string> journals;
  // The sizes run from names that may still have room for the mark up to the limit itself, where
  // nothing can be added unless part of the name gives way.
  for (std::size_t size = 230; size <= kNameMax; ++size) {
    for (const char last : {'X', 'Y'}) {
      // The two names of a size differ only in their last byte, so a journal name made by just
      // cutting the end off would be the same for both.
      const std::string name = std::string(size - 1, 'L') + last;
      const std::string journal = name_for(name, kNameMax);
      EXPECT_LE(journal.size(), kNameMax) << size;
      EXPECT_TRUE(journal.ends_with(kMark)) << size;
      // The set lives across all the sizes, so a journal shared by names of different lengths
      // fails here too.
      EXPECT_TRUE(journals.insert(journal).second) << size << last << ": shared";
      // Earlier releases' name, for a name short enough not to be cut.
      if (size + kMark.size() <= kNameMax) {
        EXPECT_EQ(journal, old_name_for(name, kNameMax));
      }
    }
  }
}

TEST(JournalFormatTest, AHeaderIsReadBackAndOneCutShortOrOfALaterVersionIsToldApart) {
  const header h{2, 10, 0x1234, 20, 0xabcd, {3, 99, 1700000000, 5}};
  const auto text = header_text(h);
  const std::string whole(text.data(), text.size());
  header back;
  ASSERT_EQ(parse_header(whole, &back), parsed::whole);
  EXPECT_EQ(back.old_size, 10u);
  EXPECT_EQ(back.new_hash, 0xabcdu);
  EXPECT_EQ(back.file.number, 99u);
  EXPECT_EQ(back.file.birth_nanoseconds, 5u);
  std::string flipped = whole;
  // One bit changes and the length stays, so only a check of the contents can notice it. Such
  // damage counts as cut, the same answer as for a header that is too short.
  flipped[30] ^= 1;
  EXPECT_EQ(parse_header(flipped, &back), parsed::cut);
  EXPECT_EQ(parse_header(whole.substr(0, whole.size() - 1), &back), parsed::cut);
  EXPECT_EQ(parse_header("", &back), parsed::cut);
  // The first line alone settles this: a higher version is reported as later even though nothing
  // follows it, and not as cut.
  EXPECT_EQ(parse_header("plexrank journal 3\n", &back), parsed::later);
  // What a run stopped, or a power cut, leaves of one at its start; and
  // what no run of the program writes.
  EXPECT_EQ(parse_header("plexrank jour", &back), parsed::cut);
  EXPECT_EQ(parse_header(std::string(4096, '\0'), &back), parsed::cut);
  EXPECT_EQ(parse_header("notes\r\n", &back), parsed::foreign);
}

TEST(JournalFormatTest, AHeaderIsReadBackOnlyAsItWasWritten) {
  const header h{2, 3, hash_of("old"), 5, hash_of("newer"), {7, 42, 0, 0}};
  const auto bytes = header_text(h);
  const std::string text(bytes.begin(), bytes.end());
  header back;
  ASSERT_EQ(parse_header(text, &back), parsed::whole);
  EXPECT_EQ(back.file, h.file);
  for (std::size_t at = 0; at < text.size(); ++at) {
    std::string changed = text;
    // A '0' becomes '1' and any other byte becomes '0', so the text differs at every offset. Many
    // changes swap one digit for another and still look well formed. Which of the other answers
    // comes back is left open.
    changed[at] = changed[at] == '0' ? '1' : '0';
    EXPECT_NE(parse_header(changed, &back), parsed::whole) << "byte " << at;
  }
}

TEST(JournalFormatTest, AFileIsTornOnlyWhereAWriteOrAPowerCutInItCanLeaveIt) {
  const std::string old_text = "old contents", new_text = "NEW CONTENTS, longer";
  // The hashes and the identity stay zero, so the results below rest on the sizes and the bytes
  // handed to the comparison.
  const header h{2, old_text.size(), 0, new_text.size(), 0, {}};
  // The 12 old bytes are followed by 8 zeros, which makes the 20 bytes of the new text: the length
  // was extended but the new data never arrived.
  const std::string zeros_past_old =
      old_text + std::string(new_text.size() - old_text.size(), '\0');
  // In a torn file each byte is the old one at its offset, the new one or zero, and the length is
  // neither below the shorter text nor above the longer. "old contentz" fails at offset 11, where
  // the texts hold 's' and 'S'.
  const struct {
    const char* what;
    std::string file;
    stands result;
  } cases[] = {
      {"the new contents", new_text, stands::written},
      {"the old contents", old_text, stands::torn},
      {"new, then old", new_text.substr(0, 5) + old_text.substr(5), stands::torn},
      {"the old contents and zeros up to the new length", zeros_past_old, stands::torn},
      {"new blocks, old ones and zeros", "NEW contents" + std::string(8, '\0'), stands::torn},
      {"zeros where unflushed new blocks were lost", std::string(4, '\0') + old_text.substr(4),
       stands::torn},
      {"another byte", "old contentz", stands::later},
      {"shorter than both", "old", stands::later},
      {"emptied", "", stands::later},
      {"longer than both", new_text + "!", stands::later},
  };
  for (const auto& c : cases) {
    comparison bytes(h, c.file.size());
    // In two pieces, as a file is read.
    const std::size_t half = c.file.size() / 2;
    // A start past the end would make substr throw, so it is held to the size, while a count that
    // is too long is just shortened. For a 20-byte file the second piece starts at 10 and gets
    // only 2 bytes of the old text.
    const auto at = [&](const std::string& s, std::size_t from, std::size_t n) {
      return std::string_view(s).substr(std::min(from, s.size()), n);
    };
    bytes.add(at(c.file, 0, half), at(old_text, 0, half), at(new_text, 0, half));
    bytes.add(at(c.file, half, std::string::npos), at(old_text, half, c.file.size() - half),
              at(new_text, half, c.file.size() - half));
    EXPECT_EQ(bytes.result(), c.result) << c.what;
  }
}

// The same rules on text with line ends of two bytes, the file read in
// pieces of five and no further than it can still be torn.
TEST(JournalFormatTest, AFileStandsToTheWriteAsAStoppedWriteLeavesIt) {
  const std::string was = "old contents\r\n", will = "the new contents\r\n";
  const file_identity file = {7, 42, 0, 0};
  const header h{2, was.size(), hash_of(was), will.size(), hash_of(will), file};
  // The first 14 bytes of the new text are all new, yet the file counts as torn, because the
  // finished one has 18. The '!' stands at offset 13, where the old text has a line feed and the
  // new one an 'n'.
  const struct {
    const char* what;
    std::string file;
    file_identity id;
    stands result;
  } cases[] = {
      {"the new contents", will, file, stands::written},
      {"the old contents", was, file, stands::torn},
      {"new bytes over the old, not yet cut", will.substr(0, was.size()), file, stands::torn},
      {"the old bytes and zeros where new ones were lost", was + std::string(4, '\0'), file,
       stands::torn},
      {"the new contents in another file", will, {7, 43, 0, 0}, stands::other},
      {"a byte that neither holds", "old contents\r!", file, stands::later},
      {"emptied", "", file, stands::later},
      {"longer than either", will + "x", file, stands::later},
  };
  for (const auto& c : cases) {
    // Identity is settled before any byte is compared. Here torn means only that this is the
    // journal's file and its contents must decide; any other answer is final, even when the bytes
    // equal the new contents.
    const stands same = identity(h, c.id);
    if (same != stands::torn) {
      EXPECT_EQ(same, c.result) << c.what;
      continue;
    }
    comparison compared(h, c.file.size());
    // An emptied file never enters the loop, so its result has to come from the size given to the
    // constructor.
    for (std::size_t at = 0; at < c.file.size() && compared.open(); at += 5) {
      // At offset 15 of an 18-byte file the old text, 14 bytes long, has already ended; holding
      // the start to its size gives an empty piece where substr would throw.
      const auto cut = [&](const std::string& s) {
        return std::string_view(s).substr(std::min(at, s.size()), 5);
      };
      compared.add(cut(c.file), cut(was), cut(will));
    }
    EXPECT_EQ(compared.result(), c.result) << c.what;
  }
}

// With a birth time recorded, number and birth decide and the device may differ. Without one, a
// differing device leaves the answer unknown, not other. A version 1 header is matched by number
// alone, so the device and birth of the present file do not count.
TEST(JournalFormatTest, AFileIsTheJournalsByItsNumberAndBirthOrElseItsDevice) {
  const header h{2, 0, 0, 0, 0, {3, 99, 1700000000, 5}};
  const struct {
    const char* what;
    header journal;
    file_identity now;
    stands result;
  } cases[] = {
      {"the same file", h, {3, 99, 1700000000, 5}, stands::torn},
      {"the same file on a renumbered device", h, {4, 99, 1700000000, 5}, stands::torn},
      {"a file born later at its number", h, {3, 99, 1700000001, 5}, stands::other},
      {"another number", h, {3, 98, 1700000000, 5}, stands::other},
      {"no birth time, the same device",
       {2, 0, 0, 0, 0, {3, 99, 0, 0}},
       {3, 99, 0, 0},
       stands::torn},
      {"no birth time, another device",
       {2, 0, 0, 0, 0, {3, 99, 0, 0}},
       {4, 99, 0, 0},
       stands::unknown},
      {"an earlier release's, by number",
       {1, 0, 0, 0, 0, {0, 99, 0, 0}},
       {4, 99, 7, 7},
       stands::torn},
  };
  for (const auto& c : cases) EXPECT_EQ(identity(c.journal, c.now), c.result) << c.what;
}

}  // namespace
}  // namespace plexrank::journal_format
