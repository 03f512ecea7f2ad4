// The real TinFill, run in a temporary folder: console, exit code and the files
// left behind, for success and for every failure line.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/current_datafile.h"
#include "support/test_files.h"

namespace tin::testing {
namespace {

// Tests compare standard output with this text in full, so a change of the program's wording or
// year must be made here too. The three line ends at its end leave two blank lines before the
// first "Baking" line.
const std::string Banner =
    "TinFill 2.1 - bakes cookie text files into cookie datafiles. No warranty of any kind.\n"
    "Written by the TinFill developers <tinfill@example.org>, last revised 2026-12-16.\n\n\n";

// Builds a text file in the form the program reads: an optional first line that begins with '%',
// then each cookie followed by a blank line. A cookie of several lines brings its own CR LF
// between them. cookieFile({"a"}, "d") gives "%d", a blank line, "a" and a blank line.
std::string cookieFile(const std::vector<std::string>& cookies,
                       const std::string& description = "") {
  std::string text = description.empty() ? "" : "%" + description + "\r\n\r\n";
  for (const std::string& cookie : cookies) text += cookie + "\r\n\r\n";
  return text;
}

// Runs the program with a fresh temporary folder as its working directory, so plain names such as
// "fun" are looked up there and listDirectory shows everything a run left behind.
class BakerRun : public ::testing::Test {
 protected:
  // The limit caps the size of files the run may write, which stands in for a full disk; without
  // one the run is not limited.
  ProgramRun bake(const std::vector<std::string>& arguments,
                  std::optional<std::uint64_t> fileSizeLimit = std::nullopt) {
    ProgramOptions options;
    options.workingDirectory = dir.path();
    options.fileSizeLimit = fileSizeLimit;
    return runProgram(TINFILL_PATH, arguments, options);
  }
  // Lets a test pass one name as a plain literal. Several names, or none, need the vector type
  // spelled out: a braced pair of literals or empty braces would fit both overloads.
  ProgramRun bake(const std::string& argument) { return bake(std::vector<std::string>{argument}); }

  // A file that cannot be read gives a default-made result instead of a test failure here, so the
  // caller's own expectations have to notice it.
  DecodedDatafile datafile(const std::string& name = "FUN.TIN") {
    const auto bytes = readFileBytes(dir.file(name));
    if (!bytes) return {};
    return decodeCurrentDatafile(*bytes);
  }

  TempDir dir;
};

TEST_F(BakerRun, BakesACollection) {
  // The first line gives the description, the blank line separates the cookies, and consecutive
  // lines stay in one cookie. Each line is stored with a closing '|', so A and B become "A|B|".
  writeFileText(dir.file("fun.dat"), "%Sayings\r\nA\r\nB\r\n\r\nC\r\n");
  const ProgramRun run = bake("fun");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out,
            Banner + "Baking FUN.DAT into FUN.TIN ..\nFound 2 cookies. Writing cookie-file..\n");
  EXPECT_EQ(run.err, "");
  // Capitals sort before small letters in this listing. The exact list also proves that the work
  // file FUN.$$$ is gone after a success.
  EXPECT_EQ(listDirectory(dir.path()), (std::vector<std::string>{"FUN.TIN", "fun.dat"}));
  const DecodedDatafile decoded = datafile();
  ASSERT_TRUE(decoded.consistent) << decoded.problem;
  EXPECT_EQ(decoded.header.description.view(), "Sayings");
  EXPECT_EQ(decoded.cookies, (std::vector<std::string>{"A|B|", "C|"}));
}

TEST_F(BakerRun, WritesTheExactBytesOfSmallFiles) {
  // The size is that of the whole datafile; offsets and lengths describe each cookie's body, with
  // offsets counted from the start of the bodies.
  struct Case {
    std::string text;
    std::size_t size;
    std::vector<std::uint32_t> offsets;
    std::vector<std::uint16_t> lengths;
  };
  // Each case bakes over the datafile of the one before, so the two without cookies must come
  // first: an empty text is refused once the datafile holds a cookie. The last case takes 83 + 6 *
  // 3 = 101 bytes before the bodies, then 10 + 7 for "123456789|" and "abcdef|", 118 in all.
  const Case cases[] = {
      {"", 89, {}, {}},
      {"\r\n%only a description\r\n\r\n", 89, {}, {}},
      {"Hello\r\n", 101, {0}, {6}},
      {"123456789\r\n\r\nabcdef\r\n", 118, {0, 10}, {10, 7}},
  };
  for (const Case& c : cases) {
    writeFileText(dir.file("FUN.DAT"), c.text);
    ASSERT_EQ(bake("fun").exitCode, 0);
    const auto bytes = readFileBytes(dir.file("FUN.TIN"));
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->size(), c.size) << c.text;
    const DecodedDatafile decoded = decodeCurrentDatafile(*bytes);
    ASSERT_TRUE(decoded.consistent) << decoded.problem;
    // The bodies start after 83 bytes of header and one 6-byte index entry per cookie (a 32-bit
    // offset and a 16-bit length), plus one trailing entry. No cookie gives 89, one gives 95.
    EXPECT_EQ(decoded.header.dataOffset, 83 + 6 * (c.offsets.size() + 1));
    for (std::size_t i = 0; i < c.offsets.size(); ++i) {
      EXPECT_EQ(decoded.entries[i].offset, c.offsets[i]);
      EXPECT_EQ(decoded.entries[i].length, c.lengths[i]);
    }
    EXPECT_EQ((*bytes)[33], 21);
    // Bytes 77 and 78 are the upper half of the 32-bit cookie count, low byte first, and stay zero
    // for counts below 65536. StoresManyAndLongCookies covers a count that reaches byte 77.
    EXPECT_EQ((*bytes)[77], 0);
    EXPECT_EQ((*bytes)[78], 0);
    // The trailing index entry is six zero bytes.
    EXPECT_EQ(Bytes(bytes->begin() + static_cast<std::ptrdiff_t>(decoded.header.dataOffset - 6),
                    bytes->begin() + static_cast<std::ptrdiff_t>(decoded.header.dataOffset)),
              Bytes(6, 0));
    EXPECT_FALSE(fileExists(dir.file("FUN.$$$")));
  }
}

