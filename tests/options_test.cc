#include "driver/options.h"

#include <gtest/gtest.h>

#include <vector>

namespace plexrank {
namespace {

options parse(std::vector<const char*> args) {
  args.insert(args.begin(), "plexrank");
  return parse_options(static_cast<int>(args.size()), args.data());
}

TEST(OptionsTest, OptionsStandAnywhereAndTheFirstOtherArgumentIsTheGameDirectory) {
  struct {
    std::vector<const char*> args;
    bool breakdown, json;
    const char* game_dir;  // nullptr: none
  } cases[] = {
      {{}, false, false, nullptr},
      {{"GAME1"}, false, false, "GAME1"},
      {{"--json", "GAME1"}, false, true, "GAME1"},
      {{"GAME1", "--breakdown"}, true, false, "GAME1"},
      {{"GAME1", "GAME2", "--json", "--breakdown"}, true, true, "GAME1"},
      {{"--", "--json"}, false, false, "--json"},
      {{"--json", "--", "--breakdown", "x"}, false, true, "--breakdown"},
      {{"-x"}, false, false, "-x"},  // one dash is a name
      {{"--json", "--json"}, false, true, nullptr},
  };
  for (const auto& c : cases) {
    const options o = parse(c.args);
    const std::string what = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(o.error, "") << what;
    EXPECT_EQ(o.breakdown, c.breakdown) << what;
    EXPECT_EQ(o.json, c.json) << what;
    ASSERT_EQ(o.game_dir.has_value(), c.game_dir != nullptr) << what;
    if (c.game_dir) {
      EXPECT_EQ(*o.game_dir, c.game_dir) << what;
    }
  }
}

TEST(OptionsTest, UsageErrorsNameTheFirstFault) {
  struct {
    std::vector<const char*> args;
    const char* error;
  } cases[] = {
      {{"--x"}, "unknown option '--x'"},
      {{"GAME1", "--jsn", "--y"}, "unknown option '--jsn'"},
      {{"--help=1"}, "unknown option '--help=1'"},
      {{""}, "the game directory name is empty"},
      {{"GAME1", ""}, ""},  // only the game directory itself must not be empty
      {{"--", "--x"}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(parse(c.args).error, c.error) << c.args[0];
}

TEST(OptionsTest, HelpAndVersionAreSeenAfterOtherArguments) {
  EXPECT_TRUE(parse({"GAME1", "--help"}).help);
  EXPECT_TRUE(parse({"--json", "--version"}).version);
  EXPECT_FALSE(parse({"--", "--help"}).help);
}

}  // namespace
}  // namespace plexrank
