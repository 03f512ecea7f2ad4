// show over several collections and directories, find and list, run for real
// on a directory of collections of every kind: a datafile of each layout and a
// cookie text file, with a text file beside its datafile, a fortune file with
// strfile's index and a subdirectory that do not count.
#include <gtest/gtest.h>

#include <algorithm>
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

// strfile's index of a fortune file, as strfile writes it: plain, offsets
// after each run of '%' lines, the last the file's size.
Bytes strfileIndexOf(const std::string& text) {
  std::vector<std::uint32_t> offsets{0};
  std::uint32_t count = 0;
  std::size_t at = 0;
  std::size_t cookieStart = 0;
  while (at < text.size()) {
    const std::size_t end = std::min(text.find('\n', at), text.size() - 1) + 1;
    if (text.substr(at, end - at) == "%\n") {
      if (at > cookieStart) {
        ++count;
        offsets.push_back(static_cast<std::uint32_t>(end));
      } else {
        offsets.back() = static_cast<std::uint32_t>(end);
      }
      cookieStart = end;
    }
    at = end;
  }
  if (text.size() > cookieStart) {
    ++count;
    offsets.push_back(static_cast<std::uint32_t>(text.size()));
  }
  Bytes index;
  const auto put = [&](std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
      index.push_back(static_cast<std::uint8_t>(value >> shift));
  };
  for (const std::uint32_t value : {2u, count, 0u, 0u, 0u}) put(value);
  index.insert(index.end(), {'%', 0, 0, 0});
  for (const std::uint32_t offset : offsets) put(offset);
  return index;
}

TEST_F(DrawShares, NamedSharesDrawAsNamedTheRestByCountOrEqually) {
  constexpr int Draws = 1200;
  // A fortune file with its index beside it: a third kind of collection.
  const std::string sayings = "One\n%\nTwo\n%\nThree\n%\nFour\n";
  makeDirectory(dir.file("fortunes"));
  writeFileText(dir.file("fortunes/sayings"), sayings);
  writeFileBytes(dir.file("fortunes/sayings.dat"), strfileIndexOf(sayings));
  const std::string fortunes = in("fortunes", "sayings");
  struct Case {
    std::vector<std::string> arguments;
    std::map<std::string, double> shares;
  };
  const Case cases[] = {
      // 50% and 20% named, the rest (30%) to more.dat alone.
      {{"50%", "OLD.TIN", "20%", "FUN.TIN", "more.dat"},
       {{"OLD.TIN", 0.5}, {"FUN.TIN", 0.2}, {"more.dat", 0.3}}},
      // The rest, 75%, by cookie count: FUN.TIN 5, the fortune file 4, more.dat 2 of 11.
      {{"FUN.TIN", "25%", "OLD.TIN", "fortunes", "more.dat"},
       {{"OLD.TIN", 0.25},
        {"FUN.TIN", 0.75 * 5 / 11},
        {fortunes, 0.75 * 4 / 11},
        {"more.dat", 0.75 * 2 / 11}}},
      // --equal: the rest in equal parts.
      {{"--equal", "40%", "more.dat", "FUN.TIN", "OLD.TIN", "fortunes"},
       {{"more.dat", 0.4}, {"FUN.TIN", 0.2}, {"OLD.TIN", 0.2}, {fortunes, 0.2}}},
  };
  for (const Case& c : cases) {
    std::map<std::string, int> seen;
    for (int seed = 0; seed < Draws / 3; ++seed) {
      std::vector<std::string> arguments{"--seed", std::to_string(seed)};
      arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
      const std::string which = draw(arguments).first;
      ++seen[which.substr(0, which.find(':'))];
    }
    std::map<std::string, double> expected;
    for (const auto& [name, share] : c.shares) expected[name] = share * (Draws / 3);
    // p = 0.001 for 2 and 3 degrees of freedom.
    EXPECT_LT(chiSquare(seen, expected), c.shares.size() == 3 ? 13.82 : 16.27)
        << ::testing::PrintToString(c.arguments) << ::testing::PrintToString(seen);
    EXPECT_EQ(seen.size(), c.shares.size()) << ::testing::PrintToString(seen);
  }
}

