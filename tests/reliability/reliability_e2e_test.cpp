// Both programs against what a host can throw at a user's files: closed
// console streams, links and odd files under the output's name, a current
// directory that is gone, a directory that cannot be listed, an in-kernel copy
// that moves nothing. Every file that a run does not own must come out of it
// byte for byte as it went in.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "reliability/sayings_fixture.h"
#include "support/current_datafile.h"
#include "support/legacy_datafile.h"
#include "support/test_files.h"

namespace tin::testing {
namespace {

const std::string Square = "\xE2\x96\xA0 ";

std::string quoted(const std::string& text) { return "'" + text + "'"; }

std::string shownBase(const TempDir& dir) {
  std::string path = std::filesystem::canonical(dir.path()).string() + "/OLD";
  for (char& c : path) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
  return path;
}

// Runs a program with some of its standard streams closed by the shell.
ProgramRun runWithClosedStreams(const std::string& program, const std::string& argument,
                                const std::string& closing, const TempDir& dir) {
  return runProgram("/bin/sh",
                    {"-c", "exec " + closing + "; exec " + quoted(program) + " " + argument},
                    inDirectory(dir.path()));
}

const char* const ClosedStreams[] = {"1>&-", "2>&-", "1>&- 2>&-", "0<&- 1>&- 2>&-"};

// A file opened by the run must never take the place of a console stream and
// receive its lines.
TEST(ClosedStreams, TinFillWritesTheSameDatafile) {
  const Bytes reference = referenceDatafile();
  for (const char* closing : ClosedStreams) {
    SCOPED_TRACE(closing);
    TempDir dir;
    writeFileText(dir.file("fun.dat"), Collection);
    const ProgramRun run = runWithClosedStreams(TINFILL_PATH, "fun", closing, dir);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(readFileBytes(dir.file("FUN.TIN")), reference);
    EXPECT_EQ(listDirectory(dir.path()), (std::vector<std::string>{"FUN.TIN", "fun.dat"}));
  }
}

TEST(ClosedStreams, UntinNeverWritesIntoItsDatafile) {
  const Bytes reference = referenceText();
  LegacyDatafile current = earlierSayings();
  current.version = 21;
  struct Case {
    const char* what;
    LegacyDatafile datafile;
    bool textFileIsADirectory;
    int exitCode;
  };
  const Case cases[] = {
      {"a conversion", earlierSayings(), false, 0},
      {"a current-layout datafile", current, false, 1},
      {"a text file that cannot be created", earlierSayings(), true, 1},
  };
  for (const Case& c : cases) {
    for (const char* closing : ClosedStreams) {
      SCOPED_TRACE(std::string(c.what) + ", " + closing);
      TempDir dir;
      writeLegacyDatafile(dir.file("OLD.TIN"), c.datafile);
      const Bytes datafile = *readFileBytes(dir.file("OLD.TIN"));
      if (c.textFileIsADirectory) {
        ASSERT_EQ(mkdir(dir.file("OLD.Dat").c_str(), 0755), 0);
      }
      const ProgramRun run = runWithClosedStreams(UNTIN_PATH, "old", closing, dir);
      EXPECT_EQ(run.exitCode, c.exitCode);
      EXPECT_EQ(readFileBytes(dir.file("OLD.TIN")), datafile);
      if (c.exitCode == 0) {
        EXPECT_EQ(readFileBytes(dir.file("OLD.Dat")), reference);
      }
    }
  }
}

struct OddFileCase {
  const char* what;
  bool baking;  // TinFill fun, else UNTIN old
  std::function<void(const TempDir&)> prepare;
  int exitCode;
  std::string err;                     // "OLD" stands for the shown base name
  const char* output;                  // where the program's output must land, or nullptr
  std::vector<std::string> untouched;  // files that must keep their bytes
};

std::string expandedErr(const std::string& err, const TempDir& dir) {
  const std::size_t at = err.find("OLD");
  if (at == std::string::npos || err.rfind(Square, 0) != 0) return err;
  return err.substr(0, at) + shownBase(dir) + err.substr(at + 3);
}

void makeLink(const std::string& target, const std::string& name, bool symbolic) {
  const int made =
      symbolic ? symlink(target.c_str(), name.c_str()) : link(target.c_str(), name.c_str());
  ASSERT_EQ(made, 0) << name;
}

// Links and files that are no regular file, where the output is to go.
TEST(OddFiles, NothingTheRunDoesNotOwnChanges) {
  const Bytes datafile = referenceDatafile();
  const Bytes text = referenceText();
  const auto withText = [](const TempDir& dir) { writeFileText(dir.file("fun.dat"), Collection); };
  const auto withDatafile = [](const TempDir& dir) {
    writeLegacyDatafile(dir.file("OLD.TIN"), earlierSayings());
  };
  const OddFileCase cases[] = {
      {"a hard link from the datafile to the text file",
       true,
       [&](const TempDir& dir) {
         withText(dir);
         makeLink(dir.file("fun.dat"), dir.file("FUN.TIN"), false);
       },
       0,
       "",
       "FUN.TIN",
       {"fun.dat"}},
      {"a hard link from the text file to the datafile",
       false,
       [&](const TempDir& dir) {
         withDatafile(dir);
         makeLink(dir.file("OLD.TIN"), dir.file("old.dat"), false);
       },
       0,
       "",
       "old.dat",
       {"OLD.TIN"}},
      {"a symbolic link under the datafile's name",
       true,
       [&](const TempDir& dir) {
         withText(dir);
         std::filesystem::create_directory(dir.file("store"));
         writeFileText(dir.file("store/real.tin"), "earlier");
         makeLink("store/real.tin", dir.file("FUN.TIN"), true);
       },
       0,
       "",
       "store/real.tin",
       {"fun.dat"}},
      {"a symbolic link under the text file's name",
       false,
       [&](const TempDir& dir) {
         withDatafile(dir);
         std::filesystem::create_directory(dir.file("store"));
         writeFileText(dir.file("store/real.dat"), "earlier");
         makeLink(dir.file("store/real.dat"), dir.file("OLD.Dat"), true);
       },
       0,
       "",
       "store/real.dat",
       {"OLD.TIN"}},
      {"a FIFO under the datafile's name",
       true,
       [&](const TempDir& dir) {
         withText(dir);
         ASSERT_EQ(mkfifo(dir.file("FUN.TIN").c_str(), 0644), 0);
       },
       1,
       "Couldn't write header.. Disk full?\n",
       nullptr,
       {"fun.dat"}},
      {"a FIFO under the text file's name",
       false,
       [&](const TempDir& dir) {
         withDatafile(dir);
         ASSERT_EQ(mkfifo(dir.file("OLD.Dat").c_str(), 0644), 0);
       },
       1,
       Square + "Couldn't create OLD.Dat\n",
       nullptr,
       {"OLD.TIN"}},
      {"a directory under the text file's name",
       false,
       [&](const TempDir& dir) {
         withDatafile(dir);
         ASSERT_EQ(mkdir(dir.file("OLD.Dat").c_str(), 0755), 0);
       },
       1,
       Square + "Couldn't create OLD.Dat\n",
       nullptr,
       {"OLD.TIN"}},
      {"a FIFO under the work file's name",
       true,
       [&](const TempDir& dir) {
         withText(dir);
         ASSERT_EQ(mkfifo(dir.file("FUN.$$$").c_str(), 0644), 0);
       },
       1,
       "Couldn't create FUN.$$$\n",
       nullptr,
       {"fun.dat"}},
  };
  for (const OddFileCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    c.prepare(dir);
    std::vector<Bytes> before;
    for (const std::string& name : c.untouched) before.push_back(*readFileBytes(dir.file(name)));
    const auto namesBefore = listDirectory(dir.path());
    const auto earlierOutput =
        c.output ? readFileBytes(dir.file(c.output)) : std::optional<Bytes>{};
    const ProgramRun run = runProgram(c.baking ? TINFILL_PATH : UNTIN_PATH,
                                      {c.baking ? "fun" : "old"}, inDirectory(dir.path()));
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.err, expandedErr(c.err, dir));
    for (std::size_t i = 0; i < c.untouched.size(); ++i) {
      EXPECT_EQ(readFileBytes(dir.file(c.untouched[i])), before[i]) << c.untouched[i];
    }
    if (c.output) {
      EXPECT_EQ(readFileBytes(dir.file(c.output)), c.baking ? datafile : text);
    }
    // Links stay links, FIFOs FIFOs, and no temporary is left. A failed
    // datafile leaves the work file with every body, as it always has.
    auto namesAfter = listDirectory(dir.path());
    const bool hadWorkFile =
        std::find(namesBefore.begin(), namesBefore.end(), "FUN.$$$") != namesBefore.end();
    if (c.baking && c.exitCode != 0 && !hadWorkFile) std::erase(namesAfter, "FUN.$$$");
    // UNTIN keeps a text file that it replaces with other bytes, as OLD.BAK
    // beside it: beside the file a link leads to, where one stood under the name.
    const bool throughLink = c.output != nullptr && std::string(c.output).starts_with("store/");
    if (!c.baking && c.exitCode == 0 && earlierOutput) {
      EXPECT_EQ(readFileBytes(dir.file(throughLink ? "store/OLD.BAK" : "OLD.BAK")), earlierOutput);
      std::erase(namesAfter, "OLD.BAK");
    }
    EXPECT_EQ(namesAfter, namesBefore);
    if (std::filesystem::exists(dir.file("store"))) {
      EXPECT_EQ(listDirectory(dir.file("store")).size(), throughLink && !c.baking ? 2u : 1u);
    }
  }
}

// A lost current directory must not turn "old" into "/OLD.TIN": with a file of
// that name at the root, root would convert it and create /OLD.Dat.
TEST(LostCurrentDirectory, TheNameIsNeverLookedForAtTheRoot) {
  const std::string base = "tin-reliability-" + std::to_string(getpid());
  const std::string atRoot = "/" + base;
  LegacyDatafile datafile = earlierSayings();
  try {
    writeLegacyDatafile(atRoot + ".TIN", datafile);
  } catch (const std::exception&) {
    GTEST_SKIP() << "needs to write a datafile at the root (run as root)";
  }
  TempDir dir;
  const std::string gone = dir.file("gone");
  ASSERT_EQ(mkdir(gone.c_str(), 0755), 0);
  const ProgramRun run = runProgram("/bin/sh",
                                    {"-c", "cd " + quoted(gone) + " && rmdir " + quoted(gone) +
                                               " && exec " + quoted(UNTIN_PATH) + " " + base},
                                    {});
  const bool createdAtRoot = fileExists(atRoot + ".Dat");
  std::remove((atRoot + ".TIN").c_str());
  std::remove((atRoot + ".Dat").c_str());
  EXPECT_EQ(run.exitCode, 1);
  std::string shown = atRoot;
  for (char& c : shown) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
  EXPECT_EQ(run.err, Square + "Couldn't open " + shown + ".TIN\n");
  EXPECT_FALSE(createdAtRoot);
}

// A directory that may be written and searched but not listed (mode 0733 for
// those who do not own it, 0333 here for its owner): there are no case
// variants to find, and the exact names still work.
TEST(UnlistableDirectory, BothProgramsStillWork) {
  TempDir dir;
  const std::string work = dir.file("work");
  ASSERT_EQ(mkdir(work.c_str(), 0755), 0);
  writeFileText(work + "/FUN.DAT", Collection);
  writeLegacyDatafile(work + "/OLD.TIN", earlierSayings());
  if (geteuid() == 0) {
    // Root lists any directory: the programs run as an ordinary user instead.
    ASSERT_EQ(chown(dir.path().c_str(), UnprivilegedUser, UnprivilegedUser), 0);
    for (const std::string& name : {work, work + "/FUN.DAT", work + "/OLD.TIN"}) {
      ASSERT_EQ(chown(name.c_str(), UnprivilegedUser, UnprivilegedUser), 0);
    }
  }
  ASSERT_EQ(chmod(work.c_str(), 0333), 0);
  ProgramOptions options = inDirectory(work);
  options.unprivileged = true;
  const ProgramRun bake = runProgram(TINFILL_PATH, {"fun"}, options);
  const ProgramRun convert = runProgram(UNTIN_PATH, {"old"}, options);
  ASSERT_EQ(chmod(work.c_str(), 0755), 0);
  EXPECT_EQ(bake.exitCode, 0) << bake.err;
  EXPECT_EQ(readFileBytes(work + "/FUN.TIN"), referenceDatafile());
  EXPECT_EQ(convert.exitCode, 0) << convert.err;
  EXPECT_EQ(readFileBytes(work + "/OLD.Dat"), referenceText());
  EXPECT_EQ(listDirectory(work),
            (std::vector<std::string>{"FUN.DAT", "FUN.TIN", "OLD.Dat", "OLD.TIN"}));
}

// Some file systems answer an in-kernel copy with "nothing copied": the copy
// goes through memory then, and the datafile is the same.
TEST(KernelCopy, ACopyThatMovesNothingFallsBackToMemory) {
  TempDir dir;
  writeFileText(dir.file("fun.dat"), Collection);
  ProgramOptions options = inDirectory(dir.path());
  options.environment = {std::string("LD_PRELOAD=") + COPY_MOVES_NOTHING_PATH,
                         "ASAN_OPTIONS=verify_asan_link_order=0"};
  const ProgramRun run = runProgram(TINFILL_PATH, {"fun"}, options);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(readFileBytes(dir.file("FUN.TIN")), referenceDatafile());
}

}  // namespace
}  // namespace tin::testing
