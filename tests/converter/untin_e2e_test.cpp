// The real UNTIN in a temporary directory: console lines, exit codes and the
// files it leaves behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "formats/coding.h"
#include "support/current_datafile.h"
#include "support/legacy_datafile.h"
#include "support/test_files.h"

namespace tin {
namespace {

using testing::Bytes;
using testing::inDirectory;
using testing::LegacyDatafile;
using testing::ProgramOptions;
using testing::ProgramRun;
using testing::TempDir;

// The bytes E2 96 A0 are the UTF-8 form of U+25A0, a filled square. The program's own messages are
// expected to begin with it and a space. UsageLines is built from this string at start-up, so the
// definition has to stay above it: within one file, globals are initialized in the order they are
// written.
const std::string Square = "\xE2\x96\xA0 ";
const std::string UsageLines =
    Square + "Usage: UNTIN <Filename>\n\n  Converts a TIN file back into an ASCII dat file.\n";

// Shifts ASCII letters only: 'a' (97) becomes 'A' (65). Bytes of 0x80 and above, as in UTF-8
// names, pass through unchanged, and the result doesn't depend on the locale.
std::string upperCased(std::string text) {
  for (char& c : text) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
  return text;
}

// The directory as the host reports it to the program, upper-cased as shown.
std::string shownPath(const std::string& directory) {
  // canonical() resolves symbolic links and throws for a path that doesn't exist, so the directory
  // must still be there when an expected message is built. make_preferred() then turns the
  // separators into the host's own kind.
  return upperCased(std::filesystem::canonical(directory).make_preferred().string());
}

// The text file the converter writes for cookies whose texts end in '|' and
// hold no other separator pattern than single ones.
std::string textFile(const std::string& description, const std::vector<std::string>& cookies) {
  // The description line starts with '%', and an empty line parts it from the cookies. With no
  // cookies this is the whole file: "Old" gives "%Old\r\n\r\n".
  std::string text = "%" + description + "\r\n\r\n";
  for (const std::string& cookie : cookies) {
    std::string line;
    // Each '|' ends a line and is itself dropped, so "A|B|" becomes "A\r\nB\r\n". The empty line
    // after the loop closes the cookie.
    for (const char c : cookie) {
      if (c == '|') {
        text += line + "\r\n";
        line.clear();
      } else {
        line += c;
      }
    }
    // Text behind the last '|' gets a line end of its own, so "A|B" and "A|B|" yield the same
    // text. Where nothing is left over, no extra line is added, as that would read as a second
    // empty line.
    text += line.empty() ? "" : line + "\r\n";
    text += "\r\n";
  }
  return text;
}

// The standard content for most tests: cookies of two, one and three lines. Converted, it makes
// 117 bytes of text, and the test with a file size limit of 100 relies on that total staying above
// its limit.
LegacyDatafile sayings() {
  LegacyDatafile datafile;
  datafile.description = "Old sayings";
  datafile.cookies = {"A kettle watched|boils in its own time.|", "Short.|",
                      "Bread remembers|the hand|that kneaded it.|"};
  return datafile;
}

// Overwrites four bytes in place and neither grows the file nor checks its size: at + 4 must not
// pass the end.
void patchU32(Bytes& file, std::size_t at, std::uint32_t value) {
  encodeU32(file.data() + at, value);
}

class UntinRun : public ::testing::Test {
 protected:
  // An empty working directory means the fixture's own. Tests that make a directory for each case
  // pass it through inDirectory(), and other options can be set without naming a directory. The
  // options come by value, so filling in the default doesn't touch the caller's copy.
  ProgramRun untin(const std::vector<std::string>& arguments, ProgramOptions options = {}) {
    if (options.workingDirectory.empty()) options.workingDirectory = dir.path();
    return testing::runProgram(UNTIN_PATH, arguments, options);
  }
  // The base name is "OLD" even where a test passes "old", since messages show names in upper
  // case. Callers add the extension, ".TIN" or ".Dat", in the spelling the message uses.
  std::string shownBase(const std::string& directory) {
    return shownPath(directory) + testing::hostSeparator() + "OLD";
  }
  std::string shownBase() { return shownBase(dir.path()); }
  // Asks for the exact spelling OLD.Dat and gives an empty optional when there is no such file,
  // which is how tests check that nothing was written. Tests that start from an "old.dat" read it
  // by that name instead.
  std::optional<std::string> text() { return testing::readFileText(dir.file("OLD.Dat")); }

