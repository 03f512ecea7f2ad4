// tincookie show, text, import and export, and the command line, run for real.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "formats/coding.h"
#include "support/legacy_datafile.h"
#include "tincookie_test_support.h"

namespace tin::testing {
namespace {

using TincookieShow = TincookieTest;
using TincookieText = TincookieTest;
using TincookieImport = TincookieTest;
using TincookieCommandLine = TincookieTest;

// The text form: a '%' line for the description, then cookies parted by empty lines. The third
// cookie is written with a '|', which the tools show as a line break, so "Bread|remembers" comes
// out as two lines.
const std::string Sayings =
    "%Sayings\r\n\r\nA kettle watched\r\nboils.\r\n\r\nShort.\r\n\r\nBread|remembers\r\n";

// The same three cookies and order as Sayings, with each line end stored as '|', the last one
// included. Tests compare output across both forms, so a change to a cookie here or in Sayings
// must be made in both.
LegacyDatafile legacySayings() {
  LegacyDatafile legacy;
  legacy.description = "Old sayings";
  legacy.cookies = {"A kettle watched|boils.|", "Short.|", "Bread|remembers|"};
  return legacy;
}

// Cookie numbers count from 1, so with three cookies 0 and 4 are the nearest numbers outside the
// range on either side.
TEST_F(TincookieShow, ShowsACookieByNumberFromEitherLayoutAndTheTextFile) {
  bake(Sayings);
  writeLegacyDatafile(dir.file("OLD.TIN"), legacySayings());
  // The loop variable is a std::string, not a char pointer, so that name + ": holds..." below can
  // join. The file on disk is OLD.TIN and is asked for as old.tin: the lookup ignores case, while
  // the message repeats the name as typed.
  for (const std::string name : {"fun.dat", "FUN.TIN", "old.tin"}) {
    struct Case {
      std::string number;
      std::string out;
      std::string err;
    };
    const Case cases[] = {
        {"1", "A kettle watched\nboils.\n", ""},
        {"3", "Bread\nremembers\n", ""},
        {"0", "", name + ": holds 3 cookies: there is no cookie 0\n"},
        {"4", "", name + ": holds 3 cookies: there is no cookie 4\n"},
    };
    for (const Case& c : cases) {
      const ProgramRun run = tincookie({"show", name, c.number});
      EXPECT_EQ(run.out, c.out) << name << " " << c.number;
      EXPECT_EQ(run.err, c.err) << name << " " << c.number;
      // A case that expects no message expects success, so the exit code needs no field of its
      // own.
      EXPECT_EQ(run.exitCode, c.err.empty() ? 0 : 1) << name << " " << c.number;
    }
  }
}

// The draw may depend on the seed and the number of cookies, but not on how the file stores them;
// otherwise the three outputs for one seed would differ.
TEST_F(TincookieShow, DrawsTheSameCookieForTheSameSeedFromEveryForm) {
  bake(Sayings);
  writeLegacyDatafile(dir.file("OLD.TIN"), legacySayings());
  std::vector<std::string> drawn;
  for (int seed = 0; seed < 12; ++seed) {
    const ProgramRun run = tincookie({"show", "--seed", std::to_string(seed), "FUN.TIN"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The seed comes after the file and behind '=' here, and before the file as a separate word in
    // the other runs, so both spellings have to give the same draw.
    EXPECT_EQ(tincookie({"show", "fun.dat", "--seed=" + std::to_string(seed)}).out, run.out);
    EXPECT_EQ(tincookie({"show", "--seed", std::to_string(seed), "OLD.TIN"}).out, run.out);
    drawn.push_back(run.out);
  }
  // std::unique drops only neighbouring duplicates, so the draws are sorted first. What is left
  // after the erase is one entry for each different cookie drawn.
  std::sort(drawn.begin(), drawn.end());
  drawn.erase(std::unique(drawn.begin(), drawn.end()), drawn.end());
  EXPECT_EQ(drawn.size(), 3u) << "twelve draws should meet all three cookies";
  // Without a seed the cookie cannot be foretold, so only success is checked.
  EXPECT_EQ(tincookie({"show", "FUN.TIN"}).exitCode, 0);
}

// Each case asks for cookie 3 and must end with exit code 1, nothing on standard output and one
// exact message. The cases are built as bytes in memory first and written to FUN.TIN one by one.
TEST_F(TincookieShow, RefusesEmptyUnfinishedAndCutDatafiles) {
  Bytes baked = bake(Sayings);
  struct Case {
    std::string name;
    Bytes file;
    std::string err;
  };
  std::vector<Case> cases;
  Bytes unfinished = baked;
  // With these four bytes set to zero, show finds cookie 3 placed inside the header or index,
  // where no body can be. The rest of the file stays as it was baked.
  encodeU32(unfinished.data() + 79, 0);
  cases.push_back({"unfinished", unfinished,
                   "FUN.TIN: cookie 3 lies inside its header or index; see tincookie check\n"});
  // The last three bytes belong to cookie 3, the last one in the file, so its body now reaches
  // beyond the end.
  cases.push_back({"cut inside the body", Bytes(baked.begin(), baked.end() - 3),
                   "FUN.TIN: cut short: the body of cookie 3 lies beyond the end; see tincookie "
                   "check\n"});
  cases.push_back({"cut inside the header", Bytes(baked.begin(), baked.begin() + 40),
                   "FUN.TIN: cut short inside the header; see tincookie check\n"});
  // An empty collection does not replace one that holds cookies: baked where none stands.
  std::filesystem::remove(fileSystemPath(dir.file("FUN.TIN")));
  // This bake writes FUN.TIN itself, which does no harm: the earlier cases hold their own copies
  // of the bytes. The expected message says that the file holds no cookies, not that there is no
  // cookie 3, so emptiness is reported ahead of the number.
  cases.push_back({"empty", bake("%Nothing\r\n"), "FUN.TIN: holds no cookies\n"});
  for (const Case& c : cases) {
    writeFileBytes(dir.file("FUN.TIN"), c.file);
    const ProgramRun run = tincookie({"show", "FUN.TIN", "3"});
    EXPECT_EQ(run.exitCode, 1) << c.name;
    EXPECT_EQ(run.out, "") << c.name;
    EXPECT_EQ(run.err, c.err) << c.name;
  }
}

// The expected text is not spelled out here but taken from a real run of untin on the same
// datafile, and the two must agree byte for byte.
TEST_F(TincookieText, WritesWhatUntinWritesForAnEarlierDatafile) {
  LegacyDatafile legacy = legacySayings();
  // Unlike the other three, this cookie has no closing '|', and it is one unbroken line of 255
  // characters.
  legacy.cookies.push_back(std::string(255, 'x'));
  legacy.gapBeforeData = 7;
  writeLegacyDatafile(dir.file("OLD.TIN"), legacy);
  ProgramOptions options;
  options.workingDirectory = dir.path();
  // This run creates OLD.Dat in the working directory, which the last check reads. It is an ASSERT
  // because without that file there is nothing to compare with.
  ASSERT_EQ(runProgram(UNTIN_PATH, {"old"}, options).exitCode, 0);
  const ProgramRun run = tincookie({"text", "old.tin"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, readFileText(dir.file("OLD.Dat")));
}

// A description holding a Ctrl-Z, CR or LF is damage: check names it, text
// writes the description up to that byte and the cookies, and says so.
TEST_F(TincookieText, ADescriptionThatTextCannotCarryIsDamage) {
  // The first literal is split in two because a hex escape takes in every hex digit that follows:
  // in "\x1acd" the letters c and d would become part of the number. In each case the bad byte
  // comes right after "ab".
  const std::pair<std::string, std::string> cases[] = {
      {"ab\x1a"
       "cd",
       "its description holds a Ctrl-Z"},
      {"ab\rcd", "its description holds a line end"},
      {"ab\ncd", "its description holds a line end"},
  };
  for (const auto& [description, damage] : cases) {
    SCOPED_TRACE(damage);
    LegacyDatafile legacy = legacySayings();
    legacy.description = description;
    writeLegacyDatafile(dir.file("OLD.TIN"), legacy);
    const ProgramRun check = tincookie({"check", "OLD.TIN"});
    EXPECT_EQ(check.exitCode, 1);
    EXPECT_EQ(check.err, "OLD.TIN: " + damage + "\n");
    // The damaged description counts as a single problem in the summary, which goes to standard
    // output while the message itself goes to standard error.
    EXPECT_NE(check.out.find(", 1 problem"), std::string::npos) << check.out;
    const ProgramRun text = tincookie({"text", "OLD.TIN"});
    EXPECT_EQ(text.exitCode, 1);
    EXPECT_EQ(text.err, "OLD.TIN: " + damage +
                            ": only what stands before it is written; see tincookie check\n");
    // A sound datafile with the description "ab" and the same cookies gives the expected text. It
    // has its own file name, and the comparison shows that all the cookies still follow the
    // shortened description.
    legacy.description = "ab";
    writeLegacyDatafile(dir.file("SOUND.TIN"), legacy);
    EXPECT_EQ(text.out, tincookie({"text", "SOUND.TIN"}).out);
  }
}

TEST_F(TincookieText, GivesBackTheTextOfACurrentDatafileAndOfATextFile) {
  // Longer than any earlier-layout cookie: 20 lines of 249 characters.
  std::string longCookie;
  // Each pass adds 249 equal letters and a CR LF, from 'a' to 't', so the cookie comes to 20 * 251
  // = 5020 bytes. Different letters would show lines that were lost or swapped.
  for (int i = 0; i < 20; ++i) longCookie += std::string(249, static_cast<char>('a' + i)) + "\r\n";
  // longCookie already ends with a CR LF, so the "\r\n" behind it is the empty line that closes
  // the cookie.
  const std::string text =
      "%Sayings\r\n\r\nA kettle watched\r\nboils.\r\n\r\n" + longCookie + "\r\nShort.\r\n\r\n";
  // Two '%' lines stand before the first cookie, and the later one counts: "%Ignored" must be
  // missing from the output, whether it is read from the datafile or from the text file.
  bake("\r\n%Ignored\r\n" + text);
  for (const std::string name : {"FUN.TIN", "fun.dat"}) {
    const ProgramRun run = tincookie({"text", name});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, text) << name;
  }
  // Export ends lines with LF and puts a '%' line after each cookie, the last one too. The lambda
  // is called on the spot and builds the long cookie again with LF in place of CR LF.
  EXPECT_EQ(
      tincookie({"export", "fun.tin"}).out, "A kettle watched\nboils.\n%\n" + [&] {
        std::string lines;
        for (int i = 0; i < 20; ++i) lines += std::string(249, static_cast<char>('a' + i)) + "\n";
        return lines;
      }() + "%\nShort.\n%\n");
}

TEST_F(TincookieText, StopsAtACutDatafileAfterTheWholeCookies) {
  const Bytes baked = bake(Sayings);
  // Cutting three bytes damages only cookie 3, so cookies 1 and 2 can still be read whole. The run
  // must write them and yet fail.
  writeFileBytes(dir.file("FUN.TIN"), Bytes(baked.begin(), baked.end() - 3));
  for (const std::string command : {"text", "export"}) {
    const ProgramRun run = tincookie({command, "FUN.TIN"});
    EXPECT_EQ(run.exitCode, 1) << command;
    EXPECT_EQ(run.err, "FUN.TIN: cut short: 2 of 3 cookies read; see tincookie check\n");
    EXPECT_NE(run.out.find("Short."), std::string::npos) << command;
    EXPECT_EQ(run.out.find("remembers"), std::string::npos) << command;
  }
}

// -o writes under a temporary name and takes FILE's name only when whole: a
// refused --strict import, an output that may not be replaced or a source
// that cannot be read leaves FILE as it was, and no temporary behind.
TEST_F(TincookieImport, OutputFileTakesTheTextOnlyWhenWhole) {
  const std::string good = "%Food\r\n\r\nBread\r\n\r\n";
  const std::string fortunes = "One\n%\n|two\n%\nThree\n%\n";
  writeFileText(dir.file("perl"), fortunes);
  writeFileText(dir.file("FOOD.DAT"), good);
  ProgramRun run = tincookie({"import", "--strict", "perl", "-o", "FOOD.DAT"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "perl:3: cookie left out: a '|', which would show as a line break\n"
            "perl: 2 cookies kept, 1 left out: nothing written (--strict)\n");
  EXPECT_EQ(readFileText(dir.file("FOOD.DAT")), good);
  // The listing must hold nothing else, which shows that the temporary file is gone. The vector
  // stands in parentheses because the preprocessor would otherwise split the macro's arguments at
  // the comma inside the braces.
  EXPECT_EQ(listDirectory(dir.path()), (std::vector<std::string>{"FOOD.DAT", "perl"}));

  // Without --strict the cookies that fit are written, and the exit says some were not.
  run = tincookie({"import", "--output", "food.dat", "perl"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(readFileText(dir.file("FOOD.DAT")), "%\r\n\r\nOne\r\n\r\nThree\r\n\r\n");
  EXPECT_EQ(listDirectory(dir.path()), (std::vector<std::string>{"FOOD.DAT", "perl"}));

  writeFileText(dir.file("sound"), "A\n%\nB\n%\n");
  run = tincookie({"import", "-o", "NEW.DAT", "sound"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(readFileText(dir.file("NEW.DAT")), "%\r\n\r\nA\r\n\r\nB\r\n\r\n");

  // Nothing replaces a file the tools may not write, nor a directory.
  writeFileText(dir.file("FOOD.DAT"), good);
  makeReadOnly(dir.file("FOOD.DAT"));
  run = tincookie({"import", "-o", "FOOD.DAT", "sound"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "FOOD.DAT: cannot write: access denied\n");
  EXPECT_EQ(readFileText(dir.file("FOOD.DAT")), good);
  makeDirectory(dir.file("SUB"));
  EXPECT_EQ(tincookie({"import", "-o", "SUB", "sound"}).exitCode, 1);
  EXPECT_EQ(listDirectory(dir.path()),
            (std::vector<std::string>{"FOOD.DAT", "NEW.DAT", "SUB", "perl", "sound"}));
  // An empty output name is a mistake in the command line and gives exit code 2, while an output
  // that cannot be written gives 1.
  EXPECT_EQ(tincookie({"import", "-o", "", "sound"}).exitCode, 2);
}

// Without an option the input decides how it is read: a line of only '%' makes it a fortune file,
// otherwise empty lines part the cookies. --fortune and --paragraphs force one reading. Output is
// always the text form with CR LF, starting with a '%' line even when there is no description.
TEST_F(TincookieImport, BringsInFortuneAndParagraphFiles) {
  const std::string long300(300, 'L');
  struct Case {
    std::string name;
    std::vector<std::string> options;
    std::string input;
    std::string out;
    std::string err;
  };
  const Case cases[] = {
      {"fortune, LF", {}, "One\nline\n%\nTwo\n%\n", "%\r\n\r\nOne\r\nline\r\n\r\nTwo\r\n\r\n", ""},
      {"fortune, CR LF, byte-order mark, last cookie without '%'",
       {"--description", "Imported"},
       "\xEF\xBB\xBFOne\r\n%\r\nTwo\r\n",
       "%Imported\r\n\r\nOne\r\n\r\nTwo\r\n\r\n",
       ""},
      {"paragraphs, LF",
       {},
       "\n\nOne\nline\n\n\nTwo\n",
       "%\r\n\r\nOne\r\nline\r\n\r\nTwo\r\n\r\n",
       ""},
      {"forced paragraphs: a '%' line would split its cookie when exported",
       {"--paragraphs"},
       "One\n%\n\nTwo\n",
       "%\r\n\r\nTwo\r\n\r\n",
       "in.txt:2: cookie left out: a line of only '%', which would split the cookie in two when "
       "it is exported\n"
       "in.txt: 1 cookie kept, 1 left out\n"},
      {"paragraphs: leading '%' lines are the description, as TinFill reads them",
       {},
       "\xEF\xBB\xBF%Quotes\n\nFirst cookie\n\nSecond cookie\n",
       "%Quotes\r\n\r\nFirst cookie\r\n\r\nSecond cookie\r\n\r\n",
       ""},
      {"paragraphs: --description wins over the file's",
       {"--description", "Mine"},
       "%Quotes\nFirst cookie\n",
       "%Mine\r\n\r\nFirst cookie\r\n\r\n",
       ""},
      {"forced fortune: no '%' at all",
       {"--fortune"},
       "One\n\nTwo\n",
       "%\r\n\r\nOne\r\n \r\nTwo\r\n\r\n",
       "in.txt: 1 cookie with empty lines: each empty line became a line of one blank\n"},
      {"fortune with empty lines inside and around",
       {},
       "\nOne\n\n\nmore\n\n%\nTwo\n%\n%\n\n%\n",
       "%\r\n\r\nOne\r\n \r\n \r\nmore\r\n\r\nTwo\r\n\r\n",
       "in.txt: 1 cookie with empty lines: each empty line became a line of one blank\n"
       "in.txt: 1 cookie with empty lines at the start or end: those lines were dropped\n"},
      {"cookies the format cannot hold",
       {},
       "Fine\n%\n%begins\n%\nA|B\n%\n" + long300 + "\n%\nCtrl\x1aZ\n%\nlone\rCR\n%\n" +
           std::string(255, 'F') + "\nnext\n%\n" + std::string(255, 'E') + "\n%\nLast\n",
       "%\r\n\r\nFine\r\n\r\n" + std::string(255, 'E') + "\r\n\r\nLast\r\n\r\n",
       "in.txt:3: cookie left out: its first line begins with '%', so it would be taken for a "
       "description\n"
       "in.txt:5: cookie left out: a '|', which would show as a line break\n"
       "in.txt:7: cookie left out: a line of 300 characters; the format holds 255\n"
       "in.txt:9: cookie left out: a Ctrl-Z, which would end the cookie text file there\n"
       "in.txt:11: cookie left out: a CR inside a line, which would end the line there\n"
       "in.txt:13: cookie left out: a line of 255 characters with more behind it; the datafile "
       "would join them\n"
       "in.txt: 3 cookies kept, 6 left out\n"},
      {"--strict writes nothing when a cookie is left out",
       {"--strict"},
       "A\n%\nB|C\n%\n",
       "",
       "in.txt:3: cookie left out: a '|', which would show as a line break\n"
       "in.txt: 1 cookie kept, 1 left out: nothing written (--strict)\n"},
      {"--strict writes all when all fit", {"--strict"}, "A\n%\n", "%\r\n\r\nA\r\n\r\n", ""},
      {"--strict: a paragraphs file's description is no cookie",
       {"--strict"},
       "%Quotes\n\nFirst cookie\n",
       "%Quotes\r\n\r\nFirst cookie\r\n\r\n",
       ""},
  };
  for (const Case& c : cases) {
    writeFileText(dir.file("in.txt"), c.input);
    std::vector<std::string> arguments{"import"};
    // The options go between the command and the file name, and in.txt is written anew for each
    // case.
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    arguments.push_back("in.txt");
    const ProgramRun run = tincookie(arguments);
    EXPECT_EQ(run.out, c.out) << c.name;
    EXPECT_EQ(run.err, c.err) << c.name;
    // Only a cookie left out makes the exit code 1. Notes about empty lines that were changed or
    // dropped also go to standard error, but the run still succeeds.
    EXPECT_EQ(run.exitCode, c.err.find("left out") == std::string::npos ? 0 : 1) << c.name;
  }
}

TEST_F(TincookieImport, ReadsAPipeToItsEnd) {
  TIN_SKIP_WITHOUT(PosixShell);
  ProgramOptions options;
  options.workingDirectory = dir.path();
  // The word after the script becomes $0 in the shell, which hands over the program's path without
  // pasting it into the script. The C++ literal passes "\\n" on as \n for printf to turn into a
  // line end, and printf writes "%%" as one '%'.
  const ProgramRun run = runProgram(
      "/bin/sh", {"-c", "printf 'One\\n%%\\nTwo\\n' | \"$0\" import /dev/stdin", TINCOOKIE_PATH},
      options);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "%\r\n\r\nOne\r\n\r\nTwo\r\n\r\n");
}

// A pipe can be read only once, and import may read twice: the pipe is kept
// aside in a scratch file in TMPDIR, unnamed and gone with the run; where
// none can be made, or the disk fills while it is written, in memory. Every
// way gives what the file itself gives.
TEST_F(TincookieImport, KeepsAPipeAsideInAScratchFileOrElseInMemory) {
  TIN_SKIP_WITHOUT(PosixShell);
  std::string fortunes;
  // Each entry takes 10 bytes plus the digits of its number, 888,890 bytes in all. That has to
  // stay above the size limit used below, or the case of the full disk would never fill it.
  for (int i = 0; i < 60000; ++i) fortunes += "Cookie " + std::to_string(i) + "\n%\n";
  writeFileText(dir.file("in.txt"), fortunes);
  const ProgramRun fromFile = tincookie({"import", "in.txt"});
  // This run straight from the file is the yardstick for all the pipe cases, so the test stops
  // here if it fails.
  ASSERT_EQ(fromFile.exitCode, 0) << fromFile.err;
  const std::string scratch = dir.file("scratch");
  makeDirectory(scratch);
  struct PipeCase {
    std::string name;
    std::string temporaryDirectory;
    std::optional<std::uint64_t> fileSizeLimit;
  };
  // The directory "missing" is never created, so no scratch file can be made there. The limit of
  // 600 * 1024 = 614,400 bytes is reached after part of the 888,890 has been kept aside, so the
  // import has to carry on with what is already in the scratch file as well as the rest of the
  // pipe.
  const std::vector<PipeCase> cases = {
      {"scratch file", scratch, std::nullopt},
      {"no place for one", dir.file("missing"), std::nullopt},
      {"disk full while keeping aside", scratch, 600 * 1024},
  };
  for (const PipeCase& c : cases) {
    ProgramOptions options;
    options.workingDirectory = dir.path();
    options.outputIsData = true;
    options.environment = {"TMPDIR=" + c.temporaryDirectory};
    options.fileSizeLimit = c.fileSizeLimit;
    const ProgramRun run =
        runProgram("/bin/sh", {"-c", "cat in.txt | \"$0\" import -", TINCOOKIE_PATH}, options);
    // The shell reports the exit code of the last command in a pipeline, so this is the import's
    // and not cat's.
    EXPECT_EQ(run.exitCode, 0) << c.name << ": " << run.err;
    EXPECT_EQ(run.err, "") << c.name;
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing both outputs, which are hundreds
    // of kilobytes long.
    EXPECT_TRUE(run.out == fromFile.out) << c.name;
    // Checked after each case, this also means that the next one starts with an empty scratch
    // directory.
    EXPECT_TRUE(listDirectory(scratch).empty()) << c.name;
  }
}

// Memory grows with the largest cookie, not with the file: four million
// empty lines (a record per line would take 64 MB) import within 40 MB of
// address space, as paragraphs and as one fortune cookie of empty lines.
TEST_F(TincookieImport, MemoryIsBoundedByTheLargestCookieNotTheFile) {
  TIN_SKIP_WITHOUT(PosixShell);
  writeFileText(dir.file("small.txt"), "A\n");
  writeFileText(dir.file("empty.txt"), std::string(4'000'000, '\n') + "A\n%\nB\n");
  ProgramOptions options;
  options.workingDirectory = dir.path();
  // ulimit -v counts in units of 1024 bytes and binds only this shell and what it starts; exec
  // then puts the program in the shell's place. The arguments are pasted in unquoted so that the
  // shell splits them into an option and a file name.
  const auto importLimited = [&](const std::string& arguments) {
    return runProgram("/bin/sh",
                      {"-c", "ulimit -v 40000 && exec \"$0\" import " + arguments, TINCOOKIE_PATH},
                      options);
  };
  // A build whose sanitizers reserve more address space cannot start under the limit.
  if (importLimited("small.txt").exitCode != 0)
    GTEST_SKIP() << "the program needs more address space";
  for (const std::string arguments : {"--paragraphs empty.txt", "--fortune empty.txt"}) {
    const ProgramRun run = importLimited(arguments);
    // As paragraphs the one cookie holds a line of only '%', which export would
    // split: it is left out.
    const bool paragraphs = arguments[2] == 'p';
    EXPECT_EQ(run.exitCode, paragraphs ? 1 : 0) << arguments << ": " << run.err;
    // With its one cookie left out, the paragraphs run writes only the empty description line. The
    // fortune run drops the four million empty lines in front of "A" and keeps both cookies.
    EXPECT_EQ(run.out, paragraphs ? "%\r\n\r\n" : "%\r\n\r\nA\r\n\r\nB\r\n\r\n") << arguments;
  }
  // A pipe larger than the limit, which only its last lines make a fortune
  // file: it is read to its end before a cookie can be written.
  writeFileText(dir.file("more.txt"), std::string(44'000'000, '\n') + "A\n%\nB\n");
  // The scratch file needs a directory where it can be made, since falling back to memory would
  // break the limit here.
  options.environment = {"TMPDIR=" + dir.path()};
  options.outputIsData = true;
  // The parentheses start a subshell, so the limit holds for the import and not for cat.
  const ProgramRun piped = runProgram(
      "/bin/sh", {"-c", "cat more.txt | (ulimit -v 40000 && exec \"$0\" import -)", TINCOOKIE_PATH},
      options);
  EXPECT_EQ(piped.exitCode, 0) << piped.err;
  EXPECT_EQ(piped.out, "%\r\n\r\nA\r\n\r\nB\r\n\r\n");
}

TEST_F(TincookieImport, WhatImportWritesBakesIntoItsCookiesAndExportsBack) {
  const std::string fortunes =
      "A kettle watched\nboils.\n%\nTwo\n\nparagraphs\n%\nA|bar\n%\n  indented\n\ttabbed\n%\n";
  writeFileText(dir.file("in.txt"), fortunes);
  const ProgramRun imported = tincookie({"import", "in.txt"});
  // The "A|bar" cookie is left out, which makes the exit code 1, but the other three are written
  // and used from here on.
  EXPECT_EQ(imported.exitCode, 1);
  writeFileText(dir.file("fun.dat"), imported.out);
  // The check comes before the bake, so it judges the text exactly as import wrote it.
  const ProgramRun checked = tincookie({"check", "fun.dat"});
  EXPECT_EQ(checked.exitCode, 0) << checked.err;
  bake(imported.out);
  const ProgramRun exported = tincookie({"export", "FUN.TIN"});
  EXPECT_EQ(exported.exitCode, 0) << exported.err;
  // The '|' cookie is left out, the empty line became one blank.
  EXPECT_EQ(exported.out,
            "A kettle watched\nboils.\n%\nTwo\n \nparagraphs\n%\n  indented\n\ttabbed\n%\n");
}

TEST_F(TincookieCommandLine, UsageErrorsHelpAndVersion) {
  // The file exists and holds a cookie, so the errors below come from the command line and not
  // from a missing file.
  writeFileText(dir.file("fun.dat"), "A\r\n");
  // Each of these must end with exit code 2, no output and the hint; the exact wording is left to
  // the second table. The description of 41 letters is one over the limit of 40.
  const std::vector<std::vector<std::string>> usageErrors = {
      {},
      {"bake", "fun.dat"},
      {"check"},
      {"show", "fun.dat", "1", "2"},
      {"show", "--seed", "x", "fun.dat"},
      {"show", "--seed"},
      {"text"},
      {"text", "fun.dat", "fun.dat"},
      {"export", "--fortune", "fun.dat"},
      {"import", "--fortune", "--paragraphs", "fun.dat"},
      {"import", "--description", std::string(41, 'd'), "fun.dat"},
      {"import", "--description", "two\nlines", "fun.dat"},
      {"import", "--strict=yes", "fun.dat"},
      {"check", "--seed", "1", "fun.dat"},
  };
  for (const auto& arguments : usageErrors) {
    const ProgramRun run = tincookie(arguments);
    EXPECT_EQ(run.exitCode, 2) << ::testing::PrintToString(arguments);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("Try 'tincookie --help'."), std::string::npos);
  }
  // A number, seed or length that is not one, or is out of range, is quoted as typed.
  const std::vector<std::pair<std::vector<std::string>, std::string>> quoted = {
      {{"show", "fun.dat", "-1"}, "tincookie: not a cookie number: '-1'\n"},
      {{"show", "--", "fun.dat", "-1"}, "tincookie: not a cookie number: '-1'\n"},
      {{"show", "fun.dat", "18446744073709551616"},
       "tincookie: cookie number out of range (at most 18446744073709551615): "
       "'18446744073709551616'\n"},
      {{"show", "--seed", "18446744073709551616", "fun.dat"},
       "tincookie: seed out of range (at most 18446744073709551615): '18446744073709551616'\n"},
      {{"show", "--seed=-3", "fun.dat"}, "tincookie: not a seed: '-3'\n"},
      {{"show", "--short", "--length", "1e3", "fun.dat"}, "tincookie: not a length: '1e3'\n"},
      {{"show", "--short", "--long", "fun.dat"},
       "tincookie: --short and --long exclude each other\n"},
      {{"show", "fun.dat", "fun.dat", "2"}, "tincookie: a cookie NUMBER goes with one FILE only\n"},
      {{"show", "--equal", "fun.dat", "2"},
       "tincookie: a cookie NUMBER takes no --equal, --short, --long or --length\n"},
      {{"show", "--bogus", "fun.dat"}, "tincookie: unknown option '--bogus' for show\n"},
      {{"find", "-iz", "x", "fun.dat"}, "tincookie: unknown option '-z' for find\n"},
      {{"find"}, "tincookie: find takes a PATTERN\n"},
      {{"import", "--strict=yes", "fun.dat"}, "tincookie: option '--strict' takes no value\n"},
      {{"import", "--description", "\xC3\xA9" + std::string(39, 'd'), "fun.dat"},
       "tincookie: a description holds at most 40 bytes, not 41\n"},
      {{"show", "--seed"}, "tincookie: --seed needs a value\n"},
  };
  for (const auto& [arguments, err] : quoted) {
    const ProgramRun run = tincookie(arguments);
    EXPECT_EQ(run.exitCode, 2) << ::testing::PrintToString(arguments);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, err + "Try 'tincookie --help'.\n") << ::testing::PrintToString(arguments);
  }
  const ProgramRun help = tincookie({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  // rfind with position 0 can match only at the very start, so this checks how the help begins and
  // leaves the rest of it free to change.
  EXPECT_EQ(help.out.rfind("Usage: tincookie check FILE...\n", 0), 0u);
  EXPECT_EQ(help.err, "");
  const ProgramRun version = tincookie({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out, "tincookie 1.0 (TinFill 2.1)\n");
  // "--" lets a file name begin with '-'.
  writeFileText(dir.file("-odd.dat"), "Odd\r\n");
  EXPECT_EQ(tincookie({"show", "--", "-odd.dat", "1"}).out, "Odd\n");
  // The GNU forms: a value after '=', an option after the operands, an abbreviation.
  EXPECT_EQ(tincookie({"show", "fun.dat", "--see=4"}).out,
            tincookie({"show", "--seed", "4", "fun.dat"}).out);
}

// On Linux every write to /dev/full fails with ENOSPC, as on a full disk. Each command would
// succeed with a working output, so the exit code 1 comes from the failed write alone.
TEST_F(TincookieCommandLine, AFailedWriteToStandardOutputIsAFailure) {
  bake(Sayings);
  writeFileText(dir.file("in.txt"), "A\n%\nB\n");
  TIN_SKIP_WITHOUT(PosixShell);
  if (!fileExists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  for (const std::string command :
       {"text FUN.TIN", "export fun.dat", "show FUN.TIN 1", "import in.txt", "check FUN.TIN"}) {
    ProgramOptions options;
    options.workingDirectory = dir.path();
    const ProgramRun run = runProgram(
        "/bin/sh", {"-c", std::string(TINCOOKIE_PATH) + " " + command + " > /dev/full"}, options);
    EXPECT_EQ(run.exitCode, 1) << command;
    // The message names standard output, not the input file, and ends with the system's own text
    // for the error.
    EXPECT_EQ(run.err, "tincookie: cannot write to standard output: " +
                           std::string(std::strerror(ENOSPC)) + "\n")
        << command;
  }
}

}  // namespace
}  // namespace tin::testing
