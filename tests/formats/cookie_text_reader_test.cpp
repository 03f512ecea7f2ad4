/*
 * Writes small text files to a temporary folder, reads them back through the cookie text reader
 * and compares the cookies, their first line numbers and the description with literal
 * expectations. The table, the line counts and the buffer tests share readAll, which opens, reads
 * to the end and closes. The tests for an oversized cookie, a missing file and a failed read drive
 * the reader themselves, because they look at states that readAll doesn't return.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "formats/cookie_text.h"
#include "platform/fault_injection.h"
#include "support/test_files.h"

namespace tin {
namespace {

using testing::TempDir;
using testing::writeFileText;

// The two vectors run in parallel: cookies[i] starts on line firstLines[i], counted from 1.
struct ReadResult {
  std::vector<std::string> cookies;
  std::vector<std::uint64_t> firstLines;
  std::string description;
};

ReadResult readAll(const std::string& content) {
  TempDir dir;
  writeFileText(dir.file("in.dat"), content);
  CookieTextReader reader;
  EXPECT_EQ(openReader(reader, dir.file("in.dat")), DosResult::Ok);
  auto cookie = std::make_unique<CookieText>();
  ReadResult result;
  // The bound stops a reader that never reports an end. An input must hold fewer than 10000
  // cookies, or the rest stays unread.
  for (int guard = 0; guard < 10000; ++guard) {
    const ReadOutcome outcome = readCookie(reader, *cookie);
    if (outcome != ReadOutcome::Cookie) {
      EXPECT_EQ(outcome, ReadOutcome::EndOfInput);
      // The end stays the end.
      EXPECT_EQ(readCookie(reader, *cookie), ReadOutcome::EndOfInput);
      break;
    }
    // The length counts the cookie's whole text and can exceed the store, so only the bytes that
    // were kept are copied.
    const auto kept =
        static_cast<std::size_t>(std::min<std::uint64_t>(cookie->length, cookie->bytes.size()));
    result.cookies.emplace_back(cookie->bytes.begin(),
                                cookie->bytes.begin() + static_cast<std::ptrdiff_t>(kept));
    result.firstLines.push_back(cookie->firstLine);
  }
  // Taken after the last cookie, because a later description line replaces an earlier one, even
  // behind all the cookies.
  result.description = std::string(reader.description.view());
  EXPECT_EQ(closeReader(reader), DosResult::Ok);
  return result;
}

// The name becomes part of the test's name, so it must be unique and made of letters and digits.
struct ReaderCase {
  const char* name;
  std::string input;
  std::vector<std::string> cookies;
  std::string description;
};

// Lengths on both sides of the 255 character limit: 300 is cut to 255, 255 fits exactly, and 254
// is the longest line that still gets its bar.
const std::string Line300(300, 'x');
const std::string Line255(255, 'y');
const std::string Line254(254, 'z');

class ReaderTable : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(ReaderTable, YieldsCookieTextsAndDescription) {
  const ReaderCase& c = GetParam();
  const ReadResult result = readAll(c.input);
  EXPECT_EQ(result.cookies, c.cookies);
  EXPECT_EQ(result.description, c.description);
}

// Each line of a cookie adds its text and a bar, and an empty line ends the cookie. A line that
// fills all 255 characters gets no bar and runs straight into the next, hence the 'B|' right
// behind it. In CR CR LF the first CR ends the line and the CR LF behind it is an empty line. The
// literals are split behind \x1a because a following A or C would be read as more hex digits.
INSTANTIATE_TEST_SUITE_P(
    Rules, ReaderTable,
    ::testing::Values(
        ReaderCase{"EmptyFile", "", {}, ""},
        ReaderCase{"CtrlZFirst",
                   "\x1a"
                   "A\r\n",
                   {},
                   ""},
        ReaderCase{"OnlyEmptyAndDescriptionLines", "\r\n%one\r\n\r\n%two\r\n\r\n", {}, "two"},
        ReaderCase{"TwoCookies", "A\r\nB\r\n\r\nC\r\n", {"A|B|", "C|"}, ""},
        ReaderCase{"TrailingEmptyAndDescriptionLines", "A\r\n\r\n\r\n%d\r\n\r\n", {"A|"}, "d"},
        ReaderCase{"LastLineWithoutLineEnd", "A\r\nB", {"A|B|"}, ""},
        ReaderCase{"LoneCrEndsLines", "A\rB\r\rC\r", {"A|B|", "C|"}, ""},
        ReaderCase{"CrCrLfEndsTheCookie", "A\r\r\nB\r\n", {"A|", "B|"}, ""},
        ReaderCase{"LfEndsALine", "%Quotes\n\nA\nB\n\nC\n", {"A|B|", "C|"}, "Quotes"},
        ReaderCase{"LfAfterAGoodCrLfFile",
                   "%d\r\n\r\nA\r\n\r\nHaste makes waste.\n",
                   {"A|", "Haste makes waste.|"},
                   "d"},
        ReaderCase{"LfLfIsAnEmptyLine", "A\n\nB", {"A|", "B|"}, ""},
        ReaderCase{"LfCrIsTwoLineEnds", "A\n\rB\r\n", {"A|", "B|"}, ""},
        ReaderCase{"MixedLineEnds", "A\rB\nC\r\nD\n\r\nE", {"A|B|C|D|", "E|"}, ""},
        ReaderCase{"LfOnlyLongLineIsCut", Line300 + "\nB\n", {std::string(255, 'x') + "B|"}, ""},
        ReaderCase{"LfOnlyLineOf255Characters", Line255 + "\nB\n", {Line255 + "B|"}, ""},
        ReaderCase{"CtrlZInsideALine",
                   "AB\x1a"
                   "CD\r\n\r\nE\r\n",
                   {"AB|"},
                   ""},
        ReaderCase{
            "LineOf300Characters", Line300 + "\r\nB\r\n", {std::string(255, 'x') + "B|"}, ""},
        ReaderCase{"LineOf255Characters", Line255 + "\r\nB\r\n", {Line255 + "B|"}, ""},
        ReaderCase{"LineOf254Characters", Line254 + "\r\n", {Line254 + "|"}, ""},
        ReaderCase{"PercentAloneEmptiesTheDescription", "%old\r\n%\r\nA\r\n", {"A|"}, ""},
        ReaderCase{
            "DescriptionCutAt40", "%" + std::string(50, 'd') + "\r\n", {}, std::string(40, 'd')},
        ReaderCase{"DoublePercent", "%%x\r\n", {}, "%x"},
        ReaderCase{"PercentInsideACookieIsText", "A\r\n%B\r\n", {"A|%B|"}, ""},
        ReaderCase{"LastDescriptionAnywhereWins", "%1\r\nA\r\n\r\n%2\r\nB\r\n", {"A|", "B|"}, "2"},
        ReaderCase{"BlankLineIsNotEmpty", "A\r\n  \r\n\t\r\n\r\n  \r\n", {"A|  |\t|", "  |"}, ""},
        ReaderCase{"BarInsideALine", "A|B\r\n", {"A|B|"}, ""},
        ReaderCase{"HighBytesPassThrough", "\xfe\x80\xff\r\n", {"\xfe\x80\xff|"}, ""}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(CookieTextReader, CountsTheFirstLineOfEachCookie) {
  const ReadResult result = readAll("%d\r\n\r\nA\r\nB\r\n\r\n\r\nC\rD\r\n\r\nE");
  EXPECT_EQ(result.firstLines, (std::vector<std::uint64_t>{3, 7, 10}));
}

TEST(CookieTextReader, CountsLinesEndedByLfAlone) {
  // The same layout as above with LF for most line ends, so the numbers must not change.
  const ReadResult result = readAll("%d\n\nA\nB\n\n\nC\rD\r\n\nE");
  EXPECT_EQ(result.firstLines, (std::vector<std::uint64_t>{3, 7, 10}));
}

TEST(CookieTextReader, ReadsLfLinesAcrossBufferBoundaries) {
  // Every line end style, with line ends split by the read buffer's edge.
  const char* const ends[] = {"\n", "\r", "\r\n"};
  std::string input;
  std::vector<std::string> expected;
  for (int i = 0; input.size() < 3 * TextBufferSize; ++i) {
    // Lengths run from 1 to 253, below the limit, so each line keeps its bar. The changing lengths
    // shift the line ends against the buffer's edge.
    const std::string line(static_cast<std::size_t>(i % 253 + 1), static_cast<char>('a' + i % 26));
    const std::string end = ends[i % 3];
    // The second line end makes an empty line, so each line is a cookie of its own.
    input += line + end + end;
    expected.push_back(line + "|");
  }
  EXPECT_EQ(readAll(input).cookies, expected);
}

TEST(CookieTextReader, ReadsAcrossBufferBoundaries) {
  // Lines straddle the read buffer's edge, CR LF pairs included.
  std::string input;
  std::vector<std::string> expected;
  for (int i = 0; input.size() < 3 * TextBufferSize; ++i) {
    // Lengths from 1 to 250 again stay below the cut, so the expected text is the line and its
    // bar.
    const std::string line(static_cast<std::size_t>(i % 250 + 1), static_cast<char>('a' + i % 26));
    input += line + "\r\n\r\n";
    expected.push_back(line + "|");
  }
  EXPECT_EQ(readAll(input).cookies, expected);
}

TEST(CookieTextReader, CountsACookieBeyondItsStore) {
  TempDir dir;
  std::string input;
  // Each line adds 250 characters and a bar, but not its CR LF, which makes 75300 bytes, more than
  // the store holds.
  for (int i = 0; i < 300; ++i) input += std::string(250, 'q') + "\r\n";  // 300 x 251 bytes
  writeFileText(dir.file("big.dat"), input + "\r\nA\r\n");
  CookieTextReader reader;
  ASSERT_EQ(openReader(reader, dir.file("big.dat")), DosResult::Ok);
  auto cookie = std::make_unique<CookieText>();
  ASSERT_EQ(readCookie(reader, *cookie), ReadOutcome::Cookie);
  EXPECT_EQ(cookie->length, 300u * 251u);
  EXPECT_TRUE(isCut(*cookie));
  ASSERT_EQ(readCookie(reader, *cookie), ReadOutcome::Cookie);
  EXPECT_EQ(cookie->length, 2u);
  EXPECT_EQ(cookie->firstLine, 302u);
  EXPECT_EQ(closeReader(reader), DosResult::Ok);
}

TEST(CookieTextReader, OpenFailsForAMissingFile) {
  TempDir dir;
  CookieTextReader reader;
  EXPECT_EQ(openReader(reader, dir.file("none.dat")), DosResult::FileNotFound);
}

TEST(CookieTextReader, AReadFailureInMidFileIsReportedNotTakenForTheEnd) {
  TempDir dir;
  // Two buffers of text, so the reader can't get it all with a single read.
  std::string input;
  while (input.size() < 2 * TextBufferSize) input += "A cookie line\r\n\r\n";
  writeFileText(dir.file("in.dat"), input);
  // A refused read, and a read that brings nothing before the file's end.
  for (const FaultEffect effect : {FaultEffect::Fail, FaultEffect::ShortZero}) {
    CookieTextReader reader;
    ASSERT_EQ(openReader(reader, dir.file("in.dat")), DosResult::Ok);
    // The fault's call number is matched against the running count of reads, so it is set relative
    // to the count so far: with 7 reads made, the ninth fails, and only that one.
    armFault({FileOperation::Read, operationCount(FileOperation::Read) + 2, 1, effect,
              DosResult::GeneralFailure});
    auto cookie = std::make_unique<CookieText>();
    ReadOutcome outcome = ReadOutcome::Cookie;
    // The limit ends the loop if the failure is never reported; the outcome is then still Cookie
    // and the check below fails.
    for (int cookies = 0; outcome == ReadOutcome::Cookie && cookies < 100000; ++cookies) {
      outcome = readCookie(reader, *cookie);
    }
    disarmFault();
    EXPECT_EQ(outcome, ReadOutcome::ReadFailed);
    // The fault is disarmed by now, so this shows that the reader remembers the failure and
    // doesn't go on with later text.
    EXPECT_EQ(readCookie(reader, *cookie), ReadOutcome::ReadFailed);
    // A failed read leaves the file open, so the reader still has to be closed, and that succeeds.
    EXPECT_EQ(closeReader(reader), DosResult::Ok);
  }
}

}  // namespace
}  // namespace tin
