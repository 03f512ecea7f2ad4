// tincookie against Debian's fortune-mod: strfile indexes what export writes
// and fortune shows its cookies; Debian's own fortune files come in with only
// the cookies the format cannot hold left out. Skipped where fortune-mod or
// the fortune files are not installed.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tincookie_test_support.h"

namespace tin::testing {
namespace {

using TincookieFortune = TincookieTest;

// Runs a program that is not ours through /bin/sh, so that a memory checker
// set in TIN_TEST_WRAPPER stays on our programs.
ProgramRun runForeign(const std::string& program, const std::vector<std::string>& arguments,
                      ProgramOptions options) {
  options.outputIsData = true;
  std::vector<std::string> words{"-c", "exec \"$0\" \"$@\"", program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  return runProgram("/bin/sh", words, options);
}

std::string findProgram(const std::vector<std::string>& candidates) {
  for (const std::string& path : candidates) {
    if (fileExists(path)) return path;
  }
  return {};
}

TEST_F(TincookieFortune, StrfileIndexesTheExportAndFortuneShowsACookie) {
  TIN_SKIP_WITHOUT(PosixShell);  // Debian's strfile and fortune run on Linux only
  const std::string strfile = findProgram({"/usr/bin/strfile", "/usr/sbin/strfile"});
  const std::string fortune = findProgram({"/usr/games/fortune", "/usr/bin/fortune"});
  if (strfile.empty() || fortune.empty()) {
    GTEST_SKIP() << "strfile or fortune not installed (Debian package fortune-mod)";
  }
  bake("%Sayings\r\n\r\nA kettle watched\r\nboils.\r\n\r\nShort.\r\n\r\nBread remembers\r\n");
  const ProgramRun exported = tincookie({"export", "FUN.TIN"});
  ASSERT_EQ(exported.exitCode, 0) << exported.err;
  writeFileText(dir.file("sayings"), exported.out);
  ProgramOptions options;
  options.workingDirectory = dir.path();
  const ProgramRun indexed = runForeign(strfile, {"sayings"}, options);
  ASSERT_EQ(indexed.exitCode, 0) << indexed.err;
  EXPECT_NE(indexed.out.find("There were 3 strings"), std::string::npos) << indexed.out;
  const ProgramRun shown = runForeign(fortune, {dir.file("sayings")}, options);
  ASSERT_EQ(shown.exitCode, 0) << shown.err;
  EXPECT_TRUE(shown.out == "A kettle watched\nboils.\n" || shown.out == "Short.\n" ||
              shown.out == "Bread remembers\n")
      << shown.out;
}

TEST_F(TincookieFortune, FindPrintsWhatFortuneMatchesAndItsOutputIsAFortuneFile) {
  TIN_SKIP_WITHOUT(PosixShell);  // Debian's strfile and fortune run on Linux only
  const std::string strfile = findProgram({"/usr/bin/strfile", "/usr/sbin/strfile"});
  const std::string fortune = findProgram({"/usr/games/fortune", "/usr/bin/fortune"});
  if (strfile.empty() || fortune.empty()) {
    GTEST_SKIP() << "strfile or fortune not installed (Debian package fortune-mod)";
  }
  bake(
      "%Sayings\r\n\r\nA kettle watched\r\nboils.\r\n\r\nShort.\r\n\r\nBread remembers\r\n\r\n"
      "Tea, then\r\nmore tea.\r\n\r\nKETTLES sing\r\n\r\n");
  ProgramOptions options;
  options.workingDirectory = dir.path();
  writeFileText(dir.file("sayings"), tincookie({"export", "FUN.TIN"}).out);
  ASSERT_EQ(runForeign(strfile, {"sayings"}, options).exitCode, 0);
  // fortune -m reads basic regular expressions: these mean the same in both grammars.
  const std::vector<std::vector<std::string>> searches = {
      {"kettle"}, {"-i", "kettle"}, {"e.m"}, {"[A-Z][A-Z]*S"}, {"^[SB]"}, {"nothing here"}};
  for (const std::vector<std::string>& search : searches) {
    std::vector<std::string> arguments{"find"};
    arguments.insert(arguments.end(), search.begin(), search.end());
    arguments.push_back("FUN.TIN");
    const ProgramRun found = tincookie(arguments);
    // fortune -m prints every match in the same form, its file names on standard error.
    std::vector<std::string> fortuneArguments = search;
    fortuneArguments.insert(fortuneArguments.end() - 1, "-m");
    fortuneArguments.push_back(dir.file("sayings"));
    const ProgramRun matched = runForeign(fortune, fortuneArguments, options);
    EXPECT_EQ(found.out, matched.out) << ::testing::PrintToString(search);
    EXPECT_EQ(found.exitCode, found.out.empty() ? 1 : 0);
    if (found.out.empty()) continue;
    // What find wrote is a fortune file of its own, holding exactly the matches.
    writeFileText(dir.file("found"), found.out);
    ASSERT_EQ(runForeign(strfile, {"found"}, options).exitCode, 0);
    fortuneArguments.back() = dir.file("found");
    EXPECT_EQ(runForeign(fortune, fortuneArguments, options).out, found.out)
        << ::testing::PrintToString(search);
  }
}

TEST_F(TincookieFortune, DebiansFortuneFilesComeInWithOnlyTheUnholdableCookiesLeftOut) {
  // Debian's files are a Linux installation (Wine reaches them only through
  // its Z: drive), and the code that reads them is the same on every host.
  TIN_SKIP_WITHOUT(PosixShell);
  const std::filesystem::path folder = "/usr/share/games/fortunes";
  std::vector<std::string> files;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_symlink() || !entry.is_regular_file() || name.ends_with(".dat") ||
        name.ends_with(".u8")) {
      continue;
    }
    files.push_back(entry.path().string());
  }
  if (files.empty()) GTEST_SKIP() << "no fortune files in " << folder << " (Debian's fortunes)";