TEST_F(BakerRun, CutsTheDescriptionAt40) {
  // The description has 45 characters, five more than are kept.
  writeFileText(dir.file("fun.dat"), "%" + std::string(45, 'd') + "\r\nA\r\n");
  ASSERT_EQ(bake("fun").exitCode, 0);
  const auto bytes = readFileBytes(dir.file("FUN.TIN"));
  // Byte 34 holds the length of the description and its text starts at byte 35, so 40 characters
  // end just before byte 75.
  EXPECT_EQ((*bytes)[34], 40);
  EXPECT_EQ(std::string(bytes->begin() + 35, bytes->begin() + 75), std::string(40, 'd'));
}

TEST_F(BakerRun, StoresManyAndLongCookies) {
  // Beyond the old limits: more than 65535 cookies, and a cookie of 5000 bytes.
  std::vector<std::string> cookies;
  // Each number is a cookie of its own, so the cookie at index i must read i followed by '|'. A
  // lost or doubled one would shift all that follow.
  for (int i = 0; i < 70000; ++i) cookies.push_back(std::to_string(i));
  std::string longCookie, longText;
  // Builds the long cookie twice: as the text file has it, with CR LF between its lines, and as
  // the datafile stores it, with '|' after each line. Twenty lines of 249 + 1 bytes make 5000, and
  // a different letter in each line shows any that is lost or swapped.
  for (int i = 0; i < 20; ++i) {
    longCookie += (i ? "\r\n" : "") + std::string(249, static_cast<char>('a' + i));
    longText += std::string(249, static_cast<char>('a' + i)) + "|";
  }
  cookies.push_back(longCookie);
  writeFileText(dir.file("fun.dat"), cookieFile(cookies));
  const ProgramRun run = bake("fun");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.out.find("Found 70001 cookies."), std::string::npos);
  const DecodedDatafile decoded = datafile();
  ASSERT_TRUE(decoded.consistent) << decoded.problem;
  ASSERT_EQ(decoded.cookies.size(), 70001u);
  EXPECT_EQ(decoded.cookies[69999], "69999|");
  EXPECT_EQ(decoded.cookies.back().size(), 5000u);
  // Compared inside EXPECT_TRUE so that a mismatch does not print two texts of 5000 bytes.
  EXPECT_TRUE(decoded.cookies.back() == longText);
  const auto bytes = readFileBytes(dir.file("FUN.TIN"));
  EXPECT_EQ((*bytes)[77], 1);  // 70001 = 0x00011171
}

