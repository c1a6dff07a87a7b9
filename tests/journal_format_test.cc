// The rollback journal's bytes: a header read back only whole, and how a
// file stands to the write its journal was made for.
#include "system/journal_format.h"

#include <gtest/gtest.h>

#include <string>

namespace plexrank::journal_format {
namespace {

const identity kFile = {7, 42, 0, 0};

header header_of(const std::string& was, const std::string& will) {
  return {was.size(), hash_of(was), will.size(), hash_of(will), kFile};
}

TEST(JournalFormatTest, AHeaderIsReadBackOnlyAsItWasWritten) {
  const header h = header_of("old", "newer");
  const header_bytes bytes = encode(h);
  const std::string text(bytes.begin(), bytes.end());
  const std::optional<header> back = parse(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->old_size, h.old_size);
  EXPECT_EQ(back->new_hash, h.new_hash);
  EXPECT_EQ(back->file, h.file);
  for (std::size_t at = 0; at < text.size(); ++at) {
    std::string changed = text;
    changed[at] = changed[at] == '0' ? '1' : '0';
    EXPECT_FALSE(parse(changed)) << "byte " << at;
  }
  EXPECT_FALSE(parse(text.substr(0, text.size() - 1)));
  EXPECT_FALSE(parse(std::string(kHeaderSize, '\0')));
}

TEST(JournalFormatTest, AFileStandsToTheWriteAsAStoppedWriteLeavesIt) {
  const std::string was = "old contents\r\n", will = "the new contents\r\n";
  const struct {
    const char* what;
    std::string file;
    identity id = kFile;
    stands result;
  } cases[] = {
      {"the new contents", will, kFile, stands::written},
      {"the old contents", was, kFile, stands::torn},
      {"new bytes over the old, not yet cut", will.substr(0, was.size()), kFile, stands::torn},
      {"the old bytes and zeros where new ones were lost", was + std::string(4, '\0'), kFile,
       stands::torn},
      {"the new contents in another file", will, {7, 43, 0, 0}, stands::later},
      {"a byte that neither holds", "old contents\r!", kFile, stands::later},
      {"emptied", "", kFile, stands::later},
      {"longer than either", will + "x", kFile, stands::later},
  };
  for (const auto& c : cases) {
    comparison compared(header_of(was, will), c.id, c.file.size());
    // In pieces, as a file is read.
    for (std::size_t at = 0; at < c.file.size() && compared.open(); at += 5) {
      const auto cut = [&](const std::string& s) {
        return std::string_view(s).substr(std::min(at, s.size()), 5);
      };
      compared.add(cut(c.file), cut(was), cut(will));
    }
    EXPECT_EQ(compared.result(), c.result) << c.what;
  }
}

}  // namespace
}  // namespace plexrank::journal_format