  std::size_t leftOut = 0, kept = 0, bars = 0, longLines = 0, percent = 0, blanked = 0;
  for (const std::string& file : files) {
    const ProgramRun imported = tincookie({"import", file});
    ASSERT_LE(imported.exitCode, 1) << file << imported.err;
    for (std::size_t at = 0; (at = imported.err.find("cookie left out: ", at)) != std::string::npos;
         ++at) {
      ++leftOut;
      const std::string reason = imported.err.substr(at, imported.err.find('\n', at) - at);
      bars += reason.find("a '|'") != std::string::npos;
      longLines += reason.find("characters; the format holds 255") != std::string::npos;
      percent += reason.find("begins with '%'") != std::string::npos;
    }
    for (std::size_t at = 0;
         (at = imported.err.find(" with empty lines: each", at)) != std::string::npos; ++at) {
      const std::size_t start = imported.err.rfind(": ", at) + 2;
      blanked += std::stoul(imported.err.substr(start));
    }
    // Every cookie written bakes, and checks clean but for the lines of
    // blanks that the fortunes hold inside their cookies, which check points at.
    writeFileText(dir.file("fun.dat"), imported.out);
    const ProgramRun checked = tincookie({"check", "fun.dat"});
    ASSERT_LE(checked.exitCode, 1) << file << checked.err;
    ASSERT_TRUE(checked.out.starts_with("fun.dat: "))
        << file << ": exit " << checked.exitCode << "\n"
        << checked.out << checked.err;
    std::istringstream findings(checked.err);
    for (std::string finding; std::getline(findings, finding);) {
      EXPECT_TRUE(finding.find("line of blanks only") != std::string::npos ||
                  finding.find("no cookie at all") != std::string::npos)
          << file << "\n"
          << finding;
    }
    const std::string summary = checked.out.substr(std::string("fun.dat: ").size());
    kept += std::stoul(summary);
  }
  std::cout << "Debian fortune files: " << files.size() << " files, " << kept + leftOut
            << " cookies, " << kept << " kept, " << leftOut << " left out (" << bars << " '|', "
            << longLines << " long line, " << percent << " '%'); " << blanked
            << " kept cookies had empty lines made blank\n";
  if (files.size() == 43) {
    // The fortunes, fortunes-min and fortune-mod packages of Debian 12.
    EXPECT_EQ(kept + leftOut, 15217u);
    EXPECT_EQ(bars, 33u);
    EXPECT_EQ(longLines, 1u);
    EXPECT_EQ(percent, 1u);
    EXPECT_EQ(leftOut, 35u);
  }
}

// Debian's fortune files with their strfile indexes, or nothing where they are
// not installed.
std::vector<std::string> debiansFortuneFiles() {
  std::vector<std::string> files;
  std::error_code error;
  for (const auto& entry :
       std::filesystem::directory_iterator("/usr/share/games/fortunes", error)) {
    const std::string path = entry.path().string();
    if (!entry.is_symlink() && entry.is_regular_file() && !path.ends_with(".dat") &&
        fileExists(path + ".dat")) {
      files.push_back(path);
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::uint32_t bigEndianAt(const Bytes& bytes, std::size_t at) {
  return (std::uint32_t{bytes.at(at)} << 24) | (std::uint32_t{bytes.at(at + 1)} << 16) |
         (std::uint32_t{bytes.at(at + 2)} << 8) | bytes.at(at + 3);
}

// What fortune shows as cookie `number` of `file`: the bytes strfile's index
// gives it, up to its '%' lines.
std::string fortunesCookie(const std::string& file, const Bytes& index, std::uint32_t number) {
  const std::string text = readFileText(file).value_or("");
  const std::uint32_t start = bigEndianAt(index, 24 + 4 * (number - 1));
  const std::uint32_t end = bigEndianAt(index, 24 + 4 * number);
  std::string cookie = text.substr(start, end - start);
  while (cookie.ends_with("%\n")) {
    const std::size_t cut = cookie.size() - 2;
    if (cut != 0 && cookie[cut - 1] != '\n') break;
    cookie.resize(cut);
  }
  return cookie;
}

TEST_F(TincookieFortune, DebiansFortuneFilesAreCollectionsAsFortuneCountsAndShowsThem) {
  TIN_SKIP_WITHOUT(PosixShell);  // a Linux installation
  const std::vector<std::string> files = debiansFortuneFiles();
  if (files.empty()) GTEST_SKIP() << "no fortune files with strfile indexes (Debian's fortunes)";
  // list over the directory: every fortune file once, counted as strfile counted it.
  const ProgramRun listed = tincookie({"list", "/usr/share/games/fortunes"});
  ASSERT_EQ(listed.exitCode, 0) << listed.err;
  std::map<std::string, std::uint64_t> counted;
  std::istringstream rows(listed.out);
  for (std::string row; std::getline(rows, row);) {
    std::istringstream words(row);
    std::string share, count, layout, name;
    words >> share >> count >> layout >> name;
    if (layout == "fortune") counted[name] = std::stoull(count);
  }
  EXPECT_EQ(counted.size(), files.size()) << listed.out;
  std::mt19937_64 random(26);
  for (const std::string& file : files) {
    const Bytes index = readFileBytes(file + ".dat").value_or(Bytes{});
    ASSERT_GE(index.size(), 24u) << file;
    const std::uint32_t count = bigEndianAt(index, 4);
    EXPECT_EQ(counted[file], count) << file;
    // The first, the last and one between, as fortune shows them.
    for (const std::uint32_t number :
         {std::uint32_t{1}, count, static_cast<std::uint32_t>(random() % count + 1)}) {
      const ProgramRun shown = tincookie({"show", "--which", file, std::to_string(number)});
      EXPECT_EQ(shown.exitCode, 0) << file << ":" << number << shown.err;
      EXPECT_EQ(shown.err, file + ":" + std::to_string(number) + "\n");
      EXPECT_EQ(shown.out, fortunesCookie(file, index, number)) << file << ":" << number;
    }
  }
  // A draw from the directory, and check's count.
  const ProgramRun drawn = tincookie({"show", "--seed", "26", "/usr/share/games/fortunes"});
  EXPECT_EQ(drawn.exitCode, 0) << drawn.err;
  EXPECT_FALSE(drawn.out.empty());
  const ProgramRun checked = tincookie({"check", files.front()});
  EXPECT_EQ(checked.exitCode, 0) << checked.err;
  EXPECT_EQ(checked.out, files.front() + ": fortune file, " +
                             std::to_string(counted[files.front()]) +
                             " cookies, strfile's index agrees\n");
}

TEST_F(TincookieFortune, FindOverAFortuneFileMatchesWhatFortuneMatches) {
  TIN_SKIP_WITHOUT(PosixShell);
  const std::string fortune = findProgram({"/usr/games/fortune", "/usr/bin/fortune"});
  const std::string zippy = "/usr/share/games/fortunes/zippy";
  if (fortune.empty() || !fileExists(zippy + ".dat")) {
    GTEST_SKIP() << "fortune or its zippy file not installed (Debian's fortune-mod, fortunes)";
  }
  ProgramOptions options;
  options.workingDirectory = dir.path();
  for (const std::string pattern : {"Yow", "PIZZA", "^I want"}) {
    const ProgramRun found = tincookie({"find", pattern, zippy});
    const ProgramRun matched = runForeign(fortune, {"-m", pattern, zippy}, options);
    EXPECT_EQ(found.exitCode, 0) << found.err;
    EXPECT_EQ(found.out, matched.out) << pattern;
  }
  // -l names each cookie by the number show takes.
  const ProgramRun listed = tincookie({"find", "-l", "Yow!  Am I having fun yet", zippy});
  ASSERT_EQ(listed.exitCode, 0) << listed.err;
  const std::string number = listed.out.substr(
      zippy.size() + 1, listed.out.find(':', zippy.size() + 1) - zippy.size() - 1);
  EXPECT_EQ(tincookie({"show", zippy, number}).out.substr(0, 25), "Yow!  Am I having fun yet");
}

// Fortune files made here, with and without strfile's index: the same cookies.
TEST_F(TincookieFortune, AFortuneFileWithoutItsIndexReadsAlike) {
  struct Case {
    std::string name;
    std::string text;
    std::vector<std::string> cookies;
  };
  const Case cases[] = {
      {"plain", "One\n%\nTwo\nlines\n%\nThree\n", {"One\n", "Two\nlines\n", "Three\n"}},
      // Empty cookies count for none, as strfile counts them.
      {"empties", "%\n%\nA\n%\n%\n%\nB | bar\n%\n", {"A\n", "B | bar\n"}},
      {"crlf", "Windows\r\n%\r\nlines\r\n%\r\n", {"Windows\r\n", "lines\r\n"}},
      {"unended", "Last\n%\nno line end", {"Last\n", "no line end\n"}},
      {"blank lines", "\nA\n\nB\n%\n", {"\nA\n\nB\n"}},
  };
  for (const Case& c : cases) {
    writeFileText(dir.file(c.name), c.text);
    const ProgramRun listed = tincookie({"list", c.name});
    EXPECT_EQ(listed.exitCode, 0) << c.name << listed.err;
    EXPECT_NE(listed.out.find(std::to_string(c.cookies.size()) + "  fortune  " + c.name),
              std::string::npos)
        << c.name << "\n"
        << listed.out;
    std::string all;
    for (std::size_t n = 1; n <= c.cookies.size(); ++n) {
      const ProgramRun shown = tincookie({"show", c.name, std::to_string(n)});
      EXPECT_EQ(shown.out, c.cookies[n - 1]) << c.name << ":" << n << shown.err;
      all += c.cookies[n - 1] + "%\n";
    }
    EXPECT_EQ(tincookie({"find", "", c.name}).out, all) << c.name;
    EXPECT_EQ(tincookie({"show", c.name, std::to_string(c.cookies.size() + 1)}).exitCode, 1);
  }
}

TEST_F(TincookieFortune, AFileOfNoKindIsRefusedWithTheReason) {
  writeFileBytes(dir.file("picture.png"), Bytes{0x89, 'P', 'N', 'G', 0, 0, 0, 13, 'I', 'H'});
  writeFileText(dir.file("sayings"), "A\n%\nB\n%\n");
  writeFileBytes(dir.file("sayings.dat"),
                 Bytes{0, 0, 0,   2, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0,
                       0, 0, '%', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 8});
  struct Case {
    std::vector<std::string> arguments;
    std::string err;
  };
  const std::string binary =
      "picture.png: not a collection: it holds binary data (NUL bytes), and it is neither a "
      "datafile (.TIN), a cookie text file nor a fortune file\n";
  const std::string index =
      "sayings.dat: strfile's index of the fortune file sayings, not a collection\n";
  const Case cases[] = {
      {{"show", "picture.png"}, binary},      {{"show", "picture.png", "1"}, binary},
      {{"find", "x", "picture.png"}, binary}, {{"list", "picture.png"}, binary},
      {{"text", "picture.png"}, binary},      {{"check", "picture.png"}, binary},
      {{"show", "sayings.dat"}, index},       {{"list", "sayings.dat"}, index},
  };
  for (const Case& c : cases) {
    const ProgramRun run = tincookie(c.arguments);
    EXPECT_NE(run.exitCode, 0) << ::testing::PrintToString(c.arguments);
    EXPECT_EQ(run.err, c.err) << ::testing::PrintToString(c.arguments);
  }
  // The fortune file with its index is a collection, in a directory too.
  const ProgramRun listed = tincookie({"list", "."});
  EXPECT_EQ(listed.out, "100.00%  2  fortune  ." + std::string(1, hostSeparator()) +
                            "sayings\n100.00%  2  total, 1 collection\n")
      << listed.err;
}

}  // namespace
}  // namespace tin::testing
