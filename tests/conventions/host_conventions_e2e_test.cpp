// Both programs where the host has a convention of its own: --help and
// --version, and a Ctrl-C that stops the shell loop around them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/current_datafile.h"
#include "support/legacy_datafile.h"
#include "support/test_files.h"

namespace tin::testing {
namespace {

std::string quoted(const std::string& text) { return "'" + text + "'"; }

struct ArgumentCase {
  const char* program;
  std::string argument;
  int exitCode;
  std::string outStart;                 // standard output begins with this
  std::string err;                      // all of standard error
  std::vector<std::string> filesAfter;  // the folder afterwards
};

// Only "--help" and "--version" exactly are options; every other argument
// names a collection, as it always has.
TEST(Arguments, HelpAndVersionTouchNoFileAndOtherArgumentsNameFiles) {
  const std::string untinBanner = "UNTIN 1.0 ";
  const ArgumentCase cases[] = {
      {TINFILL_PATH, "--help", 0, "Usage: TinFill NAME...\n", "", {"--help.dat", "fun.dat"}},
      {TINFILL_PATH, "--version", 0, "TinFill 2.1 (tinfill 2.1)\n", "", {"--help.dat", "fun.dat"}},
      {UNTIN_PATH, "--help", 0, "Usage: UNTIN NAME...\n", "", {"--help.dat", "fun.dat"}},
      {UNTIN_PATH, "--version", 0, "UNTIN 1.0 (tinfill 2.1)\n", "", {"--help.dat", "fun.dat"}},
      // A collection whose name begins with '-' is still baked.
      {TINFILL_PATH, "-x", 1, "TinFill 2.1 ", "Couldn't find -X.DAT\n", {"--help.dat", "fun.dat"}},
      // "./--help" names the file --help.dat.
      {TINFILL_PATH, "./--help", 0, "TinFill 2.1 ", "", {"--HELP.TIN", "--help.dat", "fun.dat"}},
      {UNTIN_PATH, "--Help", 1, untinBanner, "", {"--help.dat", "fun.dat"}},
  };
  for (const ArgumentCase& c : cases) {
    SCOPED_TRACE(c.argument);
    TempDir dir;
    writeFileText(dir.file("fun.dat"), "A\r\n");
    writeFileText(dir.file("--help.dat"), "Help yourself.\r\n");
    const ProgramRun run = runProgram(c.program, {c.argument}, inDirectory(dir.path()));
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.out.rfind(c.outStart, 0), 0u) << run.out;
    if (c.program == std::string(UNTIN_PATH) && c.exitCode == 1) {
      EXPECT_NE(run.err.find("Couldn't open"), std::string::npos) << run.err;
    } else {
      EXPECT_EQ(run.err, c.err);
    }
    EXPECT_EQ(listDirectory(dir.path()), c.filesAfter);
    EXPECT_EQ(readFileText(dir.file("fun.dat")), "A\r\n");
  }
}

// The programs wait, TinFill on a FIFO that never delivers a byte, UNTIN
// (which refuses a FIFO as its datafile) on a full pipe as its standard
// output; the shell loop runs each of them twice, and Ctrl-C reaches the
// loop's process group once.
TEST(CtrlC, StopsTheShellLoopAroundEitherProgram) {
  TIN_SKIP_WITHOUT(PosixShell);
  TIN_SKIP_WITHOUT(Signals);
  struct Case {
    const char* program;
    const char* argument;
    const char* setup;     // what the run waits on, held open on descriptor 3
    const char* redirect;  // the program's own redirections
  };
  const Case cases[] = {
      {TINFILL_PATH, "fun", "mkfifo fun.dat; exec 3<>fun.dat", " 3>&-"},
      {UNTIN_PATH, "old", "mkfifo out; exec 3<>out; head -c 65536 /dev/zero >&3", " >&3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    TempDir dir;
    writeFileText(dir.file("runs"), "");
    const std::string loop = "for run in 1 2; do echo $run >>runs; " + quoted(c.program) + " " +
                             c.argument + c.redirect + "; done";
    // Job control gives the loop a process group of its own, as a terminal would.
    const std::string script = std::string(c.setup) + "; set -m; bash -c " + quoted(loop) +
                               " & sleep 0.5; kill -INT -- -$!; wait $!; echo \"loop $?\"";
    const ProgramRun run = runProgram("/bin/bash", {"-c", script}, inDirectory(dir.path()));
    EXPECT_EQ(run.out.substr(run.out.rfind("loop ")), "loop 130\n") << run.out;
    EXPECT_EQ(readFileText(dir.file("runs")), "1\n") << "the loop went on after Ctrl-C";
    EXPECT_NE(run.err.find("^C\n"), std::string::npos) << run.err;
  }
}

// Started with Ctrl-C ignored (nohup, a background job), a run is not
// interrupted by it and finishes its work.
TEST(CtrlC, IgnoredByTheParentStaysIgnored) {
  TIN_SKIP_WITHOUT(PosixShell);
  TIN_SKIP_WITHOUT(Signals);
  TempDir dir;
  const std::string script = "trap '' INT; mkfifo fun.dat; exec 3<>fun.dat; " +
                             quoted(TINFILL_PATH) +
                             " fun 3>&- & sleep 0.5; kill -INT $!; sleep 0.2; "
                             "printf 'A cookie\\r\\n' >&3; exec 3>&-; wait $!; echo \"run $?\"";
  const ProgramRun run = runProgram("/bin/bash", {"-c", script}, inDirectory(dir.path()));
  EXPECT_EQ(run.out.substr(run.out.rfind("run ")), "run 0\n") << run.out;
  EXPECT_EQ(run.err, "");
  const DecodedDatafile datafile = decodeCurrentDatafile(*readFileBytes(dir.file("FUN.TIN")));
  EXPECT_TRUE(datafile.consistent) << datafile.problem;
  EXPECT_EQ(datafile.cookies, std::vector<std::string>{"A cookie|"});
}

}  // namespace
}  // namespace tin::testing
