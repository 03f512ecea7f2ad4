// show over several collections and directories, find and list, run for real
// on a directory of collections of every kind: a datafile of each layout and a
// cookie text file, with a text file beside its datafile, a fortune file with
// strfile's index and a subdirectory that do not count.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/legacy_datafile.h"
#include "tincookie_test_support.h"

namespace tin::testing {
namespace {

// A name inside a directory as the program joins them: with the host's separator.
std::string in(const std::string& directory, const std::string& name) {
  return directory + hostSeparator() + name;
}

const std::string FunText =
    "%Sayings\r\n\r\nA kettle watched\r\nboils.\r\n\r\nShort.\r\n\r\nBread|remembers\r\n\r\n"
    "Five or six\r\n\r\nSeven\r\neight nine\r\n\r\n";

class TincookieCollections : public TincookieTest {
 protected:
  void SetUp() override {
    bake(FunText);  // fun.dat stays beside FUN.TIN: it counts once, as FUN.TIN
    LegacyDatafile legacy;
    legacy.description = "Old sayings";
    legacy.cookies = {"Old one|", "Old two|", "Old three|"};
    writeLegacyDatafile(dir.file("OLD.TIN"), legacy);
    writeFileText(dir.file("more.dat"), "%More\r\n\r\nCaf\xC3\xA9 au lait\r\n\r\nMore\r\nB\r\n");
    writeFileText(dir.file("README"), "not a collection\n");
    // A fortune file and strfile's binary index of it.
    writeFileText(dir.file("sayings.txt"), "A fortune\n%\n");
    writeFileBytes(dir.file("sayings.txt.dat"), Bytes{0, 0, 0, 2, 0, 0, 0, 1, '\r', '\n'});
    makeDirectory(dir.file("sub"));
    writeFileText(dir.file("sub/inner.dat"), "Inner\r\n");
    makeDirectory(dir.file("empty"));
  }

