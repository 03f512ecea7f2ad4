// A user's own workflow, step by step with the real programs: each case once
// lost cookies with exit code 0 somewhere along the way.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/legacy_datafile.h"
#include "tincookie_test_support.h"

namespace tin::testing {
namespace {

class Workflow : public TincookieTest {
 protected:
  ProgramRun run(const char* program, const std::vector<std::string>& arguments) {
    ProgramOptions options;
    options.workingDirectory = dir.path();
    return runProgram(program, arguments, options);
  }
  ProgramRun shell(const std::string& command) {
    ProgramOptions options;
    options.workingDirectory = dir.path();
    options.outputIsData = true;
    return runProgram("/bin/sh", {"-c", command}, options);
  }
};

// The bundled sample's data area with one byte that decodes to Ctrl-Z.
Bytes sampleWithCtrlZ() {
  Bytes datafile = *readFileBytes(std::string(EXAMPLES_DIR) + "/OLD.TIN");
  datafile.at(200) = 0x40;  // 0x40 ^ 0x5A = 0x1A
  return datafile;
}

TEST_F(Workflow, CheckFindsTheCtrlZThatUntinRefusesAndTextLeavesOut) {
  writeFileBytes(dir.file("OLD.TIN"), sampleWithCtrlZ());
  const ProgramRun checked = tincookie({"check", "OLD.TIN"});
  EXPECT_EQ(checked.exitCode, 1);
  EXPECT_NE(checked.err.find(" holds a Ctrl-Z\n"), std::string::npos) << checked.err;
  EXPECT_NE(checked.out.find("8 cookies, 1 problem"), std::string::npos) << checked.out;
  EXPECT_EQ(run(UNTIN_PATH, {"old"}).exitCode, 1);
  EXPECT_FALSE(fileExists(dir.file("OLD.Dat")));
  // text shows the seven cookies that can be read, and says which one it left out.
  const ProgramRun text = tincookie({"text", "OLD.TIN"});
  EXPECT_EQ(text.exitCode, 1);
  EXPECT_NE(text.err.find(" holds a Ctrl-Z: left out; see tincookie check\n"), std::string::npos)
      << text.err;
  writeFileText(dir.file("old.dat"), text.out);
  EXPECT_EQ(tincookie({"check", "old.dat"}).out.find("old.dat: 7 cookies"), 0u);
}

// An earlier-layout dataOffset inside the index, every body behind it: UNTIN
// converts it, and text, show and export read it as UNTIN does.
TEST_F(Workflow, TextShowAndExportReadWhatUntinConverts) {
  LegacyDatafile legacy;
  legacy.description = "Old";
  legacy.cookies = {"A kettle|watched|", "Short.|"};
  legacy.dataOffset = 83;
  legacy.offsetShift = 10;  // the two 5-byte entries
  writeLegacyDatafile(dir.file("OLD.TIN"), legacy);
  EXPECT_EQ(tincookie({"check", "OLD.TIN"}).exitCode, 0);
  ASSERT_EQ(run(UNTIN_PATH, {"old"}).exitCode, 0);
  const ProgramRun text = tincookie({"text", "OLD.TIN"});
  EXPECT_EQ(text.exitCode, 0) << text.err;
  EXPECT_EQ(text.out, readFileText(dir.file("OLD.Dat")));
  const ProgramRun shown = tincookie({"show", "OLD.TIN", "2"});
  EXPECT_EQ(shown.exitCode, 0) << shown.err;
  EXPECT_EQ(shown.out, "Short.\n");
  const ProgramRun exported = tincookie({"export", "OLD.TIN"});
  EXPECT_EQ(exported.exitCode, 0) << exported.err;
  EXPECT_EQ(exported.out, "A kettle\nwatched\n%\nShort.\n%\n");
}

// A dataOffset of 0: UNTIN, check, text, show and export all name the cookie
// that lies inside the header or index.
TEST_F(Workflow, EveryCommandAgreesOnAnUnfinishedEarlierDatafile) {
  LegacyDatafile legacy;
  legacy.cookies = {"A|", "B|"};
  legacy.dataOffset = 0;
  writeLegacyDatafile(dir.file("OLD.TIN"), legacy);
  const std::string inside = "cookie 1 lies inside its header or index";
  const ProgramRun converted = run(UNTIN_PATH, {"old"});
  EXPECT_EQ(converted.exitCode, 1);
  EXPECT_NE(converted.err.find("is damaged: " + inside), std::string::npos) << converted.err;
  for (const std::vector<std::string>& command : {std::vector<std::string>{"check", "OLD.TIN"},
                                                  {"text", "OLD.TIN"},
                                                  {"show", "OLD.TIN", "1"},
                                                  {"export", "OLD.TIN"}}) {
    const ProgramRun result = tincookie(command);
    EXPECT_EQ(result.exitCode, 1) << command[0];
    EXPECT_NE(result.err.find(inside), std::string::npos) << command[0] << ": " << result.err;
  }
}

// A cookie holding a line of exactly '%', made by hand: export leaves it out
// and says so rather than split it in two for strfile.
TEST_F(Workflow, ExportKeepsCookieBoundaries) {
  bake("A\r\n%\r\nB\r\n\r\nC\r\n");
  const ProgramRun exported = tincookie({"export", "FUN.TIN"});
  EXPECT_EQ(exported.exitCode, 1);
  EXPECT_EQ(exported.out, "C\n%\n");
  EXPECT_EQ(exported.err,
            "FUN.TIN: cookie 1 left out: it holds a line of only '%', which would split it in "
            "two\n");
}

// The paragraph file: import leaves the cookie out, with its line.
TEST_F(Workflow, ImportLeavesOutACookieThatExportWouldSplit) {
  writeFileText(dir.file("para.txt"), "First line\n%\nsame cookie\n\nSecond cookie\n");
  const ProgramRun imported = tincookie({"import", "--paragraphs", "para.txt"});
  EXPECT_EQ(imported.exitCode, 1);
  EXPECT_EQ(imported.out, "%\r\n\r\nSecond cookie\r\n\r\n");
  EXPECT_NE(imported.err.find("para.txt:2: cookie left out: a line of only '%'"), std::string::npos)
      << imported.err;
}

TEST_F(Workflow, ImportReadsStandardInputForADash) {
  TIN_SKIP_WITHOUT(PosixShell);
  const ProgramRun imported = shell("printf '%%Quotes\\n\\nOne\\n\\nTwo\\n' | \"" +
                                    std::string(TINCOOKIE_PATH) + "\" import -");
  EXPECT_EQ(imported.exitCode, 0) << imported.err;
  EXPECT_EQ(imported.out, "%Quotes\r\n\r\nOne\r\n\r\nTwo\r\n\r\n");
}

// strfile's binary index beside its text: check says what the file is.
TEST_F(Workflow, CheckTellsStrfilesIndexFromText) {
  TIN_SKIP_WITHOUT(PosixShell);
  const std::string strfile =
      fileExists("/usr/bin/strfile") ? "/usr/bin/strfile" : "/usr/sbin/strfile";
  if (!fileExists(strfile)) GTEST_SKIP() << "strfile not installed (Debian package fortune-mod)";
  writeFileText(dir.file("art"), "One\n%\nTwo\n%\n");
  ASSERT_EQ(shell("\"" + strfile + "\" art > /dev/null").exitCode, 0);
  const ProgramRun checked = tincookie({"check", "art.dat"});
  EXPECT_EQ(checked.exitCode, 1);
  EXPECT_NE(checked.err.find("art.dat: strfile's index of the fortune file art, not a collection"),
            std::string::npos)
      << checked.err;
}

}  // namespace
}  // namespace tin::testing
