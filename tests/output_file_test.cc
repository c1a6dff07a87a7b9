#include "report/output_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "test_util.h"

namespace plexrank {
namespace {

using testing::list_dir;
using testing::read_text;
using testing::temp_dir;

mode_t mode_of(const std::string& path) {
  struct stat st;
  EXPECT_EQ(stat(path.c_str(), &st), 0);
  return st.st_mode & 07777;
}

TEST(OutputFileTest, NewFileGetsThePlainCreateMode) {
  temp_dir dir;
  const mode_t old_mask = umask(022);
  EXPECT_EQ(replace_file(dir / "plexrank.blt", "new"), write_status::ok);
  umask(old_mask);
  EXPECT_EQ(read_text(dir / "plexrank.blt"), "new");
  EXPECT_EQ(mode_of(dir / "plexrank.blt"), 0644u);
  EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"plexrank.blt"});
}

TEST(OutputFileTest, ReplacedFileKeepsItsMode) {
  temp_dir dir;
  testing::write_bytes(dir / "plexrank.blt", {'o', 'l', 'd'});
  chmod((dir / "plexrank.blt").c_str(), 0640);
  EXPECT_EQ(replace_file(dir / "plexrank.blt", "new"), write_status::ok);
  EXPECT_EQ(read_text(dir / "plexrank.blt"), "new");
  EXPECT_EQ(mode_of(dir / "plexrank.blt"), 0640u);
}

TEST(OutputFileTest, MissingDirectoryOrDirectoryAtThePathCannotBeCreated) {
  temp_dir dir;
  EXPECT_EQ(replace_file(dir / "nowhere/plexrank.blt", "x"), write_status::cannot_create);
  mkdir((dir / "plexrank.blt").c_str(), 0755);
  EXPECT_EQ(replace_file(dir / "plexrank.blt", "x"), write_status::cannot_create);
  EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"plexrank.blt"});
}

}  // namespace
}  // namespace plexrank