  // The collection and number --which names, and what was shown.
  std::pair<std::string, std::string> draw(const std::vector<std::string>& arguments) {
    std::vector<std::string> words{"show", "--which"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    const ProgramRun run = tincookie(words);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return {run.err, run.out};
  }
};

TEST_F(TincookieCollections, ASingleFileDrawsWhatItAlwaysDrew) {
  // Drawn by the programs before several paths were taken: a seed keeps its cookie.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"0", "A kettle watched\nboils.\n"},  {"3", "Five or six\n"},
      {"7", "Bread\nremembers\n"},          {"12345678901234567890", "Short.\n"},
      {"18446744073709551615", "Short.\n"},
  };
  for (const auto& [seed, out] : cases) {
    for (const std::vector<std::string>& form :
         {std::vector<std::string>{"FUN.TIN"}, {"fun.dat"}, {"--equal", "FUN.TIN"}}) {
      std::vector<std::string> arguments{"show", "--seed", seed};
      arguments.insert(arguments.end(), form.begin(), form.end());
      const ProgramRun run = tincookie(arguments);
      EXPECT_EQ(run.exitCode, 0) << run.err;
      EXPECT_EQ(run.out, out) << ::testing::PrintToString(arguments);
    }
  }
}

TEST_F(TincookieCollections, DrawsAcrossCollectionsAndNamesTheOneDrawn) {
  // Pinned: the same seed and files give the same cookie on every host.
  const std::vector<std::pair<std::string, std::string>> pinned = {
      {"0", in(".", "OLD.TIN") + ":1\n"},
      {"3", in(".", "FUN.TIN") + ":4\n"},
      {"4", in(".", "more.dat") + ":1\n"},
      {"6", in(".", "FUN.TIN") + ":3\n"},
  };
  for (const auto& [seed, which] : pinned) {
    EXPECT_EQ(draw({"--seed", seed, "."}).first, which) << seed;
  }
  std::set<std::string> met;
  for (int seed = 0; seed < 60; ++seed) {
    const std::string s = std::to_string(seed);
    const auto [which, out] = draw({"--seed", s, "."});
    met.insert(which);
    if (seed % 6 != 0) continue;  // the rest for a few seeds: each is a run more
    // The cookie named is the one shown, and a directory draws as its files listed.
    const std::string name = which.substr(0, which.find(':'));
    const std::string number = which.substr(which.find(':') + 1, which.size() - name.size() - 2);
    EXPECT_EQ(tincookie({"show", name, number}).out, out) << which;
    const auto listed = draw({"--seed", s, "FUN.TIN", "OLD.TIN", "more.dat"});
    EXPECT_EQ(listed.first, which.substr(2)) << seed;  // without "./"
    EXPECT_EQ(listed.second, out) << seed;
  }
  EXPECT_EQ(met.size(), 10u) << "sixty draws should meet all ten cookies, none from sub/";
}

// A test of the draw, not of timing: over many seeds each collection comes up
// about as often as its share says. Chi-square bounds at p = 0.001. Outside the
// Tincookie* filter that runs under valgrind: it starts the program 400 times.
using DrawShares = TincookieCollections;

double chiSquare(const std::map<std::string, int>& seen,
                 const std::map<std::string, double>& expected) {
  double sum = 0;
  for (const auto& [name, want] : expected) {
    const auto found = seen.find(name);
    const double got = found == seen.end() ? 0 : found->second;
    sum += (got - want) * (got - want) / want;
  }
  return sum;
}

TEST_F(DrawShares, EqualGivesEachCollectionTheSameShareAndPlainDrawsEveryCookieAlike) {
  constexpr int Draws = 200;
  std::map<std::string, int> files;
  std::map<std::string, int> cookies;
  for (int seed = 0; seed < Draws; ++seed) {
    const std::string which = draw({"--equal", "--seed", std::to_string(seed), "."}).first;
    ++files[which.substr(0, which.find(':'))];
    ++cookies[draw({"--seed", std::to_string(seed), "."}).first];
  }
  EXPECT_LT(chiSquare(files, {{in(".", "FUN.TIN"), Draws / 3.0},
                              {in(".", "OLD.TIN"), Draws / 3.0},
                              {in(".", "more.dat"), Draws / 3.0}}),
            13.82)
      << ::testing::PrintToString(files);
  std::map<std::string, double> even;
  for (int n = 1; n <= 5; ++n)
    even[in(".", "FUN.TIN") + ":" + std::to_string(n) + "\n"] = Draws / 10.0;
  for (int n = 1; n <= 3; ++n)
    even[in(".", "OLD.TIN") + ":" + std::to_string(n) + "\n"] = Draws / 10.0;
  for (int n = 1; n <= 2; ++n)
    even[in(".", "more.dat") + ":" + std::to_string(n) + "\n"] = Draws / 10.0;
  EXPECT_LT(chiSquare(cookies, even), 27.88) << ::testing::PrintToString(cookies);
}

TEST_F(TincookieCollections, LengthFiltersKeepCookiesAtTheBoundary) {
  // Shown lengths 11, 12 (UTF-8: 13 bytes), 12 (a line end not counted), 13.
  writeFileText(dir.file("sizes.dat"),
                "Eleven char\r\n\r\nTwelve \xC3\xA9lan.\r\n\r\nTwelve\r\nchars.\r\n\r\n"
                "Thirteen char\r\n\r\n");
  struct Case {
    std::vector<std::string> options;
    std::set<std::string> drawn;
  };
  const Case cases[] = {
      {{"--short", "--length", "12"},
       {"Eleven char\n", "Twelve \xC3\xA9lan.\n", "Twelve\nchars.\n"}},
      {{"--long", "--length=12"}, {"Thirteen char\n"}},
      {{"--short", "--length", "11"}, {"Eleven char\n"}},
      {{"--short"},
       {"Eleven char\n", "Twelve \xC3\xA9lan.\n", "Twelve\nchars.\n", "Thirteen char\n"}},
  };
  for (const Case& c : cases) {
    std::set<std::string> drawn;
    for (int seed = 0; seed < 24; ++seed) {
      std::vector<std::string> arguments{"show", "--seed", std::to_string(seed)};
      arguments.insert(arguments.end(), c.options.begin(), c.options.end());
      arguments.push_back("sizes.dat");
      const ProgramRun run = tincookie(arguments);
      EXPECT_EQ(run.exitCode, 0) << run.err;
      drawn.insert(run.out);
    }
    EXPECT_EQ(drawn, c.drawn) << ::testing::PrintToString(c.options);
  }
  for (const auto& [options, err] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"--short", "--length", "10"}, "tincookie: no cookie of at most 10 characters\n"},
           {{"--long"}, "tincookie: no cookie of more than 160 characters\n"}}) {
    std::vector<std::string> arguments{"show"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.push_back("sizes.dat");
    const ProgramRun run = tincookie(arguments);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, err);
  }
}