TEST_F(BakerRun, ACookieOfMoreThan65535BytesIsRefused) {
  // 257 lines of 255 characters: 65535 bytes fits; one character more does not.
  std::string fits;
  // Lines of 255 characters are stored without a '|' between them, as the expected size shows: 257
  // * 255 = 65535, the largest value a 16-bit length can hold. With a '|' for each line it would
  // be 65792.
  for (int i = 0; i < 257; ++i) fits += std::string(255, 'f') + "\r\n";
  writeFileText(dir.file("fun.dat"), "A\r\n\r\n" + fits);
  EXPECT_EQ(bake("fun").exitCode, 0);
  EXPECT_EQ(datafile().cookies.at(1).size(), 65535u);

  writeFileBytes(dir.file("FUN.TIN"), bytesOf("earlier datafile"));
  writeFileText(dir.file("fun.dat"), "A\r\n\r\n%d\r\n\r\n" + fits + "x\r\n");
  const ProgramRun run = bake("fun");
  EXPECT_EQ(run.exitCode, 1);
  // There is no "Found" line: the refusal comes while the text is still being read, before the
  // datafile is touched.
  EXPECT_EQ(run.out, Banner + "Baking FUN.DAT into FUN.TIN ..\n");
  EXPECT_EQ(run.err, "Cookie too long at line 5.. Limit is 65535 bytes\n");
  EXPECT_EQ(readFileText(dir.file("FUN.TIN")), "earlier datafile");
  EXPECT_FALSE(fileExists(dir.file("FUN.$$$")));
}

TEST_F(BakerRun, BaseNamesAndWhereTheFilesAre) {
  TIN_SKIP_WITHOUT(CaseSensitiveNames);
  makeDirectory(dir.file("my.dir"));
  // Two folders whose names differ only in case; the folder part of an argument has to be taken
  // exactly as given.
  makeDirectory(dir.file("sub"));
  makeDirectory(dir.file("Sub"));
  writeFileText(dir.file("my.dir/fun.dat"), "In my.dir\r\n");
  writeFileText(dir.file("sub/fun.dat"), "In sub\r\n");
  writeFileText(dir.file("Fun.dat"), "Up here\r\n");

  // An empty workingDirectory means the temporary folder itself. The shown name is in capitals
  // throughout, while the datafile lands in the folder as it was spelled.
  struct Case {
    std::string argument;
    std::string workingDirectory;
    std::string shown;
    std::string datafile;
    std::string cookie;
  };
  // An extension is dropped whatever it is, so "Fun.txt" reads Fun.dat. Only a dot in the last
  // part of the path counts: "my.dir/fun" has no extension, and its folder name is left whole.
  const Case cases[] = {
      {"Fun.txt", "", "FUN", "FUN.TIN", "Up here|"},
      {"my.dir/fun", "", "MY.DIR/FUN", "my.dir/FUN.TIN", "In my.dir|"},
      {"sub/fun", "", "SUB/FUN", "sub/FUN.TIN", "In sub|"},
      {"../fun", "sub", "../FUN", "FUN.TIN", "Up here|"},
  };
  for (const Case& c : cases) {
    ProgramOptions options;
    options.workingDirectory = dir.path() + "/" + c.workingDirectory;
    const ProgramRun run = runProgram(TINFILL_PATH, {c.argument}, options);
    EXPECT_EQ(run.exitCode, 0) << c.argument << run.err;
    EXPECT_NE(run.out.find("Baking " + c.shown + ".DAT into " + c.shown + ".TIN ..\n"),
              std::string::npos)
        << c.argument;
    const DecodedDatafile decoded = datafile(c.datafile);
    EXPECT_EQ(decoded.cookies, std::vector<std::string>{c.cookie}) << c.argument;
  }
  // Sub would hold a datafile if the folder name were matched without regard to case, and MY.TIN
  // would appear if the name were cut at the dot of "my.dir".
  EXPECT_FALSE(fileExists(dir.file("Sub/FUN.TIN")));
  EXPECT_FALSE(fileExists(dir.file("MY.TIN")));
}

TEST_F(BakerRun, MissingTextFile) {
  // No argument and an empty one both give an empty base name, so the messages show a bare ".DAT"
  // and ".TIN".
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{}, std::vector<std::string>{""},
        std::vector<std::string>{"nothing"}}) {
    const ProgramRun run = bake(arguments);
    const std::string base = arguments.empty() || arguments[0].empty() ? "" : "NOTHING";
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, Banner + "Baking " + base + ".DAT into " + base + ".TIN ..\n");
    EXPECT_EQ(run.err, "Couldn't find " + base + ".DAT\n");
    // A missing text file is noticed before anything is created, so not even a work file appears.
    EXPECT_TRUE(listDirectory(dir.path()).empty());
  }
}

