// The reader's scan against a plain statement of the line rules (CR LF, CR and
// LF each end a line, 255 characters a line, Ctrl-Z ends the input), on seeded
// random files whose interesting bytes are moved onto the read buffer's edge,
// and on the edge cases that a buffered scan gets wrong first.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "formats/cookie_text.h"
#include "support/test_files.h"

namespace tin {
namespace {

using testing::TempDir;
using testing::writeFileText;

struct Reading {
  std::vector<std::string> cookies;
  std::vector<std::uint64_t> firstLines;
  std::string description;

  bool operator==(const Reading&) const = default;
};

// Byte by byte, no buffer: what the file reads as.
Reading modelReading(std::string bytes) {
  bytes = bytes.substr(0, std::min(bytes.find('\x1a'), bytes.size()));
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t end = at;
    while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n') ++end;
    lines.push_back(bytes.substr(at, std::min<std::size_t>(end - at, 255)));
    at = end;
    if (at < bytes.size()) {
      const bool crLf = bytes[at] == '\r' && at + 1 < bytes.size() && bytes[at + 1] == '\n';
      at += crLf ? 2 : 1;
    }
  }
  Reading reading;
  for (std::size_t i = 0; i < lines.size();) {
    if (lines[i].empty()) {
      ++i;
    } else if (lines[i][0] == '%') {
      reading.description = lines[i].substr(1, 40);
      ++i;
    } else {
      reading.firstLines.push_back(i + 1);
      std::string text;
      for (; i < lines.size() && !lines[i].empty(); ++i) {
        text += lines[i];
        if (lines[i].size() < 255) text += '|';
      }
      reading.cookies.push_back(text);
    }
  }
  return reading;
}

// The cookies and description that `reader`, started, reads up to the end.
Reading readingOf(CookieTextReader& reader, std::size_t size) {
  auto cookie = std::make_unique<CookieText>();
  Reading reading;
  for (std::size_t guard = 0; guard <= size; ++guard) {
    const ReadOutcome outcome = readCookie(reader, *cookie);
    if (outcome != ReadOutcome::Cookie) {
      EXPECT_EQ(outcome, ReadOutcome::EndOfInput);
      break;
    }
    const auto kept = std::min<std::size_t>(cookie->length, cookie->bytes.size());
    reading.cookies.emplace_back(reinterpret_cast<const char*>(cookie->bytes.data()), kept);
    reading.firstLines.push_back(cookie->firstLine);
  }
  reading.description = std::string(reader.description.view());
  return reading;
}

Reading readerReading(const std::string& bytes) {
  TempDir dir;
  writeFileText(dir.file("in.dat"), bytes);
  CookieTextReader reader;
  EXPECT_EQ(openReader(reader, dir.file("in.dat")), DosResult::Ok);
  Reading reading = readingOf(reader, bytes.size());
  EXPECT_EQ(closeReader(reader), DosResult::Ok);
  return reading;
}

// The same bytes from a source that gives them in pieces of a size drawn for
// each read, as a pipe or a terminal may: from one byte to `largest`.
Reading readerReadingInPieces(const std::string& bytes, std::mt19937& random, std::size_t largest) {
  std::size_t at = 0;
  CookieTextReader reader;
  startReader(reader, [&](std::uint8_t* to, std::size_t count, std::size_t& moved) {
    moved = std::min({count, bytes.size() - at, 1 + random() % largest});
    std::copy_n(bytes.data() + at, moved, to);
    at += moved;
    return DosResult::Ok;
  });
  return readingOf(reader, bytes.size());
}

// A description line that puts the byte behind it at offset `at` of the file.
std::string paddingTo(std::size_t at) { return "%" + std::string(at - 3, 'p') + "\r\n"; }

// `bytes` placed so that its byte `split` is the first of the second buffer.
std::string splitAt(const std::string& bytes, std::size_t split) {
  return paddingTo(TextBufferSize - split) + bytes;
}

struct EdgeCase {
  const char* name;
  std::string bytes;
  std::size_t split;  // the byte of `bytes` that begins the second buffer
};

class ReaderAtBufferEdge : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(ReaderAtBufferEdge, ReadsAsTheRulesSay) {
  const EdgeCase& c = GetParam();
  const std::string file = splitAt(c.bytes, c.split);
  EXPECT_EQ(readerReading(file), modelReading(file));
}

const std::string Long(400, 'L');

INSTANTIATE_TEST_SUITE_P(
    Edges, ReaderAtBufferEdge,
    ::testing::Values(EdgeCase{"CrLastLfFirst", "A\r\nB\r\n\r\nC\r\n", 2},
                      EdgeCase{"CrLastThenText", "A\rB\r\n", 2},
                      EdgeCase{"CrLastCrFirst", "A\r\rB\r\n", 2}, EdgeCase{"LfLast", "A\nB\n", 2},
                      EdgeCase{"LfLastLfFirst", "A\n\nB\n", 2},
                      EdgeCase{"LineAcrossTheEdge", "ABCDEFGH\r\nIJ\r\n", 4},
                      EdgeCase{"LongLineAcrossTheEdge", Long + "\r\nB\r\n", 200},
                      EdgeCase{"LineOf255EndsAtTheEdge", std::string(255, 'y') + "\r\nB\r\n", 255},
                      EdgeCase{"LineOf255CrOnTheEdge", std::string(255, 'y') + "\r\nB\r\n", 256},
                      EdgeCase{"CtrlZFirstOfSecondBuffer",
                               "A\r\nB\x1a"
                               "C\r\n",
                               3},
                      EdgeCase{"CtrlZOnTheEdge",
                               "A\r\nB\x1a"
                               "C\r\n",
                               4},
                      EdgeCase{"CtrlZBehindCrOnTheEdge", "A\r\x1a\nB\r\n", 2},
                      EdgeCase{"CookieAcrossTheEdge", "A\r\nB\r\nC\r\n\r\nD\r\n", 5}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(ReaderScan, LineEndsAndCtrlZAtTheEdgeCountLinesRight) {
  // The cookie behind the edge starts on the line the model counts.
  for (std::size_t split = 0; split <= 8; ++split) {
    const std::string file = splitAt("A\r\n\nB\r\rC\n\r\nD", split);
    EXPECT_EQ(readerReading(file), modelReading(file)) << "split " << split;
  }
}

TEST(ReaderScan, LineEndsAtEveryPlaceOfAScanBlock) {
  // The kernel looks at 32 bytes a step: each line end at each place of 64
  // bytes (two steps), lines across one, two or more of them, and lines around
  // 255 characters.
  // One file for each start and line end holds a line of every length; a
  // Ctrl-Z ends its file, so it comes once a file.
  const char* const ends[] = {"\r\n", "\r", "\n", "\r\r\n", "\n\r"};
  const std::size_t lengths[] = {0,   1,   15,  16,  17,  63,  64,  65, 127,
                                 128, 129, 191, 192, 254, 255, 256, 300};
  const auto padding = [](std::size_t start) { return "%" + std::string(start - 3, 'p') + "\r\n"; };
  const std::string tail = "B\r\nC\n\n" + std::string(130, 'f') + "\r\n";
  for (std::size_t start = 3; start < 3 + 64; ++start) {
    for (const char* end : ends) {
      std::string file = padding(start);
      for (const std::size_t length : lengths) file += std::string(length, 'x') + end + tail;
      ASSERT_EQ(readerReading(file), modelReading(file))
          << "start " << start << ", end " << ::testing::PrintToString(end);
    }
    if (start % 5 != 0) continue;
    for (const std::size_t length : lengths) {
      const std::string file = padding(start) + std::string(length, 'x') + "\x1a" + tail;
      ASSERT_EQ(readerReading(file), modelReading(file))
          << "start " << start << ", Ctrl-Z behind " << length;
    }
  }
}

// Files of the bytes that matter, each read as it is and again with its middle
// on the buffer's edge.
TEST(ReaderScan, MatchesTheRulesOnSeededFiles) {
  std::mt19937 random(20261217);
  // Tabs and the other control bytes below and around Ctrl-Z look like line
  // ends to the first, coarse scan.
  const std::string alphabet = std::string("ab%|\t \r\n\r\n\r\n\x1a\x01\x19\x1b\x0b") + '\0';
  for (int round = 0; round < 300; ++round) {
    std::string bytes;
    const std::size_t size = random() % 700;
    while (bytes.size() < size) {
      if (random() % 40 == 0) {
        bytes.append(random() % 300, 'w');  // lines near and over 255 characters
      } else {
        // Ctrl-Z seldom, or most files would end at once.
        char c = alphabet[random() % alphabet.size()];
        if (c == '\x1a' && random() % 8 != 0) c = 'c';
        bytes += c;
      }
    }
    ASSERT_EQ(readerReading(bytes), modelReading(bytes)) << "round " << round;
    const std::string split = splitAt(bytes, bytes.size() / 2);
    ASSERT_EQ(readerReading(split), modelReading(split)) << "round " << round << ", split";
    const std::size_t largest = round % 2 == 0 ? 3 : 300;
    ASSERT_EQ(readerReadingInPieces(bytes, random, largest), modelReading(bytes))
        << "round " << round << ", in pieces of up to " << largest;
  }
}

// A source that fails after some bytes: the read fails with its code, and the
// cookie it cut is not given out as a cookie.
TEST(ReaderScan, ASourceThatFailsEndsTheReadingWithItsCode) {
  const std::string bytes = "%d\r\n\r\nfirst\r\n\r\nsecond, cut\r\nby the failure\r\n";
  const std::size_t failAt = bytes.find("by the");
  std::size_t at = 0;
  CookieTextReader reader;
  startReader(reader, [&](std::uint8_t* to, std::size_t count, std::size_t& moved) {
    moved = 0;
    if (at == failAt) return DosResult::DriveNotReady;
    moved = std::min(count, failAt - at);
    std::copy_n(bytes.data() + at, moved, to);
    at += moved;
    return DosResult::Ok;
  });
  auto cookie = std::make_unique<CookieText>();
  ASSERT_EQ(readCookie(reader, *cookie), ReadOutcome::Cookie);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(cookie->bytes.data()), cookie->length),
            "first|");
  EXPECT_EQ(readCookie(reader, *cookie), ReadOutcome::ReadFailed);
  EXPECT_EQ(reader.failure, DosResult::DriveNotReady);
  EXPECT_EQ(readCookie(reader, *cookie), ReadOutcome::ReadFailed);
}

}  // namespace
}  // namespace tin
