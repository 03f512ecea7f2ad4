// tincookie check: every silent loss of a cookie text file with its line and
// exit code, and datafiles of both layouts, whole and damaged.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "formats/coding.h"
#include "support/legacy_datafile.h"
#include "tincookie_test_support.h"

namespace tin::testing {
namespace {

using TincookieCheck = TincookieTest;

// Runs the real program once per table entry and compares three things: the findings on stderr,
// the one-line summary on stdout and the exit code. The texts are compared whole, so a finding too
// many, a missing one or a changed order fails the case.
TEST_F(TincookieCheck, FindsEverySilentLossOfATextFile) {
  const std::string line300(300, 'L');
  const std::string line255(255, 'F');
  std::string longCookie;
  // Each line stays under 255 characters, so that the cookie's size is the sole finding. A line
  // counts with one byte for its break, not with CR LF: 257 x (254 + 1) = 65535, and the closing
  // "x" with its break adds 2, which gives the 65537 in the expected message.
  for (int i = 0; i < 257; ++i) longCookie += std::string(254, 'c') + "\r\n";
  struct Case {
    std::string name;
    // Written to disk byte for byte as given. A text with a NUL inside has to be built with an
    // explicit length, as the "a NUL byte" case does with 5, because a plain literal would end at
    // the NUL.
    std::string text;
    // Does double duty: an empty string also means that exit code 0 is expected, anything else
    // exit code 1.
    std::string err;
    std::string summary;
  };
  // Line numbers in the findings count from 1, but the Ctrl-Z position counts bytes from 0: in
  // "A\r\n\r\nB\x1a\r\nC\r\n" it is byte 6, with 5 bytes behind it. Of the four CR CR LF in their
  // case two are counted, those behind A and B; the other two split no cookie.
  const Case cases[] = {
      {"clean", "%Sayings\r\n\r\nA\r\nB\r\n\r\nC\r\n", "",
       "2 cookies, description \"Sayings\", no problems"},
      {"a description only once, of 40 characters, and a lone CR ends a line",
       "%" + std::string(40, 'd') + "\rA\r\n", "",
       "1 cookie, description \"" + std::string(40, 'd') + "\", no problems"},
      {"Ctrl-Z as the last byte loses nothing", "A\r\n\x1a", "",
       "1 cookie, no description, no problems"},
      {"LF, CR and CR LF each end a line", "%D\nA\rB\r\n\nC\nD\r\n", "",
       "2 cookies, description \"D\", no problems"},
      {"a line of blanks between two cookies", "A\r\n \t\r\nB\r\n\r\nC\r\n \r\nD\r\n",
       "t.dat:2: line of blanks only: TinFill takes it for cookie text, not for an empty line that "
       "separates cookies\n",
       "2 cookies, no description, 1 problem"},
      {"a cookie's first line begins with '%'",
       "Cookie one\r\n\r\n%42 is the answer\r\nsaid the computer\r\n",
       "t.dat:3: line beginning with '%' where a cookie starts: TinFill takes it for the "
       "description, not for the cookie's first line\n",
       "2 cookies, description \"42 is the answer\", 1 problem"},
      {"the line behind a cut line joins it; a '|' that the cut drops is no finding",
       "A\r\n" + std::string(280, 'L') + "|" + std::string(19, 'L') + "\r\nB\r\n",
       "t.dat:2: line of 300 characters: TinFill keeps the first 255\n"
       "t.dat:3: joins the line before it, which TinFill cuts at 255 characters: the datafile "
       "holds no line break between them\n",
       "1 cookie, no description, 2 problems"},
      {"a NUL byte", std::string("A\0B\r\n", 5),
       "t.dat:1: binary data (a NUL byte): is this strfile's index?\n",
       "1 cookie, no description, 1 problem"},
      {"CR CR LF: line ends converted twice, where they split a cookie",
       "A\r\r\nB\r\r\nC\r\r\n\r\r\n",
       "t.dat:1: 2 lines end CR CR LF, the first here: line ends converted twice, so every line "
       "becomes a cookie of its own\n",
       "3 cookies, no description, 1 problem"},
      {"a long line", "A\r\n" + line300 + "\r\n",
       "t.dat:2: line of 300 characters: TinFill keeps the first 255\n",
       "1 cookie, no description, 1 problem"},
      {"a line of 255 characters with more behind it", line255 + "\r\nB\r\n\r\n" + line255 + "\r\n",
       "t.dat:1: line of 255 characters: the datafile holds no line break behind it, so the next "
       "line joins it when the datafile is turned back into text\n",
       "2 cookies, no description, 1 problem"},
      {"Ctrl-Z before the end", "A\r\n\r\nB\x1a\r\nC\r\n",
       "t.dat:3: Ctrl-Z at byte 6: TinFill ignores the 5 bytes behind it\n",
       "2 cookies, no description, 1 problem"},
      {"a byte-order mark", "\xEF\xBB\xBFHello\r\n",
       "t.dat:1: UTF-8 byte-order mark: TinFill takes its 3 bytes for text at the start of the "
       "line\n",
       "1 cookie, no description, 1 problem"},
      {"a byte-order mark before the description", "\xEF\xBB\xBF%Sayings\r\n\r\nA\r\n",
       "t.dat:1: UTF-8 byte-order mark: TinFill takes its 3 bytes for text at the start of the "
       "line, so the description line becomes a cookie\n",
       "2 cookies, no description, 1 problem"},
      {"a long description", "%" + std::string(45, 'd') + "\r\nA\r\n",
       "t.dat:1: description of 45 characters: TinFill keeps the first 40\n",
       "1 cookie, description \"" + std::string(40, 'd') + "\", 1 problem"},
      {"several descriptions", "%One\r\nA\r\n\r\n%Two\r\n\r\nB\r\n\r\n%" + std::string(50, 'x'),
       "t.dat:1: 3 description lines, the first here: only the last one, on line 8, counts\n"
       "t.dat:8: description of 50 characters: TinFill keeps the first 40\n",
       "2 cookies, description \"" + std::string(40, 'x') + "\", 2 problems"},
      {"a cookie over 65535 bytes", "A\r\n\r\n" + longCookie + "x\r\n",
       "t.dat:3: cookie of 65537 bytes: TinFill refuses cookies over 65535 bytes\n",
       "2 cookies, no description, 1 problem"},
      {"'|' inside lines", "A|B\r\nC\r\n\r\nD||\r\n",
       "t.dat:1: '|' inside the line: it becomes a line break when the datafile is turned back "
       "into text\n"
       "t.dat:4: '|' inside the line: it becomes a line break when the datafile is turned back "
       "into text\n",
       "2 cookies, no description, 2 problems"},
      {"a fortune file with CR LF", "A\r\n%\r\nB\r\n%\r\nC\r\n%\r\n",
       "t.dat:2: 3 lines holding only '%' inside cookies, the first here: they separate nothing "
       "and become cookie text; bring the file in with 'tincookie import'\n",
       "1 cookie, no description, 1 problem"},
      {"no cookie", "%Just a description\r\n\r\n",
       "t.dat: no cookie at all: TinFill bakes an empty datafile\n",
       "0 cookies, description \"Just a description\", 1 problem"},
      {"an empty file", "", "t.dat: no cookie at all: TinFill bakes an empty datafile\n",
       "0 cookies, no description, 1 problem"},
  };
  for (const Case& c : cases) {
    // The same name is written over for each case, which is why the expected findings can all
    // begin with "t.dat".
    writeFileText(dir.file("t.dat"), c.text);
    const ProgramRun run = tincookie({"check", "t.dat"});
    EXPECT_EQ(run.err, c.err) << c.name;
    EXPECT_EQ(run.out, "t.dat: " + c.summary + "\n") << c.name;
    // The exit code follows from the findings alone: a file that still yields cookies, such as one
    // with a single overlong line, ends with 1 all the same.
    EXPECT_EQ(run.exitCode, c.err.empty() ? 0 : 1) << c.name;
  }
}

// A read the system refuses is told in the system's words, not as a DOS number.
TEST_F(TincookieCheck, SaysWhyTheSystemRefusedARead) {
  // Reading the start of a process's own memory, which is never mapped, is an I/O error.
  TIN_SKIP_WITHOUT(ProcessMemoryFile);
  // The path means the process that opens it, so the program reads its own memory file and not
  // that of the test. Opening succeeds; the read at offset 0 is what fails.
  const ProgramRun run = tincookie({"check", "/proc/self/mem"});
  EXPECT_EQ(run.exitCode, 1);
  // The reason is fetched from strerror here instead of being spelled out, so the test does not
  // depend on how the host's C library words it.
  EXPECT_EQ(run.err, "/proc/self/mem: cannot read: " + std::string(std::strerror(EIO)) + "\n");
}

// Good and missing files are mixed in one call: the good ones must still be reported in full, and
// the missing ones must still turn the exit code to 1.
TEST_F(TincookieCheck, ChecksSeveralFilesFoundIgnoringCaseAndSaysWhichAreMissing) {
  writeFileText(dir.file("Fun.Dat"), "A\r\n");
  bake("B\r\n");
  const ProgramRun run = tincookie({"check", "FUN.DAT", "fun.tin", "none.dat", "none.tin"});
  EXPECT_EQ(run.exitCode, 1);
  // Names are repeated as typed, not as they are spelled on disk: the file written as "Fun.Dat" is
  // reported as "FUN.DAT".
  EXPECT_EQ(run.out,
            "FUN.DAT: 1 cookie, no description, no problems\n"
            "fun.tin: layout 21, 1 cookie, whole\n");
  EXPECT_EQ(run.err, "none.dat: cannot open: " + missingFileText() +
                         "\nnone.tin: cannot open: " + missingFileText() + "\n");
  // The same datafile checked alone ends with 0, which shows that the 1 above came from the
  // missing files.
  EXPECT_EQ(tincookie({"check", "fun.tin"}).exitCode, 0);
}

// Overwrites four bytes in place and leaves the file's size as it is. Nothing checks the range, so
// at + 4 must not exceed file.size().
void patchU32(Bytes& file, std::size_t at, std::uint32_t value) {
  encodeU32(file.data() + at, value);
}

// Starts from one good datafile and damages a copy of it for each case, then does the same with
// datafiles of the earlier layout. The patches rely on fixed places in layout 21: cookieCount at
// byte 75, dataOffset at 79, the index from 83 with six bytes per entry, the offset first in each.
// The index has one entry more than there are cookies, and that last one must be all zero.
TEST_F(TincookieCheck, FindsWhatIsWrongWithADatafile) {
  // Three cookies: "A|" at 0, "BB|" at 2, "C|" at 5; dataOffset 83 + 6 x 4 = 107, 114 bytes.
  const Bytes baked = bake("%D\r\nA\r\n\r\nBB\r\n\r\nC\r\n");
  // Stops the test instead of going on: the cuts and patches below use fixed positions, and on a
  // shorter file they would reach past the end of the vector.
  ASSERT_EQ(baked.size(), 114u);
  struct Case {
    std::string name;
    Bytes file;
    std::string err;
    std::string summary;
  };
  std::vector<Case> cases;
  cases.push_back({"whole", baked, "", "layout 21, 3 cookies, whole"});
  {
    // With the header incomplete no count can be relied on, so the summary says 0 cookies and no
    // finding about index or bodies follows. The layout is still recognised from these 50 bytes.
    Bytes file(baked.begin(), baked.begin() + 50);
    cases.push_back({"cut inside the header", file,
                     "FUN.TIN: cut short inside the header: 50 of 83 bytes\n",
                     "layout 21, 0 cookies, 1 problem"});
  }
  {
    // The index runs from byte 83 to 107, so the cut at 100 falls inside the third entry (95 to
    // 101). That leaves two entries to judge, which is why cookie 1 is named with "1 more" and not
    // 2. Cookie 1 should end at 107 + 0 + 2 = 109.
    Bytes file(baked.begin(), baked.begin() + 100);
    cases.push_back({"cut inside the index", file,
                     "FUN.TIN: dataOffset 107 lies beyond the end of the file (100 bytes)\n"
                     "FUN.TIN: the index is cut short: cookieCount 3 calls for an index up to "
                     "byte 107, the file has 100 bytes\n"
                     "FUN.TIN: cookie 1's body ends at byte 109, beyond the end of the file (100 "
                     "bytes); so do 1 more\n",
                     "layout 21, 3 cookies, 3 problems"});
  }
  {
    // The first body ends at 109 and is still complete. The second would end at 107 + 2 + 3 = 112
    // and the third at 114, so one is named and one counted.
    Bytes file(baked.begin(), baked.begin() + 110);
    cases.push_back({"cut inside the bodies", file,
                     "FUN.TIN: cookie 2's body ends at byte 112, beyond the end of the file (110 "
                     "bytes); so do 1 more\n",
                     "layout 21, 3 cookies, 1 problem"});
  }
  {
    Bytes file = baked;
    // Body positions are dataOffset plus the entry's offset, so with 0 the three bodies seem to
    // start at bytes 0, 2 and 5, inside the header. The offset is reported as unfinished, without
    // a further finding that it disagrees with cookieCount.
    patchU32(file, 79, 0);
    cases.push_back({"dataOffset 0", file,
                     "FUN.TIN: dataOffset is 0: the file was never finished\n"
                     "FUN.TIN: cookie 1 lies inside its header or index\n"
                     "FUN.TIN: cookie 2 lies inside its header or index\n"
                     "FUN.TIN: cookie 3 lies inside its header or index\n",
                     "layout 21, 3 cookies, 4 problems"});
  }
  {
    Bytes file = baked;
    // Moves cookie 2 only: its body now ends at 107 + 200 + 3 = 310. Cookie 3 still starts at 5,
    // which no longer matches the end of the one before it, and so it is the "1 more" out of
    // place.
    patchU32(file, 83 + 6 * 1, 200);
    cases.push_back({"an entry beyond the end", file,
                     "FUN.TIN: cookie 2's body ends at byte 310, beyond the end of the file (114 "
                     "bytes)\n"
                     "FUN.TIN: cookie 2's body starts at offset 200, not at 2 where the one before "
                     "it ends; 1 more bodies are out of place\n",
                     "layout 21, 3 cookies, 2 problems"});
  }
  {
    Bytes file = baked;
    // One count too many shifts the meaning of what follows. The index now needs 83 + 6 x 5 = 113
    // bytes, the old zero entry is read as cookie 4 with offset 0 instead of 7, and the trailing
    // entry is looked for at 107, where the bodies are. The bodies start at 107, 109, 112 and 107,
    // all before 113, so all four count as lying inside the index.
    patchU32(file, 75, 4);
    cases.push_back({"a count that does not match", file,
                     "FUN.TIN: cookieCount 4 calls for an index up to byte 113, but dataOffset is "
                     "107\n"
                     "FUN.TIN: cookie 4's body starts at offset 0, not at 7 where the one before "
                     "it ends\n"
                     "FUN.TIN: the trailing index entry is not six zero bytes\n"
                     "FUN.TIN: cookie 1 lies inside its header or index\n"
                     "FUN.TIN: cookie 2 lies inside its header or index\n"
                     "FUN.TIN: cookie 3 lies inside its header or index\n"
                     "FUN.TIN: cookie 4 lies inside its header or index\n",
                     "layout 21, 4 cookies, 7 problems"});
  }
  {
    // Four independent faults in one file: none of them may hide another, and the findings come in
    // the order of the file, not in the order of the patches below.
    Bytes file = baked;
    // First byte of the trailing entry: 83 + 18 = 101.
    file[83 + 6 * 3] = 1;
    file.push_back('x');
    // The description's length byte, set to one more than the 40 that fit. The positions of index
    // and bodies do not depend on it.
    file[34] = 41;
    file[5] = 'X';
    cases.push_back({"title, description length, trailing entry, bytes behind the last body", file,
                     "FUN.TIN: the title is not \"Crumbhollow Cookie 2.1 Datafile\"\n"
                     "FUN.TIN: description length 41: at most 40 characters fit\n"
                     "FUN.TIN: the trailing index entry is not six zero bytes\n"
                     "FUN.TIN: 1 bytes behind the last body: the file should end at byte 114\n",
                     "layout 21, 3 cookies, 4 problems"});
  }
  {
    LegacyDatafile legacy;
    legacy.cookies = {"A|", "B|"};
    // Layout 21 demands that dataOffset matches the end of the index; in the earlier layout a gap
    // is accepted, so this file counts as whole.
    legacy.gapBeforeData = 3;
    cases.push_back({"an earlier layout with a gap before the data", encodeLegacyDatafile(legacy),
                     "", "layout 20 (earlier), 2 cookies, whole"});
    // Header 83, two index entries of 5 bytes, the gap of 3 and 3 of the 4 body bytes make 99. One
    // byte is missing, and it belongs to cookie 2.
    legacy.cutAt = 83 + 10 + 3 + 3;
    cases.push_back({"an earlier layout cut short", encodeLegacyDatafile(legacy),
                     "FUN.TIN: cookie 2's body ends at byte 100, beyond the end of the file (99 "
                     "bytes)\n",
                     "layout 20 (earlier), 2 cookies, 1 problem"});
    // The object is used again: without this reset the next file would be cut as well. The gap of
    // 3 stays, so that file has 83 + 10 + 3 + 4 = 100 bytes.
    legacy.cutAt.reset();
    // Fits into 32 bits, but the index size worked out from it does not: 83 + 5 x 4000000000 =
    // 20000000083. The 17 bytes behind the header hold three whole entries, and the check has to
    // stop there instead of following the count.
    legacy.cookieCount = 4000000000u;
    cases.push_back({"an earlier layout with a count of four billion", encodeLegacyDatafile(legacy),
                     "FUN.TIN: the index is cut short: cookieCount 4000000000 calls for an index "
                     "up to byte 20000000083, the file has 100 bytes\n"
                     // Three entries lie in the file; the third is made of the filler bytes.
                     "FUN.TIN: cookie 3's body ends at byte 468643700, beyond the end of the file "
                     "(100 bytes)\n"
                     "FUN.TIN: cookie 1 lies inside its header or index\n"
                     "FUN.TIN: cookie 2 lies inside its header or index\n",
                     "layout 20 (earlier), 4000000000 cookies, 4 problems"});
  }
  {
    // What UNTIN refuses and what a trip through text changes, body by body.
    LegacyDatafile legacy;
    // The first body is the harmless one; the other six give one finding each. A '|' ends a line,
    // so "E||F|" has an empty line in the middle and "H||" one at the end. The last two findings
    // differ in kind: those bodies do turn into text, but come back changed.
    legacy.cookies = {"A|", std::string("B\x1a|"), "C\r\nD|", "E||F|", "", "%G|", "H||"};
    cases.push_back({"earlier-layout bodies that text cannot carry", encodeLegacyDatafile(legacy),
                     "FUN.TIN: cookie 2 holds a Ctrl-Z\n"
                     "FUN.TIN: cookie 3 holds a line end\n"
                     "FUN.TIN: cookie 4 holds an empty line\n"
                     "FUN.TIN: cookie 5 holds an empty line\n"
                     "FUN.TIN: cookie 6 holds a first line beginning with '%': it changes when "
                     "the datafile is turned back into text\n"
                     "FUN.TIN: cookie 7 holds an empty last line: it changes when the datafile "
                     "is turned back into text\n",
                     "layout 20 (earlier), 7 cookies, 6 problems"});
    legacy.cookies = {"A|", "B|"};
    // As in layout 21, an offset of 0 is told as an unfinished file, and both bodies then seem to
    // lie in the header.
    legacy.dataOffset = 0;
    cases.push_back({"an earlier layout never finished", encodeLegacyDatafile(legacy),
                     "FUN.TIN: dataOffset is 0: the file was never finished\n"
                     "FUN.TIN: cookie 1 lies inside its header or index\n"
                     "FUN.TIN: cookie 2 lies inside its header or index\n",
                     "layout 20 (earlier), 2 cookies, 3 problems"});
    // Points at the start of the index, yet nothing is reported: in this layout what counts is
    // where the bodies themselves lie. The shift below is added to their offsets, so the first
    // starts at 83 + 20 = 103, just behind index and gap (83 + 10 + 10).
    legacy.dataOffset = 83;
    legacy.gapBeforeData = 10;
    legacy.offsetShift = 20;  // 83 + 20: behind the 10 index bytes and the 10-byte gap
    cases.push_back({"an earlier dataOffset inside the index, every body behind it",
                     encodeLegacyDatafile(legacy), "", "layout 20 (earlier), 2 cookies, whole"});
  }
  for (const Case& c : cases) {
    // Replaces the datafile that bake left under this name; the cases keep their own copies of its
    // bytes, so the order of the cases does not matter.
    writeFileBytes(dir.file("FUN.TIN"), c.file);
    const ProgramRun run = tincookie({"check", "FUN.TIN"});
    EXPECT_EQ(run.err, c.err) << c.name;
    EXPECT_EQ(run.out, "FUN.TIN: " + c.summary + "\n") << c.name;
    EXPECT_EQ(run.exitCode, c.err.empty() ? 0 : 1) << c.name;
  }
}

}  // namespace
}  // namespace tin::testing