TEST_F(TincookieCollections, SharesThatCannotBeAreUsageErrorsQuotingWhatWasTyped) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"60%", "FUN.TIN", "50%", "OLD.TIN"}, "shares over 100%: '60%' '50%'"},
      {{"FUN.TIN", "101%", "OLD.TIN"}, "shares over 100%: '101%'"},
      {{"FUN.TIN", "30%"}, "a share without a PATH: '30%'"},
      {{"30%", "40%", "FUN.TIN"}, "a share without a PATH: '30%'"},
      {{"30%", "FUN.TIN", "60%", "OLD.TIN"},
       "shares that come to 90% with no PATH left to take the rest: '30%' '60%'"},
      {{"--length", "10", "FUN.TIN"}, "--length goes with --short or --long"},
  };
  for (const auto& [arguments, error] : cases) {
    std::vector<std::string> words{"show"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    const ProgramRun run = tincookie(words);
    EXPECT_EQ(run.exitCode, 2) << ::testing::PrintToString(arguments);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "tincookie: " + error + "\nTry 'tincookie --help'.\n");
  }
}

// A draw with a length filter judges the cookie drawn and draws again: every
// cookie that fits as likely as any other, whatever kind of collection holds
// it and whether its stored length decides or its body must be read.
TEST_F(DrawShares, ShortDrawsEveryCookieThatFitsAlike) {
  constexpr int Draws = 600;
  // --length 12: fits by their stored length ("Tiny", "Tea|cups"), by
  // their shown length only (UTF-8, and a fortune file's lines), not at all.
  writeFileText(dir.file("mixed.dat"),
                "Tiny\r\n\r\nTea\r\ncups\r\n\r\n\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
                "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\r\n\r\nFar too long to be short\r\n\r\n");
  ProgramOptions options;
  options.workingDirectory = dir.path();
  ASSERT_EQ(runProgram(TINFILL_PATH, {"mixed"}, options).exitCode, 0);
  ASSERT_TRUE(fileExists(dir.file("MIXED.TIN")));
  const std::string sayings = "a\nb\nc\nd\ne\nf\ng\nh\ni\nj\n%\nLonger than twelve\n%\nok\n";
  writeFileText(dir.file("sayings"), sayings);
  writeFileBytes(dir.file("sayings.dat"), strfileIndexOf(sayings));
  std::map<std::string, int> seen;
  for (int seed = 0; seed < Draws; ++seed) {
    ++seen[draw({"--short", "--length", "12", "--seed", std::to_string(seed), "MIXED.TIN",
                 "sayings"})
               .first];
  }
  std::map<std::string, double> expected;
  for (const char* which :
       {"MIXED.TIN:1\n", "MIXED.TIN:2\n", "MIXED.TIN:3\n", "sayings:1\n", "sayings:3\n"}) {
    expected[which] = Draws / 5.0;
  }
  EXPECT_LT(chiSquare(seen, expected), 18.47) << ::testing::PrintToString(seen);  // 4 df
  EXPECT_EQ(seen.size(), 5u) << ::testing::PrintToString(seen);
}

