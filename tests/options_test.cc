/*
 * Checks how command lines turn into an options value, and that the usage text stays narrow enough
 * for a terminal. A row of arguments goes through parse, which puts a program name in front and
 * calls parse_options, and then through summary, which flattens the result to one string that is
 * compared with the expected text. Faults take the same path, since they come back in the error
 * field and not as an exception or an exit. The later tests leave single outcomes aside: they look
 * for state carried between calls or shared among threads, and for changes to the caller's array.
 */
#include "driver/options.h"

#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <thread>
#include <vector>

namespace plexrank {
namespace {

// Takes the arguments by value, so the program name can be put in front without touching the
// caller's list. No null pointer follows the last argument, as one does in main's argv, so
// parse_options has only the count to tell it where to stop.
options parse(std::vector<const char*> args) {
  args.insert(args.begin(), "plexrank");
  return parse_options(static_cast<int>(args.size()), args.data());
}

// Every field of the options in one line, so that a table row states the
// whole outcome and a difference shows at a glance; the files and texts
// that few rows give are named only when given.
std::string summary(const options& o) {
  // The quotes keep an option given without a name apart from one not given: a bare --history
  // shows as history='' and no --history at all as history=-.
  auto text = [](const std::optional<std::string>& s) { return s ? "'" + *s + "'" : "-"; };
  // Brings its own leading space and yields nothing when the option is absent, so rows that don't
  // use the option need not mention it.
  auto given = [&](const char* name, const std::optional<std::string>& s) {
    return s ? std::string(" ") + name + "=" + text(s) : "";
  };
  std::ostringstream out;
  // An error hides every other field, so a row with a fault states the message alone and says
  // nothing about what was parsed before it.
  if (!o.error.empty()) return "error: " + o.error;
  std::string dirs;
  // Each name is quoted on its own, so two directories read 'GAME1' 'GAME2' and can't be confused
  // with one name that holds a space.
  for (const std::string& d : o.game_dirs) dirs += (dirs.empty() ? "'" : " '") + d + "'";
  // The flags come out in this fixed order, not the order typed: -qhV gives "help version quiet".
  // JSON appears in one of two places: a bare --json is the word "json" among the flags, while
  // --json=out.json becomes json='out.json' near the end.
  out << (o.help ? "help " : "") << (o.version ? "version " : "") << (o.quiet ? "quiet " : "")
      << (o.strict ? "strict " : "") << (o.breakdown ? "breakdown " : "")
      << (o.json && o.json->empty() ? "json " : "") << "jobs=" << o.jobs
      << " history=" << text(o.history) << " html=" << text(o.html)
      << " dir=" << (dirs.empty() ? "-" : dirs)
      << (o.json && !o.json->empty() ? given("json", o.json) : "") << given("text", o.text)
      << given("title", o.title);
  return out.str();
}

TEST(OptionsTest, TableOfCommandLines) {
  // Each row is judged on its whole summary, so a new row must spell out the defaults too: jobs=0
  // is what stands when no -j was given. In a joined group the letter that takes a value swallows
  // the rest, so -qj4 is quiet with 4 jobs, but -jq offers "q" as the number and fails.
  struct {
    std::vector<const char*> args;
    const char* want;
  } cases[] = {
      // The game directory and where options may stand.
      {{}, "jobs=0 history=- html=- dir=-"},
      {{"GAME1"}, "jobs=0 history=- html=- dir='GAME1'"},
      {{"--json", "GAME1"}, "json jobs=0 history=- html=- dir='GAME1'"},
      {{"GAME1", "--breakdown"}, "breakdown jobs=0 history=- html=- dir='GAME1'"},
      {{"GAME1", "GAME2", "--json", "--breakdown", "GAME3"},
       "breakdown json jobs=0 history=- html=- dir='GAME1' 'GAME2' 'GAME3'"},
      {{"--json", "--json"}, "json jobs=0 history=- html=- dir=-"},
      {{"GAME1", "--st"}, "strict jobs=0 history=- html=- dir='GAME1'"},
      {{"-"}, "jobs=0 history=- html=- dir='-'"},
      {{"GAME1", ""}, "error: the game directory name is empty"},
      // "--" ends the options.
      {{"--", "--json"}, "jobs=0 history=- html=- dir='--json'"},
      {{"--json", "--", "--breakdown", "x"}, "json jobs=0 history=- html=- dir='--breakdown' 'x'"},
      {{"GAME1", "--", "--x"}, "jobs=0 history=- html=- dir='GAME1' '--x'"},
      {{"--", "-j", "4"}, "jobs=0 history=- html=- dir='-j' '4'"},
      {{"--", "--help"}, "jobs=0 history=- html=- dir='--help'"},
      // Help and version, wherever they stand.
      {{"GAME1", "--help"}, "help jobs=0 history=- html=- dir='GAME1'"},
      {{"--json", "--version"}, "version json jobs=0 history=- html=- dir=-"},
      {{"-h", "G"}, "help jobs=0 history=- html=- dir='G'"},
      {{"-V"}, "version jobs=0 history=- html=- dir=-"},
      // Short flags, alone or joined, the one that takes a value last.
      {{"-q", "G"}, "quiet jobs=0 history=- html=- dir='G'"},
      {{"-qhV"}, "help version quiet jobs=0 history=- html=- dir=-"},
      {{"-qj4", "G"}, "quiet jobs=4 history=- html=- dir='G'"},
      {{"-qj", "4"}, "quiet jobs=4 history=- html=- dir=-"},
      {{"-jq"}, "error: invalid number of jobs 'q'"},
      {{"-qx"}, "error: unknown option '-x'"},
      {{"-q", "-j"}, "error: option '-j' requires an argument"},
      {{"--q", "--s", "G"}, "quiet strict jobs=0 history=- html=- dir='G'"},
      // Jobs, in every form; the last one given counts.
      {{"-j", "4", "G"}, "jobs=4 history=- html=- dir='G'"},
      {{"-j4"}, "jobs=4 history=- html=- dir=-"},
      {{"--jobs=16"}, "jobs=16 history=- html=- dir=-"},
      {{"--jobs", "1024"}, "jobs=1024 history=- html=- dir=-"},
      {{"--jo=1"}, "jobs=1 history=- html=- dir=-"},
      {{"-j", "2", "-j3"}, "jobs=3 history=- html=- dir=-"},
      {{"-j", "007"}, "jobs=7 history=- html=- dir=-"},
      {{"-j", "--json"}, "error: invalid number of jobs '--json'"},  // a value, not an option
      {{"--jobs", "--json"}, "error: invalid number of jobs '--json'"},
      {{"-j", "--"}, "error: invalid number of jobs '--'"},
      {{"-j", "0"}, "error: invalid number of jobs '0'"},
      {{"--jobs=1025"}, "error: invalid number of jobs '1025'"},
      {{"-j", "99999999999999999999"}, "error: invalid number of jobs '99999999999999999999'"},
      {{"-j", "+4"}, "error: invalid number of jobs '+4'"},
      {{"-j", "-4"}, "error: invalid number of jobs '-4'"},
      {{"-j", " 4"}, "error: invalid number of jobs ' 4'"},
      {{"-j", "4 "}, "error: invalid number of jobs '4 '"},
      {{"-j", "4x"}, "error: invalid number of jobs '4x'"},
      {{"--jobs="}, "error: invalid number of jobs ''"},
      {{"-j"}, "error: option '-j' requires an argument"},
      {{"G", "--jobs"}, "error: option '--jobs' requires an argument"},
      {{"--jo"}, "error: option '--jobs' requires an argument"},
      // The optional file names take only the "=" form.
      {{"--history"}, "jobs=0 history='' html=- dir=-"},
      {{"--history=h.csv", "G"}, "jobs=0 history='h.csv' html=- dir='G'"},
      {{"--history", "G"}, "jobs=0 history='' html=- dir='G'"},
      {{"--hi=a", "--history"}, "jobs=0 history='' html=- dir=-"},
      {{"--html", "--ht=p.html"}, "jobs=0 history=- html='p.html' dir=-"},
      {{"--html=a=b"}, "jobs=0 history=- html='a=b' dir=-"},
      {{"--json", "G"}, "json jobs=0 history=- html=- dir='G'"},
      {{"--json=out.json"}, "jobs=0 history=- html=- dir=- json='out.json'"},
      {{"--text", "--text=t.txt"}, "jobs=0 history=- html=- dir=- text='t.txt'"},
      // "-" after "=" is standard output, which the history cannot be.
      {{"--json=-", "G"}, "jobs=0 history=- html=- dir='G' json='-'"},
      {{"--html=-", "--text=t.txt"}, "jobs=0 history=- html='-' dir=- text='t.txt'"},
      // Standard output holds one output alone.
      {{"--json=-", "--html=-", "--text=-"},
       "error: standard output ('-') can take only one of --json, --html and --text"},
      {{"--text=-", "--json=-"},
       "error: standard output ('-') can take only one of --json, --html and --text"},
      {{"--html=-", "--ht"}, "jobs=0 history=- html='' dir=-"},  // the last one given counts
      {{"--history=-"},
       "error: the score history is read as well as written, so '--history=-' cannot name "
       "standard output"},
      {{"--hi=-"},
       "error: the score history is read as well as written, so '--history=-' cannot name "
       "standard output"},
      {{"--history=./-"}, "jobs=0 history='./-' html=- dir=-"},
      // A title, in either form, and never a file.
      {{"--title=Our League", "G"}, "jobs=0 history=- html=- dir='G' title='Our League'"},
      {{"--ti", "-"}, "jobs=0 history=- html=- dir=- title='-'"},
      {{"--title"}, "error: option '--title' requires an argument"},
      {{"--html", "-"}, "jobs=0 history=- html='' dir='-'"},
      {{"--history="}, "error: the file name after '--history=' is empty"},
      {{"--htm="}, "error: the file name after '--html=' is empty"},
      {{"--json="}, "error: the file name after '--json=' is empty"},
      // Abbreviations.
      {{"--b", "--js", "--he", "--v"}, "help version breakdown json jobs=0 history=- html=- dir=-"},
      {{"--j"}, "error: option '--j' is ambiguous; possibilities: '--json' '--jobs'"},
      {{"--h=x"}, "error: option '--h' is ambiguous; possibilities: '--history' '--html' '--help'"},
      {{"--t"}, "error: option '--t' is ambiguous; possibilities: '--text' '--title'"},
      {{"--=x"},
       "error: option '--' is ambiguous; possibilities: '--breakdown' '--json' '--history' "
       "'--html' '--text' '--title' '--jobs' '--quiet' '--strict' '--help' '--version'"},
      // Other faults; the first one is named.
      {{"--x", "game"}, "error: unknown option '--x'"},
      {{"GAME1", "--jsn", "--y"}, "error: unknown option '--jsn'"},
      {{"--x=1"}, "error: unknown option '--x=1'"},
      {{"--jsonx"}, "error: unknown option '--jsonx'"},
      {{"-x"}, "error: unknown option '-x'"},
      {{"-jx", "-y"}, "error: invalid number of jobs 'x'"},
      {{"--help=1"}, "error: option '--help' doesn't allow an argument"},
      {{"--quiet="}, "error: option '--quiet' doesn't allow an argument"},
      {{"--br=1"}, "error: option '--breakdown' doesn't allow an argument"},
      {{"--breakdown=1"}, "error: option '--breakdown' doesn't allow an argument"},
      {{"---json"}, "error: unknown option '---json'"},
      {{"--JSON"}, "error: unknown option '--JSON'"},
      {{"--help", "--x"}, "error: unknown option '--x'"},  // help does not hide a fault
      {{""}, "error: the game directory name is empty"},
      {{"--", ""}, "error: the game directory name is empty"},
  };
  for (const auto& c : cases) {
    // Rebuilds the command line, each argument in quotes, so that a failure names its row and
    // empty arguments or stray spaces stay visible.
    std::string line;
    for (const char* a : c.args) line += std::string(" '") + a + "'";
    EXPECT_EQ(summary(parse(c.args)), c.want) << line;
  }
}

// The order of the three calls matters, as each would expose what the one before left behind. The
// first stops at x with "j4" still unread. The second ends its options with "--"; were that
// remembered, the third would take -j4 for a directory and not for a number of jobs.
TEST(OptionsTest, RepeatedParsesStartAfresh) {
  // A scan that stopped in the middle of "-jx" or after "--" must leave no
  // trace in the next one.
  EXPECT_EQ(summary(parse({"-xj4"})), "error: unknown option '-x'");
  EXPECT_EQ(summary(parse({"--", "a"})), "jobs=0 history=- html=- dir='a'");
  EXPECT_EQ(summary(parse({"-j4"})), "jobs=4 history=- html=- dir=-");
}

// Each thread asks for a different number of jobs, so a scan position or value shared between
// parses would show up as another thread's number, or as an error with the wrong count.
TEST(OptionsTest, ParsesOnSeveralThreadsAtOnceKeepTheirOwnState) {
  std::vector<std::thread> threads;
  std::atomic<int> wrong = 0;
  for (const char* jobs : {"-j2", "-j3", "-j4", "-j5"}) {
    // The argument pointer is captured by value because the loop variable changes while earlier
    // threads still run; the counter may be captured by reference because all threads are joined
    // before it goes out of scope.
    threads.emplace_back([jobs, &wrong] {
      for (int i = 0; i < 1000; ++i) {
        // The digit at index 2 is the expected count: "-j4" gives '4' - '0' = 4. The "--" makes
        // "--x" a directory name, where it would otherwise be an unknown option.
        if (parse({"G", jobs, "--", "--x"}).jobs != static_cast<unsigned>(jobs[2] - '0')) ++wrong;
      }
    });
  }
  // Joining comes before the check so that the count is final, and a std::thread destroyed while
  // still joinable would end the program.
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong, 0);
}

// Options stand after a directory here because that is the arrangement a parser that permutes its
// arguments, as GNU getopt_long does, would reorder.
TEST(OptionsTest, TheCallersArgumentsAreLeftAlone) {
  const char* args[] = {"plexrank", "GAME1", "--json", "-j", "2"};
  // Copies the pointers, not the characters, so the comparison below notices an entry that was
  // moved or swapped for another.
  std::vector<const char*> before(std::begin(args), std::end(args));
  parse_options(5, args);
  EXPECT_EQ(std::vector<const char*>(std::begin(args), std::end(args)), before);
}

TEST(OptionsTest, HelpFitsEightyColumns) {
  std::istringstream help(usage_text());
  // getline drops the newline, so the limit of 80 is for the visible text; size counts bytes, so a
  // character outside ASCII would count more than once.
  for (std::string line; std::getline(help, line);) EXPECT_LE(line.size(), 80u) << line;
}

}  // namespace
}  // namespace plexrank