// An emptied text file would take the collection's only other copy with it:
// a datafile that holds cookies stays. Where none stands, or an empty one,
// the empty collection bakes.
TEST_F(BakerRun, AnEmptyCollectionNeverReplacesADatafileThatHoldsCookies) {
  const std::string sample = *readFileText(std::string(EXAMPLES_DIR) + "/fun.dat");
  // Three ways to hold no cookie: no bytes at all, line ends only, and a description alone.
  for (const std::string empty : {"", "\r\n\r\n\n\r", "%Only a description\r\n"}) {
    // Bakes the full sample anew in each round, since the round before ended with an empty
    // datafile.
    writeFileText(dir.file("fun.dat"), sample);
    ASSERT_EQ(bake("fun").exitCode, 0);
    const Bytes full = *readFileBytes(dir.file("FUN.TIN"));
    writeFileText(dir.file("fun.dat"), empty);
    const ProgramRun run = bake("fun");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, Banner + "Baking FUN.DAT into FUN.TIN ..\n");
    // The 11 is the number of cookies in the bundled sample; a change to that file has to be
    // followed here.
    EXPECT_EQ(run.err, "FUN.DAT holds no cookie: FUN.TIN, with 11, is left as it was\n");
    EXPECT_EQ(readFileBytes(dir.file("FUN.TIN")), full);
    EXPECT_EQ(listDirectory(dir.path()), (std::vector<std::string>{"FUN.TIN", "fun.dat"}));

    // With the full datafile out of the way, nothing is left for an empty collection to destroy.
    ASSERT_TRUE(std::filesystem::remove(fileSystemPath(dir.file("FUN.TIN"))));
    // The first bake finds no datafile and makes an empty one; the second replaces that empty one.
    // Both must succeed without a message.
    for (int time = 0; time < 2; ++time) {  // none, then an empty one
      const ProgramRun again = bake("fun");
      EXPECT_EQ(again.exitCode, 0) << again.err;
      EXPECT_EQ(again.err, "");
      EXPECT_EQ(datafile().cookies.size(), 0u);
    }
  }
}

// strfile's binary index under a text file's name: refused, nothing written.
TEST_F(BakerRun, RefusesTheIndexOfAFortuneFile) {
  // version 2, 2 cookies, longest 9, shortest 6, no flags, '%' and padding; 3 offsets.
  const Bytes index = {0, 0, 0,   2, 0, 0, 0, 2, 0, 0, 0, 9, 0, 0, 0, 6, 0, 0,
                       0, 0, '%', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0, 18};
  writeFileBytes(dir.file("linux.dat"), index);
  // A bystander: the refusal concerns LINUX only, and the listing below must show no new file
  // beside this one.
  writeFileText(dir.file("FUN.TIN"), "kept");
  ProgramRun run = bake("linux");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, Banner + "Baking LINUX.DAT into LINUX.TIN ..\n");
  EXPECT_EQ(run.err,
            "LINUX.DAT is the index of a fortune file: bring the fortune file in with 'tincookie "
            "import'\n");
  EXPECT_EQ(listDirectory(dir.path()), (std::vector<std::string>{"FUN.TIN", "linux.dat"}));

  // One more byte and the fields no longer agree with the size: it is baked.
  Bytes longer = index;
  // At 37 bytes the file no longer has the 36 that a count of 2 calls for, so it passes as
  // ordinary text.
  longer.push_back('\n');
  writeFileBytes(dir.file("linux.dat"), longer);
  EXPECT_EQ(bake("linux").exitCode, 0);

  // The real strfile's index of the README's own file, where it is installed.
  if (!missingOnHost(HostFeature::PosixShell).empty()) return;  // no strfile for this host
  // Distributions install strfile in different folders; the first one found is enough, and where
  // there is none this part is left out.
  for (const char* strfile : {"/usr/bin/strfile", "/usr/sbin/strfile", "/usr/games/strfile"}) {
    if (!std::filesystem::exists(strfile)) continue;
    writeFileText(dir.file("sayings.txt"), "A\n%\nLonger one\n%\n");
    ProgramOptions options;
    options.workingDirectory = dir.path();
    ASSERT_EQ(runProgram(strfile, {"sayings.txt"}, options).exitCode, 0);
    // Only the last extension is dropped, so the base is SAYINGS.TXT and the index is what gets
    // read. Plain "sayings.txt" would look for SAYINGS.DAT instead.
    run = bake("sayings.txt.dat");  // as TinFill *.dat names it
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err,
              "SAYINGS.TXT.DAT is the index of a fortune file: bring the fortune file in with "
              "'tincookie import'\n");
    EXPECT_FALSE(readFileBytes(dir.file("SAYINGS.TXT.TIN")));
    break;
  }
}

