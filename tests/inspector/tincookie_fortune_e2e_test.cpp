// tincookie against Debian's fortune-mod: strfile indexes what export writes
// and fortune shows its cookies; Debian's own fortune files come in with only
// the cookies the format cannot hold left out. Skipped where fortune-mod or
// the fortune files are not installed.
#include <gtest/gtest.h>

#include <filesystem>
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

}  // namespace
}  // namespace tin::testing