TEST_F(TincookieCollections, FindPrintsTheMatchesInFileAndCookieOrder) {
  struct Case {
    std::vector<std::string> arguments;
    std::string out;
    std::string err;
    int exitCode;
  };
  const Case cases[] = {
      {{"kettle", "."}, "A kettle watched\nboils.\n%\n", "", 0},
      {{"-i", "KETTLE|^old t", "."},
       "A kettle watched\nboils.\n%\nOld two\n%\nOld three\n%\n",
       "",
       0},
      // '^' and '$' hold at every line; '.' is any character, but not with -F.
      {{"-l", "e$", "."},
       in(".", "FUN.TIN") + ":5: Seven\n" + in(".", "OLD.TIN") + ":1: Old one\n" +
           in(".", "OLD.TIN") + ":3: Old three\n" + in(".", "more.dat") + ":2: More\n",
       "",
       0},
      {{"-F", ".", "FUN.TIN", "more.dat"}, "A kettle watched\nboils.\n%\nShort.\n%\n", "", 0},
      {{"-Fil", "CAF\xC3\xA9", "more.dat"}, "more.dat:1: Caf\xC3\xA9 au lait\n", "", 0},
      {{"--ignore-case", "--list", "more", "fun.dat"}, "", "", 1},
      {{"re", "more.dat", "OLD.TIN"}, "More\nB\n%\nOld three\n%\n", "", 0},
      {{"zzz", "."}, "", "", 1},
      {{"(", "."}, "", "tincookie: not a regular expression: '(': ", 2},
      {{"x", "missing.TIN"}, "", "missing.TIN: cannot open: " + missingFileText() + "\n", 2},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments{"find"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const ProgramRun run = tincookie(arguments);
    EXPECT_EQ(run.out, c.out) << ::testing::PrintToString(c.arguments);
    EXPECT_EQ(run.err.substr(0, c.err.size()), c.err) << ::testing::PrintToString(c.arguments);
    EXPECT_EQ(run.err.empty(), c.err.empty()) << run.err;
    EXPECT_EQ(run.exitCode, c.exitCode) << ::testing::PrintToString(c.arguments);
  }
}

TEST_F(TincookieCollections, ListShowsEachCollectionsShareAndTheTotal) {
  ProgramRun run = tincookie({"list", "."});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, " 50.00%   5  current  " + in(".", "FUN.TIN") +
                         "   Sayings\n"
                         " 30.00%   3  earlier  " +
                         in(".", "OLD.TIN") +
                         "   Old sayings\n"
                         " 20.00%   2     text  " +
                         in(".", "more.dat") +
                         "  More\n"
                         "100.00%  10  total, 3 collections\n");
  run = tincookie({"list", "--equal", "FUN.TIN", "sub"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out,
            " 50.00%  5  current  FUN.TIN        Sayings\n"
            " 50.00%  1     text  " +
                in("sub", "inner.dat") +
                "\n"
                "100.00%  6  total, 2 collections\n");
}

TEST_F(TincookieCollections, ADirectoryIsNamedADirectory) {
  struct Case {
    std::vector<std::string> arguments;
    std::string err;
  };
  const Case cases[] = {
      {{"check", "."}, ".: is a directory\n"},
      {{"show", "sub", "1"}, "sub: is a directory\n"},
      {{"text", "sub"}, "sub: is a directory\n"},
      {{"export", "sub"}, "sub: is a directory\n"},
      {{"import", "sub"}, "sub: is a directory\n"},
      {{"show", "empty"}, "empty: holds no datafile (.TIN) or cookie text file (.DAT)\n"},
  };
  for (const Case& c : cases) {
    const ProgramRun run = tincookie(c.arguments);
    EXPECT_EQ(run.exitCode, 1) << ::testing::PrintToString(c.arguments);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err) << ::testing::PrintToString(c.arguments);
  }
  const ProgramRun shown = tincookie({"show", "--which", "FUN.TIN", "2"});
  EXPECT_EQ(shown.out, "Short.\n");
  EXPECT_EQ(shown.err, "FUN.TIN:2\n");
}

TEST_F(TincookieCollections, AReaderThatGoesAwayEndsItQuietly) {
  TIN_SKIP_WITHOUT(PosixShell);
  // Far more than a pipe holds, so that writes go on after the reader has left.
  std::string big;
  for (int i = 0; i < 20000; ++i) big += "Cookie number " + std::to_string(i) + " of many\r\n\r\n";
  writeFileText(dir.file("big.dat"), big);
  ProgramOptions options;
  options.workingDirectory = dir.path();
  // Whether the shell left SIGPIPE as it is or set it to be ignored.
  for (const std::string trap : {"", "trap '' PIPE; "}) {
    for (const std::string command : {"export big.dat", "find Cookie big.dat", "text big.dat"}) {
      const ProgramRun run = runProgram(
          "/bin/sh",
          {"-c", trap + "{ \"$0\" " + command + "; echo \"status $?\" >&2; } | head -n 1",
           TINCOOKIE_PATH},
          options);
      EXPECT_FALSE(run.out.empty()) << command;
      EXPECT_EQ(run.err, "status 141\n") << trap << command;
    }
  }
}

}  // namespace
}  // namespace tin::testing