// Where the datafile does not keep the text as it stands, the run still bakes
// and ends with one line that counts the places and names the command that
// lists them; nothing else of its console changes.
TEST_F(BakerRun, SaysHowManyPlacesChangeWhenBaked) {
  const std::string longLine(411, 'x');
  struct Case {
    const char* what;
    std::string text;
    std::size_t cookies;
    std::string note;
  };
  // In the third case the '%' line opens the second cookie, not the file, and B still counts as a
  // cookie. The fortune file has no blank line, so its two sayings bake as a single cookie.
  const Case cases[] = {
      {"a line cut and joined to the next", "A\r\n" + longLine + "\r\nnext\r\n", 1,
       "2 places change"},
      {"a '|'", "A|B\r\n", 1, "1 place changes"},
      {"a '%' first line", "A\r\n\r\n%1 is one\r\nB\r\n", 2, "1 place changes"},
      {"a fortune file", "A\n%\nB\n%\n", 1, "1 place changes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeFileText(dir.file("fun.dat"), c.text);
    const ProgramRun run = bake("fun");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, Banner + "Baking FUN.DAT into FUN.TIN ..\nFound " +
                           std::to_string(c.cookies) + " cookies. Writing cookie-file..\n");
    // The note goes to standard error, so standard output stays the same as for a text without
    // changes, and the exit code stays 0.
    EXPECT_EQ(run.err,
              "FUN.DAT: " + c.note + " when baked; 'tincookie check FUN.DAT' lists them\n");
    EXPECT_EQ(datafile().cookies.size(), c.cookies);
  }
}

// CR LF, CR and LF each end a line: the bundled sample in each style bakes
// byte for byte into the datafile of its CR LF original.
TEST_F(BakerRun, EveryLineEndStyleOfTheSampleBakesTheSameDatafile) {
  const std::string sample = *readFileText(std::string(EXAMPLES_DIR) + "/fun.dat");
  // Without CR LF in the sample the conversion below would change nothing, and the comparison
  // would prove nothing.
  ASSERT_NE(sample.find("\r\n"), std::string::npos);
  // Copies the sample with each CR LF replaced by `end` and all other bytes kept. For "A\r\nB" and
  // LF, the first turn adds "A\n" and moves on to B, and the second finds no further CR LF and
  // adds the rest.
  const auto withLineEnds = [&](const std::string& end) {
    std::string text;
    for (std::size_t at = 0; at < sample.size();) {
      const std::size_t lineEnd = sample.find("\r\n", at);
      if (lineEnd == std::string::npos) {
        text += sample.substr(at);
        break;
      }
      text += sample.substr(at, lineEnd - at) + end;
      at = lineEnd + 2;
    }
    return text;
  };
  writeFileText(dir.file("fun.dat"), sample);
  ASSERT_EQ(bake("fun").exitCode, 0);
  const Bytes expected = *readFileBytes(dir.file("FUN.TIN"));
  // Equal datafiles mean little if they are empty, so the sample must hold several cookies.
  ASSERT_GT(datafile().cookies.size(), 1u);
  for (const std::string end : {"\n", "\r"}) {
    writeFileText(dir.file("fun.dat"), withLineEnds(end));
    const ProgramRun run = bake("fun");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(readFileBytes(dir.file("FUN.TIN")), expected) << (end == "\n" ? "LF" : "CR");
  }
}

// As every Linux editor writes it, and a line appended with echo.
TEST_F(BakerRun, ALinuxTextFileBakesItsCookies) {
  writeFileText(dir.file("q.dat"), "%Quotes\n\nFirst cookie\n\nSecond cookie\n");
  ProgramRun run = bake("q");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("Found 2 cookies."), std::string::npos) << run.out;
  DecodedDatafile baked = datafile("Q.TIN");
  EXPECT_EQ(baked.header.description.view(), "Quotes");
  EXPECT_EQ(baked.cookies, (std::vector<std::string>{"First cookie|", "Second cookie|"}));

  // All lines end in CR LF except the last, which ends in LF alone as echo leaves it; both styles
  // must work within one file.
  writeFileText(dir.file("sayings.dat"),
                "%Sayings\r\n\r\nA kettle watched\r\nboils.\r\n\r\nHaste makes waste.\n");
  run = bake("sayings");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(datafile("SAYINGS.TIN").cookies,
            (std::vector<std::string>{"A kettle watched|boils.|", "Haste makes waste.|"}));
}