TEST_F(TincookieCollections, AFilteredDrawReadsTheCookieDrawnAndFindsARareOne) {
  // The last body cut off: a draw that reads every cookie reports it; one
  // that judges the cookies drawn does not come near it. Pinned: the seeds
  // draw these cookies, which fit at once.
  Bytes baked = bake(
      "%Sizes\r\n\r\nShort one\r\n\r\nA second short\r\n\r\n"
      "A cookie far longer than the twenty characters\r\n\r\nCut\r\n\r\n");
  baked.resize(baked.size() - 2);
  writeFileBytes(dir.file("CUT.TIN"), baked);
  const std::pair<std::string, std::string> pinned[] = {
      {"1", "CUT.TIN:2\n"}, {"2", "CUT.TIN:1\n"}, {"3", "CUT.TIN:2\n"}, {"6", "CUT.TIN:1\n"}};
  for (const auto& [seed, which] : pinned) {
    const ProgramRun run =
        tincookie({"show", "--which", "--short", "--length", "20", "--seed", seed, "CUT.TIN"});
    EXPECT_EQ(run.exitCode, 0) << seed;
    EXPECT_EQ(run.err, which) << seed;
  }
  // One cookie in 10,000 fits: after 64 draws that miss, every cookie is read.
  std::string many = "%Many\r\n\r\n";
  for (int i = 0; i < 10000; ++i) {
    many += i == 7321 ? "Rare\r\n\r\n" : "Cookie number " + std::to_string(i) + " of many\r\n\r\n";
  }
  bake(many);
  for (const std::string seed : {"1", "2"}) {
    const ProgramRun run =
        tincookie({"show", "--which", "--short", "--length", "4", "--seed", seed, "FUN.TIN"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "Rare\n");
    EXPECT_EQ(run.err, "FUN.TIN:7322\n");
  }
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

using TincookieFind = TincookieTest;

// One grammar on every host: the same patterns find the same cookies on Linux
// and on Windows, extended expressions by default and basic ones (as fortune -m
// reads them) with -G. The cookie numbers each pattern finds.
TEST_F(TincookieFind, ReadsTheSamePatternsOnEveryHost) {
  writeFileText(dir.file("grammar.dat"),
                "%Grammar\r\n\r\nthe cat sat\r\n\r\nother thing\r\n\r\nstitch in time\r\n\r\n"
                "many hands\r\n\r\naab abb\r\n\r\na+b (c) {d}\r\n\r\nx?y\r\n\r\n"
                "Upper Case\r\n");
  struct Case {
    std::vector<std::string> arguments;
    std::string numbers;  // of the cookies found, or the start of the error
    int exitCode;
  };
  const Case cases[] = {
      {{"\\bthe"}, "1", 0},
      {{"\\Bthe"}, "2", 0},
      {{"\\<th"}, "1 2", 0},
      {{"ing\\>"}, "2", 0},
      {{"a{,2}b"}, "5 6", 0},
      {{"^a{2}b"}, "5", 0},
      {{"stitch|hands"}, "3 4", 0},
      {{"-G", "stitch|hands"}, "", 1},
      {{"-G", "stitch\\|hands"}, "3 4", 0},
      {{"--basic-regexp", "x?y"}, "7", 0},
      {{"x?y"}, "4 7", 0},
      {{"stitch\\|hands"}, "", 1},
      {{"a+b"}, "5", 0},
      {{"-G", "a+b"}, "6", 0},
      {{"-G", "a\\+b"}, "5", 0},
      {{"-G", "^a\\{2\\}b"}, "5", 0},
      {{"-i", "[[:upper:]]c"}, "3", 0},
      {{"[[:upper:]]"}, "8", 0},
      {{"[^[:alnum:] ]"}, "6 7", 0},
      {{"-i", "-G", "STITCH\\|HANDS"}, "3 4", 0},
      {{"{d}"}, "tincookie: not a regular expression: '{d}': ", 2},
      {{"-G", "{d}"}, "6", 0},
      {{"-G", "\\(a\\)\\1"}, "tincookie: not a regular expression: '\\(a\\)\\1': ", 2},
      {{"-G", "-F", "x"}, "tincookie: -E, -G and -F exclude each other", 2},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments{"find", "-l"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    arguments.push_back("grammar.dat");
    const ProgramRun run = tincookie(arguments);
    std::string numbers;
    for (std::size_t at = 0; (at = run.out.find("grammar.dat:", at)) != std::string::npos;) {
      at += std::string("grammar.dat:").size();
      numbers += (numbers.empty() ? "" : " ") + run.out.substr(at, run.out.find(':', at) - at);
    }
    if (c.exitCode == 2) {
      EXPECT_EQ(run.err.substr(0, c.numbers.size()), c.numbers)
          << ::testing::PrintToString(c.arguments);
    } else {
      EXPECT_EQ(numbers, c.numbers) << ::testing::PrintToString(c.arguments) << run.err;
      EXPECT_EQ(run.err, "") << ::testing::PrintToString(c.arguments);
    }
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

TEST_F(TincookieCollections, ListLinesUpNamesByTheColumnsTheyTake) {
  makeDirectory(dir.file("names"));
  // Four columns each: the accented letter takes one, each CJK character two.
  writeFileText(dir.file("names/CAF\xC3\xA9.dat"), "%Coffee\r\n\r\nBlack\r\n\r\n");
  writeFileText(dir.file("names/\xE6\x97\xA5\xE6\x9C\xAC.dat"), "%Japan\r\n\r\nSun\r\n\r\n");
  writeFileText(dir.file("names/abcd.dat"), "%Plain\r\n\r\nA\r\n\r\n");
  const ProgramRun run = tincookie({"list", "names"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const std::string names = "names" + std::string(1, hostSeparator());
  EXPECT_EQ(run.out, " 33.33%  1     text  " + names + "CAF\xC3\xA9.dat  Coffee\n" +
                         " 33.33%  1     text  " + names + "abcd.dat  Plain\n" +
                         " 33.33%  1     text  " + names + "\xE6\x97\xA5\xE6\x9C\xAC.dat  Japan\n" +
                         "100.00%  3  total, 3 collections\n");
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
      {{"show", "empty"},
       "empty: holds no datafile (.TIN), cookie text file (.DAT) or fortune file with strfile's "
       "index beside it\n"},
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

// Without a PATH the collection path is searched: TINCOOKIE_PATH, else the
// user's own directory; a bare name is looked up there.
TEST_F(TincookieCollections, TheCollectionPathServesCommandsWithoutAPath) {
  const bool windows = hostSeparator() == '\\';
  makeDirectory(dir.file("first"));
  makeDirectory(dir.file("second"));
  writeFileText(dir.file("first/only.dat"), "First\r\n\r\n");
  const std::string sayings = "Yow\n%\nAre we having fun yet\n%\n";
  writeFileText(dir.file("second/zippy"), sayings);
  writeFileBytes(dir.file("second/zippy.dat"), strfileIndexOf(sayings));
  writeFileText(dir.file("second/NOTES"), "not a collection\n");
  const std::string first = dir.file("first");
  const std::string second = dir.file("second");
  ProgramOptions options;
  options.workingDirectory = dir.path();
  options.outputIsData = true;
  options.environment = {"TINCOOKIE_PATH=" + first + (windows ? ";" : ":") + second};
  const auto run = [&](const std::vector<std::string>& arguments) {
    return runProgram(TINCOOKIE_PATH, arguments, options);
  };
  const std::string zippy = in(second, "zippy");
  // A bare name found in the second directory; one that is a file here is that file.
  ProgramRun shown = run({"show", "--which", "zippy", "2"});
  EXPECT_EQ(shown.exitCode, 0) << shown.err;
  EXPECT_EQ(shown.out, "Are we having fun yet\n");
  EXPECT_EQ(shown.err, zippy + ":2\n");
  EXPECT_EQ(run({"show", "ONLY"}).out, "First\n");
  EXPECT_EQ(run({"find", "-l", "Yow", "zippy"}).out, zippy + ":1: Yow\n");
  EXPECT_NE(run({"show", "NOTES"}).exitCode, 0);  // no fortune file, no collection
  // Nothing named: every collection of both directories.
  std::set<std::string> drawn;
  for (int seed = 0; seed < 12; ++seed) {
    drawn.insert(run({"show", "--which", "--seed", std::to_string(seed)}).err);
  }
  EXPECT_EQ(drawn, (std::set<std::string>{in(first, "only.dat") + ":1\n", zippy + ":1\n",
                                          zippy + ":2\n"}));
  EXPECT_EQ(run({"find", "fun"}).out, "Are we having fun yet\n%\n");
  options.outputIsData = false;
  const ProgramRun listed = run({"list"});
  EXPECT_EQ(listed.exitCode, 0) << listed.err;
  EXPECT_NE(listed.out.find("100.00%  3  total, 2 collections\nLooked in TINCOOKIE_PATH:\n  " +
                            first + ": 1 collection\n  " + second + ": 1 collection\n"),
            std::string::npos)
      << listed.out;
  // Without TINCOOKIE_PATH: the user's own directory.
  const std::string own = windows ? dir.file("tincookie") : dir.file(".local/share/tincookie");
  if (!windows) {
    makeDirectory(dir.file(".local"));
    makeDirectory(dir.file(".local/share"));
  }
  makeDirectory(own);
  writeFileText(own + "/mine.dat", "Mine\r\n\r\n");
  options.environment = {"TINCOOKIE_PATH=", "XDG_DATA_HOME=", "HOME=" + dir.path(),
                         "LOCALAPPDATA=" + dir.path()};
  options.outputIsData = true;
  EXPECT_EQ(run({"show"}).out, "Mine\n");
  EXPECT_EQ(run({"show", "mine", "1"}).out, "Mine\n");
  // Nowhere to look: said so.
  options.environment = {"TINCOOKIE_PATH=" + dir.file("none")};
  const ProgramRun nothing = run({"show"});
  EXPECT_EQ(nothing.exitCode, 1);
  EXPECT_EQ(nothing.err, "tincookie: no collections in TINCOOKIE_PATH (" + dir.file("none") +
                             "); name a PATH, or see FILES in the manual\n");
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
