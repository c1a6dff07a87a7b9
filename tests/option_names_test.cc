// The shell completions and the manual page name exactly the options of the
// program's table: an option added to the table and forgotten in one of
// them, or one left there after it is gone, fails here.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "driver/options.h"

namespace plexrank {
namespace {

std::set<std::string> table_names() {
  std::set<std::string> names;
  for (const option_row& row : option_table()) {
    if (!row.name.empty()) names.insert("--" + std::string(row.name));
    if (row.letter != 0) names.insert(std::string("-") + row.letter);
  }
  return names;
}

std::string source_file(const std::string& name) {
  std::ifstream in(std::string(PLEXRANK_SOURCE_DIR) + "/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The names that `option` finds (its first group, with "-" or "--" before
// it unless the match has them) in the lines of `text` that `line` matches,
// or, for a manual page, in the line after each ".TP" of its OPTIONS.
std::set<std::string> names_in(const std::string& text, const std::regex& line,
                               const std::regex& option) {
  std::set<std::string> names;
  std::istringstream lines(text);
  for (std::string l; std::getline(lines, l);) {
    if (!std::regex_search(l, line)) continue;
    for (std::sregex_iterator m(l.begin(), l.end(), option), end; m != end; ++m) {
      names.insert((*m)[1]);
    }
  }
  return names;
}

// The heading line of every option in the manual page's OPTIONS section,
// its escaped dashes unescaped: "-j N, --jobs=N".
std::string manual_option_headings(const std::string& page) {
  const std::size_t start = page.find("\n.SH OPTIONS\n");
  const std::size_t end = page.find("\n.SH ", start + 1);
  std::istringstream lines(page.substr(start, end - start));
  std::string headings;
  for (std::string l; std::getline(lines, l);) {
    if (l != ".TP" || !std::getline(lines, l)) continue;
    headings += std::regex_replace(std::regex_replace(l, std::regex(R"(\\f[BIR])"), " "),
                                   std::regex(R"(\\-)"), "-") +
                "\n";
  }
  return headings;
}

TEST(OptionNamesTest, CompletionsAndTheManualNameTheTablesOptions) {
  const std::regex any_line(".");
  // A long name, or a letter after one dash, as each file writes them.
  const std::regex bare(R"((?:^|[\s'"({,])(--[a-z][a-z-]*|-[A-Za-z])(?=[\s'"=+,\[})]|$))");
  const struct {
    const char* file;
    std::string text;
    std::regex lines;
  } sources[] = {
      {"bash", source_file("packaging/completions/plexrank.bash"),
       std::regex("^_plexrank_(flags|files|values|letters)=")},
      {"zsh", source_file("packaging/completions/_plexrank"), std::regex("^  '")},
      {"PowerShell", source_file("packaging/completions/plexrank-completion.ps1"),
       std::regex(R"(^    @\(')")},
      {"manual", manual_option_headings(source_file("docs/plexrank.1")), any_line},
  };
  const std::set<std::string> want = table_names();
  for (const auto& s : sources) {
    std::set<std::string> got = names_in(s.text, s.lines, bare);
    got.erase("--");
    EXPECT_EQ(got, want) << s.file;
  }
  // fish gives names without their dashes: -l NAME, -s LETTER.
  const std::string fish = source_file("packaging/completions/plexrank.fish");
  std::set<std::string> got;
  for (const auto& [flag, dashes] : {std::pair{"-l", "--"}, std::pair{"-s", "-"}}) {
    for (const std::string& name :
         names_in(fish, std::regex("^complete "),
                  std::regex(std::string(" ") + flag + R"( ([A-Za-z][a-z-]*))"))) {
      got.insert(dashes + name);
    }
  }
  EXPECT_EQ(got, want) << "fish";
}

}  // namespace
}  // namespace plexrank