  // GoogleTest builds a new fixture object for each test, so every TEST_F starts with its own
  // directory.
  TempDir dir;
};

// Checks the banner's start and its second line but not what follows. Callers that want nothing
// after it also count line feeds: one for the first line, one for the "Written by" line and one
// for the empty line make 3.
void expectBanner(const ProgramRun& run) {
  // With position 0 as the limit, rfind() can match at the very start only, so this is a test for
  // a prefix.
  EXPECT_EQ(run.out.rfind("UNTIN 1.0 ", 0), 0u) << run.out;
  EXPECT_NE(run.out.find("\nWritten by the TinFill developers <tinfill@example.org>, last revised "
                         "2026-12-16.\n\n"),
            std::string::npos)
      << run.out;
}

// A missing argument and an empty one are treated alike: exit code 2, apart from the 1 of a failed
// conversion. OLD.TIN lies ready in the directory, so a conversion started by mistake would show
// up in the listing as a text file.
TEST_F(UntinRun, WithoutAnArgumentShowsUsage) {
  testing::writeLegacyDatafile(dir.file("OLD.TIN"), sayings());
  for (const auto& arguments : {std::vector<std::string>{}, std::vector<std::string>{""}}) {
    const ProgramRun run = untin(arguments);
    EXPECT_EQ(run.exitCode, 2);
    expectBanner(run);
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 3) << run.out;
    EXPECT_EQ(run.err, UsageLines);
    EXPECT_EQ(testing::listDirectory(dir.path()), std::vector<std::string>{"OLD.TIN"});
  }
}

TEST_F(UntinRun, ConvertsAnEarlierDatafile) {
  testing::writeLegacyDatafile(dir.file("OLD.TIN"), sayings());
  // Taken before the run, so the comparison at the end proves that converting leaves the
  // datafile's bytes as they were.
  const Bytes datafile = *testing::readFileBytes(dir.file("OLD.TIN"));
  const ProgramRun run = untin({"old"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  expectBanner(run);
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 3) << run.out;
  EXPECT_EQ(run.err, "");
  // Written out in full instead of built with textFile(), so this expectation doesn't depend on
  // the helper that later tests use.
  EXPECT_EQ(text(),
            "%Old sayings\r\n\r\nA kettle watched\r\nboils in its own time.\r\n\r\n"
            "Short.\r\n\r\nBread remembers\r\nthe hand\r\nthat kneaded it.\r\n\r\n");
  EXPECT_EQ(testing::readFileBytes(dir.file("OLD.TIN")), datafile);
  // An exact listing also rules out temporary files left behind. Expected names stand in byte
  // order, capitals before small letters.
  EXPECT_EQ(testing::listDirectory(dir.path()), (std::vector<std::string>{"OLD.Dat", "OLD.TIN"}));
}

// As the host's own tools take several names: each in turn, the banner once,
// a failure does not stop the next, and the exit code tells of any failure.
TEST_F(UntinRun, ConvertsEachOfSeveralNames) {
  testing::writeLegacyDatafile(dir.file("OLD.TIN"), sayings());
  LegacyDatafile second = sayings();
  // A description of its own makes the two texts differ, so output written under the wrong name
  // would be noticed.
  second.description = "Second";
  testing::writeLegacyDatafile(dir.file("TWO.TIN"), second);
  // The failing name stands in the middle: TWO.Dat can exist only if the run went on after the
  // failure. The last name also shows that an extension may be given, and in small letters.
  const ProgramRun run = untin({"old", "missing", "two.tin"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 3) << run.out;
  EXPECT_EQ(run.err, Square + "Couldn't open " + shownPath(dir.path()) + testing::hostSeparator() +
                         "MISSING.TIN\n");
  EXPECT_EQ(text(), textFile("Old sayings", sayings().cookies));
  EXPECT_EQ(testing::readFileText(dir.file("TWO.Dat")), textFile("Second", second.cookies));
  // With both datafiles present the exit code is 0, so the 1 above came from the missing name
  // alone.
  EXPECT_EQ(untin({"old", "two"}).exitCode, 0);
}

TEST_F(UntinRun, EveryVersionButTwentyOneIsTheEarlierLayout) {
  // The ends of the byte's range, 0 and 255, the value 1, and both neighbours of 21. A comparison
  // such as "below 21" in place of "not 21" would fail at 22.
  for (const std::uint8_t version : {0, 1, 20, 22, 255}) {
    LegacyDatafile datafile = sayings();
    datafile.version = version;
    testing::writeLegacyDatafile(dir.file("OLD.TIN"), datafile);
    const ProgramRun run = untin({"old"});
    // A std::uint8_t would be streamed as a character; int{version} prints the number.
    EXPECT_EQ(run.exitCode, 0) << int{version} << run.err;
    EXPECT_EQ(text(), textFile("Old sayings", datafile.cookies)) << int{version};
  }
}

TEST_F(UntinRun, RefusesTheCurrentLayoutAndLeavesTheTextFileAlone) {
  LegacyDatafile datafile = sayings();
  datafile.version = 21;
  testing::writeLegacyDatafile(dir.file("OLD.TIN"), datafile);
  testing::writeFileText(dir.file("OLD.Dat"), "mine");
  const ProgramRun run = untin({"old"});
  EXPECT_EQ(run.exitCode, 1);
  // Named, as every other line names its file: among many names, which one.
  EXPECT_EQ(run.err, Square + shownBase() + ".TIN is already a version 21 tin file.\n");
  EXPECT_EQ(text(), "mine");
}

TEST_F(UntinRun, CannotOpenTheDatafile) {
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas below capture nothing.
    void (*prepare)(const TempDir&);
  };
  const Case cases[] = {
      {"missing", [](const TempDir&) {}},
      {"a directory", [](const TempDir& d) { testing::makeDirectory(d.file("OLD.TIN")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir caseDir;
    c.prepare(caseDir);
    // Listed after prepare() has run, so that "before" contains the directory made in the
    // datafile's place.
    const auto before = testing::listDirectory(caseDir.path());
    const ProgramRun run = untin({"old"}, inDirectory(caseDir.path()));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, Square + "Couldn't open " + shownBase(caseDir.path()) + ".TIN\n");
    EXPECT_EQ(testing::listDirectory(caseDir.path()), before);
  }
}

// Write access is asked for first, as always, and read access alone where it
// is refused: protecting the only copy must not make it unconvertible.
TEST_F(UntinRun, ConvertsADatafileItMayOnlyRead) {
  testing::writeLegacyDatafile(dir.file("OLD.TIN"), sayings());
  testing::makeReadOnly(dir.file("OLD.TIN"));
  const Bytes datafile = *testing::readFileBytes(dir.file("OLD.TIN"));
  ProgramRun run = untin({"old"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(text(), textFile("Old sayings", sayings().cookies));
  EXPECT_EQ(testing::readFileBytes(dir.file("OLD.TIN")), datafile);
}

// As another user (where the tests run as root): root's datafile, readable by all.
TEST_F(UntinRun, ConvertsADatafileOfAnotherOwnerThatItMayOnlyRead) {
  TIN_SKIP_WITHOUT(PosixPermissions);
  TempDir place;  // under the system's temporary directory, which that user reaches
  // The other user has to create OLD.Dat here, which needs write permission on the directory and
  // not just on a file.
  std::filesystem::permissions(place.path(), std::filesystem::perms::all);
  testing::writeLegacyDatafile(place.file("OLD.TIN"), sayings());
  // Mode 0644: the owner may write, everyone else may only read. An open for writing by the other
  // user is therefore refused.
  std::filesystem::permissions(place.file("OLD.TIN"), std::filesystem::perms::owner_read |
                                                          std::filesystem::perms::owner_write |
                                                          std::filesystem::perms::group_read |
                                                          std::filesystem::perms::others_read);
  ProgramOptions options = inDirectory(place.path());
  options.unprivileged = true;
  const ProgramRun run = untin({"old"}, options);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(testing::readFileText(place.file("OLD.Dat")),
            textFile("Old sayings", sayings().cookies));
}

// Windows' own refusal: another process holds the datafile with deny-all
// sharing. The open is retried like any refusal and then given up.
TEST_F(UntinRun, ADatafileLockedByAnotherProcessIsNotOpened) {
  TIN_SKIP_WITHOUT(SharingModes);
  testing::writeLegacyDatafile(dir.file("OLD.TIN"), sayings());
  // The lock lasts as long as this object, so it has to outlive the run. It is taken after the
  // datafile is written, since deny-all sharing would shut out the test's own write as well.
  const testing::DenyAllLock lock(dir.file("OLD.TIN"));
  const ProgramRun run = untin({"old"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, Square + "Couldn't open " + shownBase() + ".TIN\n");
  EXPECT_EQ(testing::listDirectory(dir.path()), std::vector<std::string>{"OLD.TIN"});
}

// Deny none: the converter reads a datafile that another process is reading.
TEST_F(UntinRun, ConvertsBesideAnotherReader) {
  TIN_SKIP_WITHOUT(SharingModes);
  testing::writeLegacyDatafile(dir.file("OLD.TIN"), sayings());
  // Stays open until the end of the test, so the datafile is in use for the whole run.
  std::ifstream reader(dir.file("OLD.TIN"), std::ios::binary);
  ASSERT_TRUE(reader);
  const ProgramRun run = untin({"old"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(text(), textFile("Old sayings", sayings().cookies));
}

// The most common reader shares reading only: the converter, which asks for
// writing first, falls back to reading as it does for a read-only file.
TEST_F(UntinRun, ConvertsADatafileAnotherProgramReadsSharingOnlyReading) {
  TIN_SKIP_WITHOUT(SharingModes);
  testing::writeLegacyDatafile(dir.file("OLD.TIN"), sayings());
  const testing::ReadSharingHold hold(dir.file("OLD.TIN"));
  const ProgramRun run = untin({"old"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(text(), textFile("Old sayings", sayings().cookies));
}

// A text file another program holds open stays as it was, the line says why,
// and no file is left behind (no temporary, no backup of the host's making).
TEST_F(UntinRun, ATextFileInUseByAnotherProgramIsLeftAsItWas) {
  TIN_SKIP_WITHOUT(SharingModes);
  testing::writeLegacyDatafile(dir.file("OLD.TIN"), sayings());
  for (const std::string& earlier : {std::string("mine"), textFile("Old", sayings().cookies)}) {
    testing::writeFileText(dir.file("OLD.Dat"), earlier);
    ProgramRun run;
    {
      const testing::ReadSharingHold hold(dir.file("OLD.Dat"));
      run = untin({"old"});
    }
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, Square + "Couldn't write " + shownBase() +
                           ".Dat.. It is in use by another program\n");
    EXPECT_EQ(text(), earlier);
    EXPECT_EQ(testing::listDirectory(dir.path()), (std::vector<std::string>{"OLD.Dat", "OLD.TIN"}));
  }
}

// Taken for an empty collection, such a file would replace the text file with nothing.
TEST_F(UntinRun, AFileShorterThanAHeaderIsNoDatafile) {
  testing::writeFileText(dir.file("old.dat"), "%Hand-made\r\n\r\nOnly copy\r\n\r\n");
  // Sizes 0, 30, 33 and 82, the last being one byte less than the 83 that the message asks for.
  // Content doesn't matter: zeros and letters are refused with the same message.
  for (const Bytes& file : {Bytes{}, Bytes(30, 'x'), Bytes(33, 0), Bytes(82, 0)}) {
    testing::writeFileBytes(dir.file("OLD.TIN"), file);
    const ProgramRun run = untin({"old"});
    EXPECT_EQ(run.exitCode, 1) << file.size();
    EXPECT_EQ(run.err, Square + shownBase() + ".TIN is cut short: its header needs 83 bytes, " +
                           "the file has " + std::to_string(file.size()) + "\n");
    EXPECT_EQ(testing::readFileText(dir.file("old.dat")), "%Hand-made\r\n\r\nOnly copy\r\n\r\n");
    EXPECT_EQ(testing::listDirectory(dir.path()), (std::vector<std::string>{"OLD.TIN", "old.dat"}));
  }
}

TEST_F(UntinRun, CookieCountZeroWritesOnlyTheDescription) {
  LegacyDatafile datafile = sayings();
  // Set to 0 while the datafile still lists three cookies. The expected text holds none of them,
  // so the count in the header decides and not what else the file contains.
  datafile.cookieCount = 0;
  testing::writeLegacyDatafile(dir.file("OLD.TIN"), datafile);
  const ProgramRun run = untin({"old"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(text(), "%Old sayings\r\n\r\n");
}

TEST_F(UntinRun, WritesEveryCookieShape) {
  LegacyDatafile datafile;
  datafile.gapBeforeData = 7;  // whatever lies between index and data area is never read
  // "A|B|" and "A|B" must give the same text, as the closing separator adds no line. The last two
  // bodies are both 255 bytes long, one without and one with a separator at its end.
  datafile.cookies = {"A|B|", "A|B", "A", std::string(255, 'z'), std::string(254, 'y') + "|"};
  testing::writeLegacyDatafile(dir.file("OLD.TIN"), datafile);
  const ProgramRun run = untin({"old"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // No description was set, yet the '%' line and the empty line after it are written all the same.
  EXPECT_EQ(text(),
            "%\r\n\r\n"
            "A\r\nB\r\n\r\n"
            "A\r\nB\r\n\r\n"
            "A\r\n\r\n" +
                std::string(255, 'z') + "\r\n\r\n" + std::string(254, 'y') + "\r\n\r\n");
}

// A body whose text would not come back: nothing is written, the earlier text
// file stays, and the message points at what can show the rest.
TEST_F(UntinRun, RefusesADatafileWhoseTextWouldNotComeBack) {
  struct Case {
    const char* what;
    std::vector<std::string> cookies;
    // Optional because 0 is a value under test: an empty optional leaves the offset to the
    // encoder, while 0 is really written.
    std::optional<std::uint32_t> dataOffset;
    std::string damage;
  };
  // Cookies are numbered from 1 in the messages. Where a sound cookie comes first, the damage is
  // reported for cookie 2, so the number must name the cookie concerned and not just the first
  // one.
  const Case cases[] = {
      {"Ctrl-Z", {"A|", "B\x1a|", "C|"}, {}, "cookie 2 holds a Ctrl-Z"},
      {"CR", {"A\rB|"}, {}, "cookie 1 holds a line end"},
      {"LF", {"A|", "B\nC|"}, {}, "cookie 2 holds a line end"},
      {"two separators in a row", {"A||B|"}, {}, "cookie 1 holds an empty line"},
      {"a leading separator", {"|A|"}, {}, "cookie 1 holds an empty line"},
      {"only a separator", {"A|", "|"}, {}, "cookie 2 holds an empty line"},
      {"no text", {"A|", ""}, {}, "cookie 2 holds an empty line"},
      {"dataOffset 0, the unfinished mark",
       {"A|", "B|"},
       0,
       "cookie 1 lies inside its header or index"},
      {"a dataOffset inside the header",
       {"A|", "B|"},
       40,
       "cookie 1 lies inside its header or index"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new directory for each case, so a file left by one case can't spoil the listing of the
    // next.
    TempDir caseDir;
    LegacyDatafile datafile;
    datafile.cookies = c.cookies;
    datafile.dataOffset = c.dataOffset;
    testing::writeLegacyDatafile(caseDir.file("OLD.TIN"), datafile);
    testing::writeFileText(caseDir.file("OLD.Dat"), "mine");
    const ProgramRun run = untin({"old"}, inDirectory(caseDir.path()));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, Square + shownBase(caseDir.path()) + ".TIN is damaged: " + c.damage +
                           "; 'tincookie text' shows what can be read\n");
    EXPECT_EQ(testing::readFileText(caseDir.file("OLD.Dat")), "mine");
    EXPECT_EQ(testing::listDirectory(caseDir.path()),
              (std::vector<std::string>{"OLD.Dat", "OLD.TIN"}));
  }
}

// A description that text cannot carry: a Ctrl-Z would end the text there,
// losing every cookie, and a CR or LF would make its tail a cookie.
TEST_F(UntinRun, RefusesADescriptionThatTextCannotCarry) {
  const std::pair<std::string, std::string> cases[] = {
      {"ab\x1a"
       "cd",
       "its description holds a Ctrl-Z"},
      {"ab\rcd", "its description holds a line end"},
      {"ab\ncd", "its description holds a line end"},
  };
  for (const auto& [description, damage] : cases) {
    SCOPED_TRACE(damage);
    TempDir caseDir;
    LegacyDatafile datafile = sayings();
    datafile.description = description;
    testing::writeLegacyDatafile(caseDir.file("OLD.TIN"), datafile);
    testing::writeFileText(caseDir.file("OLD.Dat"), "mine");
    const ProgramRun run = untin({"old"}, inDirectory(caseDir.path()));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, Square + shownBase(caseDir.path()) + ".TIN is damaged: " + damage +
                           "; 'tincookie text' shows what can be read\n");
    EXPECT_EQ(testing::readFileText(caseDir.file("OLD.Dat")), "mine");
    EXPECT_EQ(testing::listDirectory(caseDir.path()),
              (std::vector<std::string>{"OLD.Dat", "OLD.TIN"}));
  }
}

// The issue's own file: one byte of the bundled sample's data area made into
// a Ctrl-Z. Converted and baked, it would replace 8 cookies by 2.
TEST_F(UntinRun, RefusesTheBundledSampleWithAByteTurnedIntoCtrlZ) {
  Bytes datafile = *testing::readFileBytes(std::string(EXAMPLES_DIR) + "/OLD.TIN");
  // The next step writes to index 200, so a smaller sample must stop the test here.
  ASSERT_GT(datafile.size(), 200u);
  datafile[200] = 0x40;  // 0x40 ^ 0x5A = 0x1A
  testing::writeFileBytes(dir.file("OLD.TIN"), datafile);
  const ProgramRun run = untin({"old"});
  EXPECT_EQ(run.exitCode, 1);
  // The cookie's number depends on the sample's content, so only the text on both sides of it is
  // compared.
  EXPECT_NE(run.err.find("is damaged: cookie "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(" holds a Ctrl-Z"), std::string::npos) << run.err;
  EXPECT_FALSE(text());
}

// An earlier dataOffset inside the index harms nothing while every body lies behind it.
TEST_F(UntinRun, ConvertsADatafileWhoseDataOffsetLiesInsideItsIndex) {
  LegacyDatafile datafile = sayings();
  // 83 is the end of the header, where the index begins. Three entries of 5 bytes end at 98, so
  // adding 15 to each offset makes up for the lower start: the first body is still found at 83 +
  // 15 = 98.
  datafile.dataOffset = 83;
  datafile.offsetShift = 15;  // the three 5-byte entries
  testing::writeLegacyDatafile(dir.file("OLD.TIN"), datafile);
  const ProgramRun run = untin({"old"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(text(), textFile("Old sayings", sayings().cookies));
}

TEST_F(UntinRun, AStoredDescriptionLengthAboveFortyWritesForty) {
  LegacyDatafile datafile = sayings();
  // Exactly 40 characters: 10 digits, 26 small letters and 4 capitals. The length byte of 200
  // claims far more, and the text must stop after the last 'D' and not run on into the bytes
  // behind it.
  datafile.description = "0123456789abcdefghijklmnopqrstuvwxyzABCD";
  datafile.descriptionLengthByte = 200;
  datafile.cookies.clear();
  testing::writeLegacyDatafile(dir.file("OLD.TIN"), datafile);
  const ProgramRun run = untin({"old"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(text(), "%0123456789abcdefghijklmnopqrstuvwxyzABCD\r\n\r\n");
}

TEST_F(UntinRun, ReplacesAnExistingTextFileUnderItsOwnName) {
  testing::writeLegacyDatafile(dir.file("OLD.TIN"), sayings());
  for (const char* existing : {"OLD.Dat", "old.dat"}) {
    TempDir caseDir;
    testing::writeLegacyDatafile(caseDir.file("OLD.TIN"), sayings());
    // Far longer than the 117 bytes of new text, so a file overwritten without being shortened
    // would keep a tail of 'q' and fail the comparison.
    testing::writeFileText(caseDir.file(existing), std::string(5000, 'q'));
    const ProgramRun run = untin({"old"}, inDirectory(caseDir.path()));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(testing::readFileText(caseDir.file(existing)),
              textFile("Old sayings", sayings().cookies));
    // Three files: the datafile, the text file under the name it already had, and the earlier text
    // kept as a backup because it differed. A second text file in another spelling would make four
    // where names are case-sensitive.
    EXPECT_EQ(testing::listDirectory(caseDir.path()).size(), 3u) << existing;
  }
}

// Convert, edit, convert again: the edits stay, as OLD.BAK (an earlier one
// replaced, one found ignoring case used). No .BAK for a text file that the
// new text equals, nor where there was none.
TEST_F(UntinRun, KeepsAnEarlierTextFileThatDiffersAsTheBak) {
  testing::writeLegacyDatafile(dir.file("OLD.TIN"), sayings());
  const std::string converted = textFile("Old sayings", sayings().cookies);
  ProgramRun run = untin({"old"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 3) << run.out;
  EXPECT_EQ(testing::listDirectory(dir.path()), (std::vector<std::string>{"OLD.Dat", "OLD.TIN"}));

  run = untin({"old"});  // the same text again: nothing to keep
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 3) << run.out;
  EXPECT_EQ(testing::listDirectory(dir.path()), (std::vector<std::string>{"OLD.Dat", "OLD.TIN"}));

  testing::writeFileText(dir.file("old.bak"), "an even older one");
  const std::string edited = converted + "My own cookie\r\n\r\n";
  testing::writeFileText(dir.file("OLD.Dat"), edited);
  struct stat before {};
  ASSERT_EQ(stat(dir.file("OLD.Dat").c_str(), &before), 0);
  run = untin({"old"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // The earlier backup is never discarded: it keeps its bytes under a numbered name.
  EXPECT_NE(run.out.find("\n" + Square + "Kept the earlier " + shownBase() +
                         ".Dat as OLD.BAK; the OLD.BAK before it is now old.bak.1\n"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(text(), converted);
  EXPECT_EQ(testing::readFileText(dir.file("old.bak")), edited);
  EXPECT_EQ(testing::readFileText(dir.file("old.bak.1")), "an even older one");
  // The file itself, not a copy of it.
  struct stat kept {};
  ASSERT_EQ(stat(dir.file("old.bak").c_str(), &kept), 0);
  EXPECT_EQ(kept.st_ino, before.st_ino);
  EXPECT_EQ(testing::listDirectory(dir.path()),
            (std::vector<std::string>{"OLD.Dat", "OLD.TIN", "old.bak", "old.bak.1"}));
}

// The trial: a hand-made text file kept as OLD.BAK, then edited again
// and again; every earlier backup keeps its bytes under the next free number.
// A backup that holds the very text being kept is replaced without a number.
TEST_F(UntinRun, NoBackupIsEverDiscarded) {
  testing::writeLegacyDatafile(dir.file("OLD.TIN"), sayings());
  const std::string converted = textFile("Old sayings", sayings().cookies);
  const std::string handMade = "%Mine\r\n\r\nirreplaceable cookie\r\n\r\n";
  testing::writeFileText(dir.file("OLD.Dat"), handMade);
  const std::string kept = Square + "Kept the earlier " + shownBase() + ".Dat as OLD.BAK";
  ProgramRun run = untin({"old"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("\n" + kept + "\n"), std::string::npos) << run.out;

  const std::vector<std::string> edits = {converted + "One more\r\n\r\n",
                                          converted + "Two more\r\n\r\n"};
  for (std::size_t number = 1; number <= edits.size(); ++number) {
    testing::writeFileText(dir.file("OLD.Dat"), edits[number - 1]);
    run = untin({"old"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("\n" + kept + "; the OLD.BAK before it is now OLD.BAK." +
                           std::to_string(number) + "\n"),
              std::string::npos)
        << run.out;
  }
  EXPECT_EQ(testing::readFileText(dir.file("OLD.BAK.1")), handMade);
  EXPECT_EQ(testing::readFileText(dir.file("OLD.BAK.2")), edits[0]);
  EXPECT_EQ(testing::readFileText(dir.file("OLD.BAK")), edits[1]);

  // The backup already holds the text being kept: nothing is lost by replacing it.
  testing::writeFileText(dir.file("OLD.Dat"), edits[1]);
  run = untin({"old"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("\n" + kept + "\n"), std::string::npos) << run.out;
  EXPECT_EQ(testing::listDirectory(dir.path()),
            (std::vector<std::string>{"OLD.BAK", "OLD.BAK.1", "OLD.BAK.2", "OLD.Dat", "OLD.TIN"}));
  EXPECT_EQ(text(), converted);
}

// A read-only .BAK is one the tools will not write, empty or erase; a
// directory under its name is no file. Either way: one line, nothing changed.
TEST_F(UntinRun, ABackupThatMayNotBeReplacedStopsTheConversion) {
  struct Case {
    const char* what;
    void (*prepare)(const std::string& path);
    std::string reason;
  };
  const Case cases[] = {
      {"read-only",
       [](const std::string& path) {
         testing::writeFileText(path, "first backup");
         testing::makeReadOnly(path);
       },
       "is read-only"},
      {"a directory", [](const std::string& path) { testing::makeDirectory(path); },
       "is not a file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir caseDir;
    testing::writeLegacyDatafile(caseDir.file("OLD.TIN"), sayings());
    testing::writeFileText(caseDir.file("OLD.Dat"), "edited");
    c.prepare(caseDir.file("OLD.BAK"));
    const ProgramRun run = untin({"old"}, inDirectory(caseDir.path()));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, Square + "Couldn't keep the earlier " + shownBase(caseDir.path()) +
                           ".Dat: OLD.BAK " + c.reason + "\n");
    EXPECT_EQ(testing::readFileText(caseDir.file("OLD.Dat")), "edited");
    if (!testing::isDirectory(caseDir.file("OLD.BAK"))) {
      EXPECT_EQ(testing::readFileText(caseDir.file("OLD.BAK")), "first backup");
    }
    EXPECT_EQ(testing::listDirectory(caseDir.path()),
              (std::vector<std::string>{"OLD.BAK", "OLD.Dat", "OLD.TIN"}));
  }
}

// The .BAK goes beside the file it keeps, the target of the user's own link:
// there its second name is a link in the same directory, on the same file
// system, wherever the link leads.
TEST_F(UntinRun, TheBackupIsMadeBesideTheFileALinkLeadsTo) {
  TIN_SKIP_WITHOUT(PosixPermissions);
  std::vector<std::string> places = {"elsewhere"};
  struct stat here {};
  struct stat shared {};
  // Another file system where the machine has one at hand.
  if (stat(dir.path().c_str(), &here) == 0 && stat("/dev/shm", &shared) == 0 &&
      here.st_dev != shared.st_dev) {
    places.push_back("/dev/shm");
  }
  for (const std::string& place : places) {
    SCOPED_TRACE(place);
    TempDir caseDir;
    TempDir other;
    const std::string targetDirectory =
        place == "elsewhere" ? other.path() : place + "/tin-untin-" + std::to_string(getpid());
    std::filesystem::create_directories(targetDirectory);
    const std::string target = targetDirectory + "/old.txt";
    testing::writeFileText(target, "hand-made");
    std::filesystem::create_symlink(target, caseDir.file("OLD.Dat"));
    testing::writeLegacyDatafile(caseDir.file("OLD.TIN"), sayings());
    const ProgramRun run = untin({"old"}, inDirectory(caseDir.path()));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find(Square + "Kept the earlier " + shownBase(caseDir.path()) + ".Dat as " +
                           std::filesystem::canonical(targetDirectory).string() + "/OLD.BAK\n"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(testing::readFileText(targetDirectory + "/OLD.BAK"), "hand-made");
    EXPECT_EQ(testing::readFileText(target), textFile("Old sayings", sayings().cookies));
    EXPECT_EQ(testing::listDirectory(caseDir.path()),
              (std::vector<std::string>{"OLD.Dat", "OLD.TIN"}));
    if (place != "elsewhere") std::filesystem::remove_all(targetDirectory);
  }
}

// An earlier text file that may be written but not read cannot be compared:
// it is no other file that the commit would refuse, so it must not be replaced
// unkept.
TEST_F(UntinRun, AnEarlierTextFileThatCannotBeReadIsNotReplacedUnkept) {
  TIN_SKIP_WITHOUT(PosixPermissions);
  TempDir place;  // under the system's temporary directory, which that user reaches
  std::filesystem::permissions(place.path(), std::filesystem::perms::all);
  testing::writeLegacyDatafile(place.file("OLD.TIN"), sayings());
  testing::writeFileText(place.file("OLD.Dat"), "unreadable, mine");
  std::filesystem::permissions(place.file("OLD.TIN"), std::filesystem::perms::owner_read |
                                                          std::filesystem::perms::owner_write |
                                                          std::filesystem::perms::group_read |
                                                          std::filesystem::perms::others_read);
  // Mode 0200 grants read permission to nobody, so the program can't compare the earlier text with
  // the new one.
  std::filesystem::permissions(place.file("OLD.Dat"), std::filesystem::perms::owner_write);
  ProgramOptions options = inDirectory(place.path());
  options.unprivileged = true;
  const ProgramRun run = untin({"old"}, options);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, Square + "Couldn't keep the earlier " + shownBase(place.path()) + ".Dat\n");
  // Without this, the test itself couldn't read the file back when it runs as an ordinary user. It
  // has to come after the run, or the program could read the file too.
  std::filesystem::permissions(place.file("OLD.Dat"), std::filesystem::perms::owner_read,
                               std::filesystem::perm_options::add);
  EXPECT_EQ(testing::readFileText(place.file("OLD.Dat")), "unreadable, mine");
  EXPECT_EQ(testing::listDirectory(place.path()), (std::vector<std::string>{"OLD.Dat", "OLD.TIN"}));
}

TEST_F(UntinRun, AReadOnlyTextFileIsNotReplaced) {
  testing::writeLegacyDatafile(dir.file("OLD.TIN"), sayings());
  testing::writeFileText(dir.file("OLD.Dat"), "keep me");
  // The text file is protected here, not the datafile: reading succeeds and the run fails at the
  // output, with "Couldn't create" in place of "Couldn't open".
  testing::makeReadOnly(dir.file("OLD.Dat"));
  const ProgramRun run = untin({"old"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, Square + "Couldn't create " + shownBase() + ".Dat\n");
  EXPECT_EQ(text(), "keep me");
}

TEST_F(UntinRun, ConvertsTwentyThousandCookies) {
  LegacyDatafile datafile;
  datafile.description = "Numbers";
  for (int i = 0; i < 20000; ++i) {
    datafile.cookies.push_back("Cookie " + std::to_string(i) + "|" + std::string(i % 200, 'n') +
                               "|");
  }
  testing::writeLegacyDatafile(dir.file("OLD.TIN"), datafile);
  const ProgramRun run = untin({"old"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // EXPECT_EQ would print both texts on a mismatch, about two megabytes each. Comparing inside
  // EXPECT_TRUE keeps a failure readable.
  EXPECT_TRUE(text() == textFile("Numbers", datafile.cookies));
}

// A damaged datafile is a failure like any other: an earlier text file stays.
TEST_F(UntinRun, AFileCutShortReplacesNothing) {
  LegacyDatafile whole;
  whole.cookies = {"one|", "two|", "three|", "four|"};
  struct Case {
    const char* what;
    std::size_t cutAt;
    std::vector<std::string> written;
    // How many cookies can be read in full before the cut, which is the first number in the
    // message. The second stays 4, since the header's count is untouched.
    int wholeCookies;
  };
  // Body positions count from 0, so 2 is the third body. With an 83-byte header, four 5-byte
  // entries and no gap, the bodies start at 103 and the third at 111; a cut at 113 leaves "th".
  // The index case cuts at 83 + 5 + 2 = 90, two bytes into the second entry.
  const Case cases[] = {
      {"inside the third body", legacyBodyPosition(whole, 2) + 2, {"one|", "two|", "th"}, 2},
      {"behind the second body", legacyBodyPosition(whole, 2), {"one|", "two|"}, 2},
      {"inside the index", HeaderSize + LegacyIndexEntrySize + 2, {}, 0},
      {"behind the header", HeaderSize, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LegacyDatafile cut = whole;
    cut.cutAt = c.cutAt;
    testing::writeLegacyDatafile(dir.file("OLD.TIN"), cut);
    // Written anew in each round, as all cases share the fixture's directory.
    testing::writeFileText(dir.file("OLD.Dat"), "earlier");
    const ProgramRun run = untin({"old"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, Square + shownBase() + ".TIN is cut short: " +
                           std::to_string(c.wholeCookies) + " of 4 cookies read\n");
    EXPECT_EQ(text(), "earlier");
    EXPECT_EQ(testing::listDirectory(dir.path()), (std::vector<std::string>{"OLD.Dat", "OLD.TIN"}));
  }
}

TEST_F(UntinRun, ACountOfBillionsInASmallFileEndsAtOnce) {
  LegacyDatafile datafile;
  // Fits in 32 unsigned bits but not in a signed 32-bit number. At 5 bytes an entry the index
  // alone would take 20 billion bytes, so looping over the count or reserving memory for it would
  // be noticed.
  datafile.cookieCount = 4000000000u;
  testing::writeLegacyDatafile(dir.file("OLD.TIN"), datafile);
  // The lambda is called on the spot and sets just the time limit. The working directory stays
  // empty, so untin() fills in the fixture's.
  const ProgramRun run = untin({"old"}, [] {
    ProgramOptions options;
    options.timeoutSeconds = 20;
    return options;
  }());
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, Square + shownBase() + ".TIN is cut short: 0 of 4000000000 cookies read\n");
  EXPECT_EQ(text(), std::nullopt);
}

TEST_F(UntinRun, ABodyBeyondFourGigabytesIsCutShortNotAReadFailure) {
  LegacyDatafile datafile;
  datafile.cookies = {"one|", "two|"};
  // Encoded in memory first, because the second entry's offset has to be changed before the file
  // reaches the disk. The first entry stays intact, hence "1 of 2 cookies read".
  Bytes file = testing::encodeLegacyDatafile(datafile);
  // dataOffset + offset passes 2^32: wrapped to 32 bits it would point into the index.
  patchU32(file, HeaderSize + LegacyIndexEntrySize, 0xFFFFFFF0u);
  testing::writeFileBytes(dir.file("OLD.TIN"), file);
  const ProgramRun run = untin({"old"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, Square + shownBase() + ".TIN is cut short: 1 of 2 cookies read\n");
  EXPECT_EQ(text(), std::nullopt);
}

TEST_F(UntinRun, ADiskFullWriteKeepsTheEarlierTextFile) {
  TIN_SKIP_WITHOUT(FileSizeLimit);
  LegacyDatafile small = sayings();
  LegacyDatafile large;
  // Each cookie becomes 104 bytes of text: 100 letters, a line end and an empty line. 2000 of them
  // and the 5-byte description line make 208005 bytes, so the limit of 100000 is met about
  // halfway.
  for (int i = 0; i < 2000; ++i) large.cookies.push_back(std::string(100, 'w') + "|");
  struct Case {
    const char* what;
    // A reference saves copying 2000 cookies; small and large are declared before the table and
    // live until the test ends.
    const LegacyDatafile& datafile;
    std::uint64_t limit;
  };
  const Case cases[] = {
      // 117 bytes in all; the limits leave room for valgrind's own files.
      {"the last write comes up short", small, 100},
      {"a write in mid-run", large, 100000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir caseDir;
    testing::writeLegacyDatafile(caseDir.file("OLD.TIN"), c.datafile);
    testing::writeFileText(caseDir.file("old.dat"), "%Hand-made\r\n\r\n");
    // The limit is set in the options of the run alone. The datafile and the earlier text file are
    // written by the test beforehand and don't fall under it.
    const ProgramRun run = untin({"old"}, [&] {
      ProgramOptions options = inDirectory(caseDir.path());
      options.fileSizeLimit = c.limit;
      return options;
    }());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err,
              Square + "Couldn't write " + shownBase(caseDir.path()) + ".Dat.. Disk full?\n");
    EXPECT_EQ(testing::readFileText(caseDir.file("old.dat")), "%Hand-made\r\n\r\n");
    // What was written up to the limit must be gone: neither a partial text file nor a backup may
    // remain beside the two files.
    EXPECT_EQ(testing::listDirectory(caseDir.path()),
              (std::vector<std::string>{"OLD.TIN", "old.dat"}));
  }
}

TEST_F(UntinRun, EverySpellingOfTheNameConvertsTheSameFile) {
  const std::string work = dir.file("t1");
  // "sub" is there for the spelling "sub/../old": on POSIX hosts the path doesn't resolve unless
  // the directory exists.
  std::filesystem::create_directories(work + "/sub");
  testing::writeLegacyDatafile(work + "/OLD.TIN", sayings());
  const std::string absolute = std::filesystem::canonical(work).string() + "/old";
  // The list holds C strings, and absolute.c_str() stays valid because the string outlives the
  // loop. "./old.xyz" shows that a foreign extension is replaced, not refused.
  for (const std::string argument :
       {"old", "OLD.TIN", "./old.xyz", "sub/../old", absolute.c_str()}) {
    // Each spelling has to produce the file itself; otherwise the text of the round before would
    // satisfy the check. In the first round there is nothing to remove, which remove() reports by
    // its result and not as an error.
    std::filesystem::remove(work + "/OLD.Dat");
    const ProgramRun run = untin({argument}, inDirectory(work));
    EXPECT_EQ(run.exitCode, 0) << argument << run.err;
    EXPECT_EQ(testing::readFileText(work + "/OLD.Dat"), textFile("Old sayings", sayings().cookies))
        << argument;
  }
}

TEST_F(UntinRun, ADottedDirectoryDoesNotCutTheBaseName) {
  const std::string dotted = dir.file("my.dir");
  std::filesystem::create_directories(dotted);
  testing::writeLegacyDatafile(dotted + "/OLD.TIN", sayings());
  // Cutting the full path at its first dot would turn "my.dir/OLD" into "my" and convert this file
  // instead. The listing at the end shows that no text file appeared beside it.
  LegacyDatafile decoy;
  decoy.cookies = {"decoy|"};
  testing::writeLegacyDatafile(dir.file("my.TIN"), decoy);
  const ProgramRun run = untin({"old"}, inDirectory(dotted));
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(testing::readFileText(dotted + "/OLD.Dat"), textFile("Old sayings", sayings().cookies));
  EXPECT_EQ(testing::listDirectory(dir.path()), (std::vector<std::string>{"my.TIN", "my.dir"}));
}

TEST_F(UntinRun, WorksInADirectoryBesideACaseVariantOfIt) {
  TIN_SKIP_WITHOUT(CaseSensitiveNames);
  // Two directories that differ in case alone can't exist side by side where names ignore case,
  // hence the skip above. A directory looked up by its upper-cased name could match either one, so
  // the text must appear in "work" and "Work" must stay empty.
  std::filesystem::create_directories(dir.file("x/work"));
  std::filesystem::create_directories(dir.file("x/Work"));
  testing::writeLegacyDatafile(dir.file("x/work/OLD.TIN"), sayings());
  const ProgramRun run = untin({"old"}, inDirectory(dir.file("x/work")));
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(testing::readFileText(dir.file("x/work/OLD.Dat")),
            textFile("Old sayings", sayings().cookies));
  EXPECT_TRUE(testing::listDirectory(dir.file("x/Work")).empty());
}

// A FIFO (anyone may put one in a shared directory) or a device in the
// datafile's place is refused at once, rather than waited on for ever.
TEST(UntinStreams, AFifoOrADeviceIsNoDatafile) {
  TIN_SKIP_WITHOUT(Fifo);
  struct Case {
    const char* what;
    std::function<void(const std::string&)> make;
  };
  const Case cases[] = {
      {"a FIFO", [](const std::string& path) { testing::makeFifo(path); }},
      {"a device",
       [](const std::string& path) { std::filesystem::create_symlink("/dev/zero", path); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    c.make(dir.file("OLD.TIN"));
    testing::writeFileText(dir.file("old.dat"), "earlier");
    ProgramOptions options = inDirectory(dir.path());
    options.timeoutSeconds = 20;  // a wait for ever shows as -2
    const ProgramRun run = testing::runProgram(UNTIN_PATH, {"old"}, options);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err,
              Square + shownPath(dir.path()) + "/OLD.TIN is not a datafile: " + c.what + "\n");
    EXPECT_EQ(testing::readFileText(dir.file("old.dat")), "earlier");
    EXPECT_EQ(testing::listDirectory(dir.path()), (std::vector<std::string>{"OLD.TIN", "old.dat"}));
  }
}

// Earlier datafile -> UNTIN -> text -> TinFill -> current datafile.
TEST_F(UntinRun, RoundTripThroughTinFill) {
  LegacyDatafile datafile;
  datafile.description = "Old sayings";
  datafile.cookies = {
      "Plain line|",          // comes back as it is
      "Two|lines|",           //
      "no end",               // gains a separator
      std::string(255, 'z'),  // one full line: back as it is
      "Cookie|%inner|",       // a later line beginning with '%' stays in the cookie
      "%new description|",    // read back as a description line
  };
  // Bodies with an empty line, a line end or a Ctrl-Z are refused as damage.
  testing::writeLegacyDatafile(dir.file("OLD.TIN"), datafile);
  const ProgramRun converted = untin({"old"});
  ASSERT_EQ(converted.exitCode, 0) << converted.err;
  // Both programs use the name OLD.TIN. With the earlier datafile gone, the file decoded below can
  // only be the one TinFill has written.
  std::filesystem::remove(dir.file("OLD.TIN"));
  const ProgramRun baked = testing::runProgram(TINFILL_PATH, {"old"}, inDirectory(dir.path()));
  ASSERT_EQ(baked.exitCode, 0) << baked.err;

  const testing::DecodedDatafile decoded =
      testing::decodeCurrentDatafile(*testing::readFileBytes(dir.file("OLD.TIN")));
  // Stops here if the datafile doesn't decode consistently, since the comparisons below would then
  // say little.
  ASSERT_TRUE(decoded.consistent) << decoded.problem;
  EXPECT_EQ(decoded.header.description.view(), "new description");
  // Six cookies went in and five come back: the last began with '%', so TinFill took it as a
  // description and it replaced "Old sayings". "no end" now ends in '|', while the line of 255
  // letters returns without one.
  const std::vector<std::string> expected = {"Plain line|", "Two|lines|", "no end|",
                                             std::string(255, 'z'), "Cookie|%inner|"};
  EXPECT_EQ(decoded.cookies, expected);
}

}  // namespace
}  // namespace tin