// As the host's own tools take several names (`TinFill *.dat`): each in turn,
// the banner once, a failure does not stop the next, exit 1 if any failed.
TEST_F(BakerRun, BakesEachOfSeveralNames) {
  writeFileText(dir.file("one.dat"), "First\r\n");
  writeFileText(dir.file("two.dat"), "Second\r\n");
  // The failing name stands in the middle, so the test shows both that an earlier success does not
  // hide the failure and that the later name is still baked.
  const ProgramRun run = bake(std::vector<std::string>{"one.dat", "nothing", "two"});
  EXPECT_EQ(run.exitCode, 1);
  // From the second name on, a blank line comes before "Baking". The failed name has no "Found"
  // line, and its message is on standard error only.
  EXPECT_EQ(run.out, Banner +
                         "Baking ONE.DAT into ONE.TIN ..\n"
                         "Found 1 cookies. Writing cookie-file..\n"
                         "\nBaking NOTHING.DAT into NOTHING.TIN ..\n"
                         "\nBaking TWO.DAT into TWO.TIN ..\n"
                         "Found 1 cookies. Writing cookie-file..\n");
  EXPECT_EQ(run.err, "Couldn't find NOTHING.DAT\n");
  EXPECT_EQ(datafile("ONE.TIN").cookies, std::vector<std::string>{"First|"});
  EXPECT_EQ(datafile("TWO.TIN").cookies, std::vector<std::string>{"Second|"});
  // With no failure among the names the exit code is 0, even though both datafiles already exist
  // and are replaced.
  EXPECT_EQ(bake(std::vector<std::string>{"one", "two"}).exitCode, 0);
}

TEST_F(BakerRun, NoArgumentBakesTheFileNamedOnlyByItsExtension) {
  // An empty base name is valid as long as the file exists; MissingTextFile shows the same call
  // where it does not.
  writeFileText(dir.file(".dat"), "Nameless\r\n");
  const ProgramRun run = bake(std::vector<std::string>{});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(datafile(".TIN").cookies, std::vector<std::string>{"Nameless|"});
}

TEST_F(BakerRun, ReplacesEarlierFilesKeepingTheirNames) {
  writeFileText(dir.file("fun.dat"), "New\r\n");
  // A datafile under a name in small letters is found and replaced as it is; no second FUN.TIN
  // appears beside it.
  writeFileText(dir.file("fun.tin"), std::string(500, 'o'));
  // A work file left by an earlier run must not stand in the way: it is overwritten and gone at
  // the end.
  writeFileText(dir.file("FUN.$$$"), std::string(500, 'w'));
  ASSERT_EQ(bake("FUN").exitCode, 0);
  EXPECT_EQ(listDirectory(dir.path()), (std::vector<std::string>{"fun.dat", "fun.tin"}));
  EXPECT_EQ(datafile("fun.tin").cookies, std::vector<std::string>{"New|"});
}

// Failures of the files themselves: each leaves exactly what its line promises.
TEST_F(BakerRun, WorkFileThatCannotBeCreated) {
  writeFileText(dir.file("fun.dat"), "A\r\n");
  writeFileText(dir.file("FUN.TIN"), "earlier");
  // A folder under the work file's name makes its creation fail on any host, without special
  // rights or a full disk.
  makeDirectory(dir.file("FUN.$$$"));
  const ProgramRun run = bake("fun");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "Couldn't create FUN.$$$\n");
  EXPECT_EQ(readFileText(dir.file("FUN.TIN")), "earlier");
}

TEST_F(BakerRun, DatafileThatCannotBeCreatedIsLeftAsItWas) {
  writeFileText(dir.file("fun.dat"), "A\r\n");
  writeFileText(dir.file("ro.dat"), "B\r\n");
  writeFileText(dir.file("RO.TIN"), "read-only earlier datafile");
  makeReadOnly(dir.file("RO.TIN"));
  makeDirectory(dir.file("FUN.TIN"));
  // A folder and a read-only file under the datafile's name fail at the same step and give the
  // same message, after the text has been read completely.
  for (const std::string name : {"fun", "ro"}) {
    const ProgramRun run = bake(name);
    EXPECT_EQ(run.exitCode, 1) << name;
    EXPECT_NE(run.out.find("Found 1 cookies. Writing cookie-file..\n"), std::string::npos);
    EXPECT_EQ(run.err, "Couldn't write header.. Disk full?\n");
  }
  EXPECT_EQ(readFileText(dir.file("RO.TIN")), "read-only earlier datafile");
  EXPECT_TRUE(isDirectory(dir.file("FUN.TIN")));
  // The work files stay with every cookie body.
  EXPECT_EQ(readFileBytes(dir.file("FUN.$$$"))->size(), 2u);
  // Each work file holds one body of two bytes, the letter and its '|'.
  EXPECT_EQ(readFileBytes(dir.file("RO.$$$"))->size(), 2u);
}

// Windows' own form of a file that cannot be opened: another process holds
// it with deny-all sharing. The earlier datafile stays as it was.
TEST_F(BakerRun, FilesLockedByAnotherProcess) {
  TIN_SKIP_WITHOUT(SharingModes);
  writeFileText(dir.file("fun.dat"), "A\r\n");
  writeFileText(dir.file("FUN.TIN"), "earlier");
  {
    // The lock lasts to the end of this block. A text file that cannot be opened is reported in
    // the same words as a missing one.
    const DenyAllLock lock(dir.file("fun.dat"));
    const ProgramRun run = bake("fun");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "Couldn't find FUN.DAT\n");
  }
  // A datafile another program holds open is no full disk, and the failed
  // replacement leaves nothing behind but the work file, as every failure
  // after the reading does.
  for (const bool denyAll : {true, false}) {
    SCOPED_TRACE(denyAll ? "denying all" : "sharing reading");
    {
      // Only one of the two is filled in each round. Both end with this block, before the datafile
      // is read again below, which a lock that denies all would prevent.
      std::optional<DenyAllLock> lock;
      std::optional<ReadSharingHold> hold;
      if (denyAll) {
        lock.emplace(dir.file("FUN.TIN"));
      } else {
        hold.emplace(dir.file("FUN.TIN"));
      }
      const ProgramRun run = bake("fun");
      EXPECT_EQ(run.exitCode, 1);
      EXPECT_EQ(run.err, "Couldn't write header.. FUN.TIN is in use by another program\n");
    }
    EXPECT_EQ(readFileText(dir.file("FUN.TIN")), "earlier");
    EXPECT_EQ(listDirectory(dir.path()),
              (std::vector<std::string>{"FUN.$$$", "FUN.TIN", "fun.dat"}));
  }
}

// Names are UTF-8 inside the programs whatever the host keeps them in; only
// the letters a-z change case.
TEST_F(BakerRun, NamesBeyondAsciiReachTheHostUnchanged) {
  // The literal is split before the "e" because a hex escape takes in every hex digit that
  // follows, so "\x9Fe" would be read as one escape.
  writeFileText(dir.file("gr\xC3\xBC\xC3\x9F"
                         "e.dat"),
                "Hallo\r\n");
  const ProgramRun run = bake(
      "gr\xC3\xBC\xC3\x9F"
      "e");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // The bytes of the two letters beyond ASCII are the same in the argument and in the output; only
  // the ASCII letters around them become capitals.
  EXPECT_NE(run.out.find("Baking GR\xC3\xBC\xC3\x9F"
                         "E.DAT into GR\xC3\xBC\xC3\x9F"
                         "E.TIN ..\n"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(datafile("GR\xC3\xBC\xC3\x9F"
                     "E.TIN")
                .cookies,
            std::vector<std::string>{"Hallo|"});
}

// A path that runs through a file, on every host.
TEST_F(BakerRun, APathThroughAFileIsNotFound) {
  writeFileText(dir.file("plain"), "x");
  const ProgramRun run = bake("plain/fun");
  EXPECT_EQ(run.exitCode, 1);
  // The message is the one for a missing file, though here the folder part names a plain file.
  EXPECT_EQ(run.err, "Couldn't find PLAIN/FUN.DAT\n");
  EXPECT_EQ(listDirectory(dir.path()), std::vector<std::string>{"plain"});
}

TEST_F(BakerRun, ReadOnlyTextFileIsBaked) {
  writeFileText(dir.file("fun.dat"), "A\r\n");
  // The program only needs to read the text file, so a write protection on it must not matter.
  makeReadOnly(dir.file("fun.dat"));
  EXPECT_EQ(bake("fun").exitCode, 0);
  EXPECT_TRUE(datafile().consistent);
}

// A full disk, made real with a file-size limit, at each step of the writing:
// an earlier datafile stays as it was, and no temporary is left.
TEST_F(BakerRun, FullDiskAtEachStepKeepsTheEarlierDatafile) {
  TIN_SKIP_WITHOUT(FileSizeLimit);
  // `limit` is the largest file size the run may write, chosen so that exactly the step in `name`
  // is the first to pass it; workFileStays says whether FUN.$$$ remains afterwards.
  struct Case {
    const char* name;
    std::vector<std::string> cookies;
    std::uint64_t limit;
    std::string line;
    bool workFileStays;
  };
  // 3 cookies of 100 bytes: dataOffset 107, file 407 bytes.
  const std::vector<std::string> three(3, std::string(99, 'c'));
  // 20 cookies of 2 bytes: dataOffset 209.
  const std::vector<std::string> twenty(20, "a");
  // Cookie: 300 bytes of bodies pass 250 in the work file. Header: a body of 6 bytes fits in 50,
  // the 83-byte header does not. Index: 40 bytes of bodies and the header fit in 150, but the
  // index ends at 209. Copy: the bodies (300) and everything before them (107) each fit in 350,
  // the whole datafile of 407 does not.
  const Case cases[] = {
      {"cookie", three, 250, "Couldn't write cookie.. Disk full?", false},
      {"header", {"short"}, 50, "Couldn't write header.. Disk full?", true},
      {"index", twenty, 150, "Couldn't write Index.. Disk full?", true},
      {"copy", three, 350, "Couldn't copy cookies.. Disk full?", false},
  };
  for (const Case& c : cases) {
    TempDir scratch;
    writeFileText(scratch.file("fun.dat"), cookieFile(c.cookies));
    writeFileText(scratch.file("FUN.TIN"), "earlier");
    ProgramOptions options;
    options.workingDirectory = scratch.path();
    options.fileSizeLimit = c.limit;
    const ProgramRun run = runProgram(TINFILL_PATH, {"fun"}, options);
    EXPECT_EQ(run.exitCode, 1) << c.name;
    EXPECT_EQ(run.err, c.line + "\n") << c.name;
    EXPECT_EQ(readFileText(scratch.file("FUN.TIN")), "earlier") << c.name;
    EXPECT_EQ(fileExists(scratch.file("FUN.$$$")), c.workFileStays) << c.name;
    std::vector<std::string> expected = {"FUN.TIN", "fun.dat"};
    // The work file goes to the front because '$' sorts before 'T', which is the order of the
    // listing.
    if (c.workFileStays) expected.insert(expected.begin(), "FUN.$$$");
    EXPECT_EQ(listDirectory(scratch.path()), expected) << c.name;
    if (c.workFileStays) {
      std::uint64_t bodies = 0;
      // The 1 is the '|' that closes each one-line cookie. The sum shows that a work file that
      // stays holds every body.
      for (const std::string& cookie : c.cookies) bodies += cookie.size() + 1;
      EXPECT_EQ(readFileBytes(scratch.file("FUN.$$$"))->size(), bodies) << c.name;
    }
  }
}

TEST_F(BakerRun, AFullDiskWhileReadingLeavesAnEarlierDatafileUntouched) {
  TIN_SKIP_WITHOUT(FileSizeLimit);
  writeFileText(dir.file("fun.dat"),
                cookieFile(std::vector<std::string>(10, std::string(99, 'c'))));
  writeFileText(dir.file("FUN.TIN"), "earlier");
  // Ten bodies of 100 bytes need 1000, so the work file passes the limit of 500 while the text is
  // still being read.
  const ProgramRun run = bake(std::vector<std::string>{"fun"}, 500);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "Couldn't write cookie.. Disk full?\n");
  EXPECT_EQ(readFileText(dir.file("FUN.TIN")), "earlier");
  EXPECT_FALSE(fileExists(dir.file("FUN.$$$")));
}

TEST_F(BakerRun, CtrlCEndsTheRunAtOnce) {
  TIN_SKIP_WITHOUT(Fifo);
  TIN_SKIP_WITHOUT(Signals);
  // The text file is a pipe that never ends, so the run waits inside a read.
  makeFifo(dir.file("fun.dat"));
  writeFileText(dir.file("FUN.TIN"), "earlier");
  ProgramOptions options;
  options.workingDirectory = dir.path();
  // The shell opens the pipe for reading and writing: the open does not wait for a partner, and
  // the descriptor kept across exec means the reader never sees an end. timeout sends SIGINT after
  // half a second and passes the program's own status on, 128 + 2 = 130.
  const ProgramRun run = runProgram(
      "/bin/sh",
      {"-c", std::string("exec 3<>fun.dat; exec timeout --preserve-status -s INT 0.5 '") +
                 TINFILL_PATH + "' fun"},
      options);
  EXPECT_EQ(run.exitCode, 128 + SIGINT);
  EXPECT_EQ(run.err, "^C\n");
  EXPECT_EQ(readFileText(dir.file("FUN.TIN")), "earlier");
  // The work file did not hold every body yet: it goes with the run.
  EXPECT_EQ(listDirectory(dir.path()), (std::vector<std::string>{"FUN.TIN", "fun.dat"}));
}

TEST_F(BakerRun, AClosedConsoleDoesNotChangeTheRun) {
  TIN_SKIP_WITHOUT(PosixShell);
  writeFileText(dir.file("fun.dat"), "A\r\n");
  ProgramOptions options;
  options.workingDirectory = dir.path();
  // The reader of the pipe ends at once, so the program may write to a console that is gone. The
  // exit code is that of the closing echo; the datafile shows that the baking was finished.
  const ProgramRun run = runProgram(
      "/bin/sh", {"-c", std::string("'") + TINFILL_PATH + "' fun | true; echo ${PIPESTATUS:-done}"},
      options);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(datafile().consistent);
}

}  // namespace
}  // namespace tin::testing
